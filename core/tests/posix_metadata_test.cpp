// What a reset keeps of the file on POSIX systems: its mode, its owner, and a symbolic link
// that leads to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "hosts_file.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

TEST(PosixMetadataTest, ResetKeepsModeOwnerAndReplacesTheTargetOfASymlink) {
    TempFolder dir;
    const std::string file = dir.File("hosts");
    const std::string target = dir.File("real-hosts");
    WriteBytes(target, "old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;  // only root can give the file away
    const uid_t owner = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);

    ResetHostsFile(u"new", U16(file));

    EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the link was replaced by a file";
    EXPECT_EQ(ReadBytes(target), "new\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
}

}  // namespace
}  // namespace torvane
