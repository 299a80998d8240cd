#include "strict_utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace torvane {
namespace {

using namespace std::string_literals;

TEST(StrictUtf8Test, AcceptsEveryEncodingLengthUpToItsLimits) {
    const std::string valid[] = {
        "",
        "plain ASCII with \0 NUL"s,
        "\xC2\x80\xDF\xBF",                  // U+0080, U+07FF
        "\xE0\xA0\x80\xED\x9F\xBF",          // U+0800, U+D7FF (just below the surrogates)
        "\xEE\x80\x80\xEF\xBF\xBF",          // U+E000, U+FFFF
        "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",  // U+10000, U+10FFFF
        "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
    };
    for (const auto& bytes : valid) {
        const auto fault = FindUtf8Fault(bytes);
        EXPECT_FALSE(fault.has_value())
            << ::testing::PrintToString(bytes) << ": " << (fault ? fault->reason : "");
    }
}

struct Invalid {
    const char* name;
    std::string bytes;
    std::size_t offset;
    std::string_view reason;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Invalid& c, std::ostream* os) {
    *os << c.name;
}

class InvalidUtf8Test : public ::testing::TestWithParam<Invalid> {};

TEST_P(InvalidUtf8Test, IsFoundWithItsReasonAndOffset) {
    const auto fault = FindUtf8Fault(GetParam().bytes);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->offset, GetParam().offset);
    EXPECT_EQ(fault->reason, GetParam().reason);
}

constexpr std::string_view Overlong = "an overlong encoding";
constexpr std::string_view Surrogate = "a surrogate code point";
constexpr std::string_view TooLarge = "a code point above U+10FFFF";
constexpr std::string_view Truncated = "a sequence cut short";
constexpr std::string_view Stray = "a continuation byte without a lead byte";
constexpr std::string_view NeverUtf8 = "a byte that never appears in UTF-8";

INSTANTIATE_TEST_SUITE_P(Cases, InvalidUtf8Test,
                         ::testing::Values(Invalid{"OverlongSlash2", "a\xC0\xAF", 1, Overlong},
                                           Invalid{"OverlongC1", "\xC1\xBF", 0, Overlong},
                                           Invalid{"Overlong3", "ab\xE0\x9F\xBF", 2, Overlong},
                                           Invalid{"Overlong4", "\xF0\x8F\xBF\xBF", 0, Overlong},
                                           Invalid{"OverlongNul", "\xC0\x80", 0, Overlong},
                                           Invalid{"FirstSurrogate", "\xED\xA0\x80", 0, Surrogate},
                                           Invalid{"LastSurrogate", "x\xED\xBF\xBF", 1, Surrogate},
                                           Invalid{"Above10FFFF", "\xF4\x90\x80\x80", 0, TooLarge},
                                           Invalid{"LeadF5", "\xF5\x80\x80\x80", 0, TooLarge},
                                           Invalid{"TruncatedAtEnd", "abc\xE4\xB8", 3, Truncated},
                                           Invalid{"TruncatedBeforeAscii",
                                                   "\xF0\x9F\x98"
                                                   "a",
                                                   0, Truncated},
                                           Invalid{"LoneContinuation", "\x80", 0, Stray},
                                           Invalid{"ExtraContinuation", "\xC2\x80\x80", 2, Stray},
                                           Invalid{"ByteFF", "ok\xFF", 2, NeverUtf8},
                                           Invalid{"LeadF8", "\xF8\x88\x80\x80\x80", 0, NeverUtf8}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace torvane
