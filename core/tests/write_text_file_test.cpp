#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "code_page.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "module1.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using testsupport::EntryCount;
using testsupport::ReadBytes;
using testsupport::TempFolder;
using testsupport::U16;
using testsupport::WriteBytes;

class WriteTextFileTest : public ::testing::Test {
  protected:
    TempFolder dir_;
    std::string file_ = dir_.File("hosts");
};

TEST_F(WriteTextFileTest, ResetReplacesEverythingAndAddsOneCrLf) {
    WriteBytes(file_, "old entry that must go\r\n" + std::string(100'000, 'x'));
    ResetHostsFile(DefaultHostsText, U16(file_));
    EXPECT_EQ(ReadBytes(file_), ToUtf8(DefaultHostsText) + "\r\n");
    EXPECT_TRUE(ReadBytes(file_).ends_with("localhost\r\n\r\n"));

    ResetHostsFile(DefaultHostsText, U16(file_));  // a second reset gives the same file_
    EXPECT_EQ(ReadBytes(file_), ToUtf8(DefaultHostsText) + "\r\n");
    EXPECT_EQ(EntryCount(dir_.path()), 1u) << "a temporary file_ was left behind";
}

TEST_F(WriteTextFileTest, ResetCreatesAMissingFile) {
    ResetHostsFile(u"only", U16(file_));
    EXPECT_EQ(ReadBytes(file_), "only\r\n");
}

TEST_F(WriteTextFileTest, AppendWritesInCallOrderWithoutByteOrderMark) {
    WriteTextFile(u"first", U16(file_), true);
    WriteTextFile(u"second", U16(file_), true);
    EXPECT_EQ(ReadBytes(file_), "first\r\nsecond\r\n");
}

TEST_F(WriteTextFileTest, WritesNonAsciiTextInTheSystemCodePage) {
    WriteTextFile(u"\u4F8B\u5B50 \U0001F600 \xD800!", U16(file_), false);
    EXPECT_EQ(ReadBytes(file_), "\xE4\xBE\x8B\xE5\xAD\x90 \xF0\x9F\x98\x80 \xEF\xBF\xBD!\r\n");
}

TEST_F(WriteTextFileTest, ResetKeepsModeOwnerAndReplacesTheTargetOfASymlink) {
    const std::string target = dir_.File("real-hosts");
    WriteBytes(target, "old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;  // only root can give the file away
    const uid_t owner = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    ASSERT_EQ(::symlink(target.c_str(), file_.c_str()), 0);

    ResetHostsFile(u"new", U16(file_));

    EXPECT_TRUE(std::filesystem::is_symlink(file_)) << "the link was replaced by a file";
    EXPECT_EQ(ReadBytes(target), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
}

TEST_F(WriteTextFileTest, ResetKeepsHardLinksTogether) {
    const std::string other = dir_.File("other-name");
    WriteBytes(file_, "old\n");
    ASSERT_EQ(::link(file_.c_str(), other.c_str()), 0);
    ResetHostsFile(u"new", U16(file_));
    EXPECT_EQ(ReadBytes(other), "new\r\n");
}

TEST_F(WriteTextFileTest, ResetRewritesALongerFileInPlaceWithoutLeftovers) {
    const std::string other = dir_.File("other-name");
    WriteBytes(file_, std::string(10'000, 'o'));
    ASSERT_EQ(::link(file_.c_str(), other.c_str()), 0);  // forces the in-place path
    ResetHostsFile(u"short", U16(file_));
    EXPECT_EQ(ReadBytes(file_), "short\r\n");
}

}  // namespace
}  // namespace torvane
