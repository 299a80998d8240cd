#include <gtest/gtest.h>

#include "code_page.h"

namespace torvane {
namespace {

// Linux files and desktops speak UTF-8; an unpaired surrogate becomes U+FFFD.
TEST(SystemCodePageTest, IsUtf8) {
    EXPECT_EQ(ToSystemCodePage(u"\u4F8B\u5B50 \U0001F600 \xD800!"),
              "\xE4\xBE\x8B\xE5\xAD\x90 \xF0\x9F\x98\x80 \xEF\xBF\xBD!");
    EXPECT_EQ(FromSystemCodePage("\xE4\xBE\x8B"), u"\u4F8B");
}

}  // namespace
}  // namespace torvane
