#include <gtest/gtest.h>

#include "code_page.h"

namespace torvane {
namespace {

TEST(CodePageTest, Utf8RoundTripsAndReplacesBrokenSequences) {
    const std::u16string text = u"a\u00E9\u4F8B\U0001F600";
    EXPECT_EQ(ToUtf8(text), "a\xC3\xA9\xE4\xBE\x8B\xF0\x9F\x98\x80");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);

    EXPECT_EQ(ToUtf8(u"\xDC00x\xD800"), "\xEF\xBF\xBDx\xEF\xBF\xBD");  // lone surrogates
    EXPECT_EQ(FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");                  // overlong
    EXPECT_EQ(FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");        // encoded surrogate
    EXPECT_EQ(FromUtf8("\xE4\xBE"), u"\uFFFD\uFFFD");                  // cut short
    EXPECT_EQ(ToUtf8(std::u16string(u"\0", 1)), std::string(1, '\0'));
}

}  // namespace
}  // namespace torvane
