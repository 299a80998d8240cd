/*
 * Compares the hunks between two texts with a table, then applies them forwards and, turned round,
 * backwards, so that a hunk with a wrong offset or text shows up even where the table looks right.
 * LineCount is tested on its own.
 */
#include "line_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts_history.h"

namespace torvane {
namespace {

struct HunkCase {
    const char* name;
    std::string before;
    std::string after;
    std::vector<TextHunk> hunks;
};

class HunksBetweenTest : public ::testing::TestWithParam<HunkCase> {};

// The places are whole lines with their endings, where the bytes before them are; applied to
// the text before they give the text after, and turned round they give it back.
TEST_P(HunksBetweenTest, AreTheWholeLinesThatDiffer) {
    const HunkCase& c = GetParam();
    const std::vector<TextHunk> hunks = HunksBetween(c.before, c.after);
    EXPECT_EQ(hunks, c.hunks);
    EXPECT_EQ(ApplyHunks(c.before, hunks), c.after);
    std::vector<TextHunk> back;
    // Offsets count in the text before, but the turned hunks apply to the text after, so the bytes
    // gained or lost so far are added. In TwoPlacesApart the first hunk removes 4 bytes, and the
    // second moves from offset 10 to 6.
    std::ptrdiff_t shift = 0;
    for (const TextHunk& hunk : hunks) {
        back.push_back({hunk.line,
                        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(hunk.offset) + shift),
                        hunk.added, hunk.removed});
        shift += static_cast<std::ptrdiff_t>(hunk.added.size()) -
                 static_cast<std::ptrdiff_t>(hunk.removed.size());
    }
    EXPECT_EQ(ApplyHunks(c.after, back), c.before);
}

// Lines count from 1, offsets from 0 in bytes: in CrLfKept the second line starts at 3. A last
// line without its break differs from the same line with one, so appending after "b" replaces it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HunksBetweenTest,
    ::testing::Values(
        HunkCase{"Same", "a\nb\n", "a\nb\n", {}},
        HunkCase{"Appended", "a\nb\n", "a\nb\nc\n", {{3, 4, "", "c\n"}}},
        HunkCase{
            "AppendedAfterALastLineWithoutBreak", "a\nb", "a\nb\nc\n", {{2, 2, "b", "b\nc\n"}}},
        HunkCase{"OneLineShortened", "a\n1 x y\nb\n", "a\n1 y\nb\n", {{2, 2, "1 x y\n", "1 y\n"}}},
        HunkCase{"TwoPlacesApart",
                 "1 x\nk\nl\nm\n2 x\n",
                 "k\nl\nm\n",
                 {{1, 0, "1 x\n", ""}, {5, 10, "2 x\n", ""}}},
        HunkCase{"CrLfKept", "a\r\nb\r\n", "a\r\nc\r\n", {{2, 3, "b\r\n", "c\r\n"}}},
        HunkCase{"FromNothing", "", "x\n", {{1, 0, "", "x\n"}}},
        HunkCase{"ToNothing", "x\ny", "", {{1, 0, "x\ny", ""}}}),
    [](const auto& test) { return std::string(test.param.name); });

// The end of the text after a final break opens no new line.
TEST(LineCountTest, CountsALastLineWithoutItsBreak) {
    EXPECT_EQ(LineCount(""), 0u);
    EXPECT_EQ(LineCount("a"), 1u);
    EXPECT_EQ(LineCount("a\n"), 1u);
    EXPECT_EQ(LineCount("a\nb"), 2u);
    EXPECT_EQ(LineCount("\n\n"), 2u);
}

}  // namespace
}  // namespace torvane
