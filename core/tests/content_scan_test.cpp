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

// Where the scan stops, and how many LF it passed on the way, which it must count exactly.
struct Stop {
    std::size_t at;
    std::size_t breaks;
    bool operator==(const Stop&) const = default;
};
Stop Scan(const NameScan& scan, std::string_view text, std::size_t from) {
    std::size_t breaks = 0;
    const std::size_t at = scan.Next(text, from, breaks);
    return {at, breaks};
}

// A name after each blank, at every place around the block size and at the very end, with the
// lines before it counted.
TEST(ContentScanTest, FindsEveryBlankBeforeAName) {
    const NameScan scan({"www.test", "x"});
    for (const std::string_view blank : {" ", "\t", "\r", "\v", "\f"}) {
        for (const std::string_view name : {"WwW.test", "x", "X#"}) {
            for (std::size_t at = 0; at < 70; ++at) {
                std::string before(at, 'a');
                for (std::size_t i = 3; i < at; i += 7) {
                    before[i] = '\n';
                }
                const std::size_t lines = (at + 3) / 7;
                const std::string text = before + std::string(blank) + std::string(name) + "\n" +
                                         std::string(at % 30, 'a');
                EXPECT_EQ(Scan(scan, text, 0), (Stop{at, lines})) << at;
                EXPECT_EQ(Scan(scan, text, at), (Stop{at, 0}));
                EXPECT_EQ(Scan(scan, text, at + 1).at, None);
                EXPECT_EQ(Scan(scan, text.substr(0, at + blank.size() + name.size()), 0),
                          (Stop{at, lines}));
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
    EXPECT_EQ(Scan(scan, lines, 0), (Stop{None, 60}));
    EXPECT_EQ(Scan(NameScan(std::vector<std::string>{}), lines, 0).at, None);
    EXPECT_EQ(Scan(scan, lines + " x", 0), (Stop{lines.size(), 60}));
    // More LF than the lanes of a block count before they are added up.
    const std::string many(100'000, '\n');
    EXPECT_EQ(Scan(scan, many + " www.test", 0), (Stop{many.size(), many.size()}));
    EXPECT_EQ(Scan(scan, many + "\t", 0), (Stop{many.size(), many.size()}));
    EXPECT_EQ(Scan(scan, many, 0), (Stop{None, many.size()}));
}

}  // namespace
}  // namespace torvane
