#include <gtest/gtest.h>

#include <filesystem>

#include "code_page.h"
#include "errors.h"
#include "expected_line_break.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "temp_folder.h"
#include "text_file_write.h"

namespace torvane {
namespace {

using namespace testsupport;

class WriteTextFileTest : public ::testing::Test {
  protected:
    TempFolder dir_;
    std::string file_ = dir_.File("hosts");
};

TEST_F(WriteTextFileTest, ResetReplacesEverythingAndAddsOneLineBreak) {
    WriteBytes(file_, "old entry that must go\r\n" + std::string(100'000, 'x'));
    const std::string stock = ToUtf8(StockHostsText());
    ResetHostsFile(StockHostsText(), U16(file_));
    EXPECT_EQ(ReadBytes(file_), stock + Eol);
    EXPECT_TRUE(ReadBytes(file_).ends_with(Eol + Eol));

    ResetHostsFile(StockHostsText(), U16(file_));  // a second reset gives the same file_
    EXPECT_EQ(ReadBytes(file_), stock + Eol);
    // The file and the copy that the reset kept.
    EXPECT_EQ(EntryCount(dir_.path()), 2u) << "a temporary file_ was left behind";
}

TEST_F(WriteTextFileTest, ResetCreatesAMissingFile) {
    ResetHostsFile(u"only", U16(file_));
    EXPECT_EQ(ReadBytes(file_), "only" + Eol);
}

TEST_F(WriteTextFileTest, AppendWritesInCallOrderWithoutByteOrderMark) {
    WriteTextFile(u"first", U16(file_), true);
    WriteTextFile(u"second", U16(file_), true);
    EXPECT_EQ(ReadBytes(file_), "first" + Eol + "second" + Eol);
}

// The bytes of the system code page itself are pinned by the code page tests.
TEST_F(WriteTextFileTest, WritesNonAsciiTextInTheSystemCodePageWithoutByteOrderMark) {
    const std::u16string text = u"\u4F8B\u5B50 \U0001F600 \xD800!";
    WriteTextFile(text, U16(file_), false);
    const std::string line = ToSystemCodePage(text) + Eol;
    EXPECT_EQ(ReadBytes(file_), line);
    WriteTextFile(text, U16(file_), true);
    EXPECT_EQ(ReadBytes(file_), line + line);
}

TEST_F(WriteTextFileTest, ResetKeepsHardLinksTogether) {
    const std::string other = dir_.File("other-name");
    WriteBytes(file_, "old\n");
    std::filesystem::create_hard_link(file_, other);
    ResetHostsFile(u"new", U16(file_));
    EXPECT_EQ(ReadBytes(other), "new" + Eol);
}

TEST_F(WriteTextFileTest, ResetRewritesALongerFileInPlaceWithoutLeftovers) {
    const std::string other = dir_.File("other-name");
    WriteBytes(file_, std::string(10'000, 'o'));
    std::filesystem::create_hard_link(file_, other);  // forces the in-place path
    ResetHostsFile(u"short", U16(file_));
    EXPECT_EQ(ReadBytes(file_), "short" + Eol);
}

// An embedded NUL would make the system write to the file named by the text before it.
TEST_F(WriteTextFileTest, PathWithNulIsRefusedAndNothingWritten) {
    const std::u16string path = U16(file_) + std::u16string(u"\0.bak", 5);
    for (const bool append : {true, false}) {
        try {
            WriteTextFile(u"x", path, append);
            ADD_FAILURE() << "wrote through a path holding NUL";
        } catch (const WriteError& e) {
            EXPECT_EQ(e.Reason(), std::errc::invalid_argument) << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(file_));
}

}  // namespace
}  // namespace torvane
