#include <gtest/gtest.h>
#include <windows.h>

#include "code_page.h"

namespace torvane {
namespace {

// The ANSI code page of the system: GBK on a Chinese Windows, Windows-1252 on a Western one;
// a character that it lacks becomes its default character.
TEST(SystemCodePageTest, IsTheAnsiCodePage) {
    const UINT codePage = ::GetACP();
    // The Windows test lane reads this from the XML report to know which page was tested.
    RecordProperty("ansi_code_page", static_cast<int>(codePage));
    if (codePage == 936) {
        EXPECT_EQ(ToSystemCodePage(u"\u4F8B\u5B50 e"), "\xC0\xFD\xD7\xD3 e");
        EXPECT_EQ(FromSystemCodePage("\xC0\xFD\xD7\xD3"), u"\u4F8B\u5B50");
    } else if (codePage == 1252) {
        EXPECT_EQ(ToSystemCodePage(u"\u00E9 \u4F8B"), "\xE9 ?");
        EXPECT_EQ(FromSystemCodePage("\xE9"), u"\u00E9");
    } else {
        FAIL() << "no expectations for code page " << codePage;
    }
}

}  // namespace
}  // namespace torvane
