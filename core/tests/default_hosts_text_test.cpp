#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page.h"
#include "expected_line_break.h"
#include "hosts_constants.h"

namespace torvane {
namespace {

std::vector<std::u16string> SplitCrLfLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(u"\r\n", start)) != std::u16string_view::npos;
         start = end + 2) {
        lines.emplace_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

TEST(DefaultHostsTextTest, HasTheStockLayout) {
    const auto lines = SplitCrLfLines(DefaultHostsText);
    ASSERT_EQ(lines.size(), 19u);
    for (std::size_t i = 0; i < 17; ++i) {
        const std::size_t number = i + 1;
        const bool bare =
            number == 2 || number == 4 || number == 10 || number == 13 || number == 15;
        ASSERT_FALSE(lines[i].empty());
        EXPECT_EQ(lines[i][0], u'#') << "line " << number;
        EXPECT_EQ(lines[i] == u"#", bare) << "line " << number;
    }
    for (const std::size_t example : {15u, 16u}) {
        EXPECT_NE(lines[example].find(u"."), std::u16string::npos) << "an example entry";
    }
    EXPECT_EQ(lines[17], u"");
    EXPECT_EQ(lines[18], u"127.0.0.1       localhost");
    for (const auto& line : lines) {
        EXPECT_EQ(line.find_first_of(u"\r\n"), std::u16string::npos) << "a bare CR or LF";
        for (const char16_t c : line) {
            EXPECT_LT(c, 0x80) << "not ASCII";
        }
    }
}

// What a reset writes keeps the stock comment block and loopback entry, with this system's line
// ends and nothing else that would end a line.
TEST(StockHostsTextTest, StartsWithTheStockLayoutInThisSystemsLineEnds) {
    const std::string text = ToUtf8(StockHostsText());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(testsupport::Eol, start)) != std::string::npos;
         start = end + testsupport::Eol.size()) {
        lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << lines.back();
    }
    EXPECT_EQ(start, text.size()) << "text after the last line break";
    const auto stock = SplitCrLfLines(DefaultHostsText);
    ASSERT_GE(lines.size(), stock.size());
    for (std::size_t i = 0; i < stock.size(); ++i) {
        EXPECT_EQ(lines[i], ToUtf8(stock[i])) << "line " << i + 1;
    }
}

}  // namespace
}  // namespace torvane
