#include "content_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {
namespace {

constexpr std::size_t None = std::string_view::npos;

// Every length and start around the block size, and more LF than a block's lanes count before
// they are added up.
TEST(ContentScanTest, CountsWhatAPlainCountCounts) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += i % 3 == 0 ? "\n" : i % 7 == 0 ? "\r\n" : "ab";
    }
    for (std::size_t from = 0; from < 40; ++from) {
        for (std::size_t size = 0; from + size <= text.size(); size += 3) {
            const std::string_view part = std::string_view(text).substr(from, size);
            EXPECT_EQ(CountLineBreaks(part),
                      static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n')))
                << from << " " << size;
        }
    }
    EXPECT_EQ(CountLineBreaks(std::string(100'000, '\n')), 100'000u);
}

// A name after each blank, at every place around the block size and at the very end.
TEST(ContentScanTest, FindsEveryBlankBeforeAName) {
    const NameScan scan({"www.test", "x"});
    for (const std::string_view blank : {" ", "\t", "\r", "\v", "\f"}) {
        for (const std::string_view name : {"WwW.test", "x", "X#"}) {
            for (std::size_t at = 0; at < 70; ++at) {
                const std::string text = std::string(at, 'a') + std::string(blank) +
                                         std::string(name) + "\n" + std::string(at % 30, 'a');
                EXPECT_EQ(scan.Next(text, 0), at) << at;
                EXPECT_EQ(scan.Next(text, at), at);
                EXPECT_EQ(scan.Next(text, at + 1), None);
                EXPECT_EQ(scan.Next(text.substr(0, at + blank.size() + name.size()), 0), at);
            }
        }
    }
}

TEST(ContentScanTest, PassesWhatNamesNone) {
    const NameScan scan({"www.test", "x"});
    std::string lines;
    for (int i = 0; i < 20; ++i) {
        // A CR before its LF stands before no field; "xy" and "wv" are no name's start.
        lines += "10.0.0.1 xy.test\r\n10.0.0.2\twv.test\r\nwww.test xy\r\n";
    }
    EXPECT_EQ(scan.Next(lines, 0), None);
    EXPECT_EQ(NameScan(std::vector<std::string>{}).Next(lines, 0), None);
    EXPECT_EQ(scan.Next(lines + " x", 0), lines.size());
}

}  // namespace
}  // namespace torvane
