// The copy that a reset keeps, on POSIX systems: with the file's owner and mode, beside the file
// that its links lead to, and read back only when this program could have made it, so that a
// privileged writer cannot be shown another file as the old content. The cases that give files
// away or mount need root; they run in the mount tests' namespace.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "expected_line_break.h"
#include "hosts_file.h"
#include "mount_test.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

const std::string Before = "# before\n10.0.0.1\tabc.test\n";

class BeforeResetPosixTest : public MountTest {
  protected:
    void SetUp() override {
        MountTest::SetUp();
        WriteBytes(hosts_, Before);
    }

    // As in a container with a read-only root: a read-only etc/ whose hosts is a writable file
    // mounted from outside, which holds Before. The files to lay in etc/ first come as pairs
    // of name and bytes. Returns the path of etc/hosts.
    std::string ReadOnlyFolderWithMountedHosts(
        const std::vector<std::pair<std::string, std::string>>& files = {}) {
        const std::string etc = dir_.File("etc");
        mounts_.Tmpfs(etc, "64k");
        WriteBytes(outside_, Before);
        const std::string hosts = etc + "/hosts";
        WriteBytes(hosts, "");
        for (const auto& [name, bytes] : files) {
            WriteBytes(etc + "/" + name, bytes);
        }
        mounts_.Bind(outside_, hosts);
        mounts_.Mount(nullptr, etc, nullptr, MS_REMOUNT | MS_RDONLY, "size=64k");
        return hosts;
    }

    std::string hosts_ = dir_.File("hosts");
    std::string kept_ = dir_.File("hosts.torvane-before-reset");
    std::string outside_ = dir_.File("outside");
};

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

TEST_F(BeforeResetPosixTest, TheCopyHasTheFilesOwnerAndMode) {
    ASSERT_EQ(::chmod(hosts_.c_str(), 0640), 0);
    ASSERT_EQ(::chown(hosts_.c_str(), 65534, 65534), 0);
    ResetHostsFile(u"stock", U16(hosts_));
    const struct stat kept = StatOf(kept_);
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    EXPECT_EQ(kept.st_uid, 65534u);
    EXPECT_EQ(kept.st_gid, 65534u);
    EXPECT_EQ(ReadBytes(kept_), Before);
}

// Beside the file itself, as the recovery copy is; the link stays a link.
TEST_F(BeforeResetPosixTest, TheCopyLiesBesideTheFileThatALinkLeadsTo) {
    const std::string real = dir_.File("real");
    std::filesystem::create_directory(real);
    std::filesystem::rename(hosts_, real + "/hosts");
    ASSERT_EQ(::symlink("real/hosts", hosts_.c_str()), 0);
    ResetHostsFile(u"stock", U16(hosts_));
    EXPECT_EQ(ReadBytes(real + "/hosts.torvane-before-reset"), Before);
    EXPECT_FALSE(std::filesystem::exists(kept_));
    RestoreHostsFile(U16(hosts_));
    EXPECT_EQ(ReadBytes(real + "/hosts"), Before);
    EXPECT_TRUE(std::filesystem::is_symlink(hosts_));
}

// Whatever lies under the copy's name is replaced, never written through.
TEST_F(BeforeResetPosixTest, AResetReplacesALinkAtTheCopysNameNotItsTarget) {
    const std::string target = dir_.File("target");
    WriteBytes(target, "not to be written\n");
    ASSERT_EQ(::symlink(target.c_str(), kept_.c_str()), 0);
    ResetHostsFile(u"stock", U16(hosts_));
    EXPECT_EQ(ReadBytes(target), "not to be written\n");
    EXPECT_TRUE(S_ISREG(StatOf(kept_).st_mode));
    EXPECT_EQ(ReadBytes(kept_), Before);
}

struct HostileCopy {
    const char* name;
    void (*make)(const std::string& kept, const std::string& secret);
};

void PrintTo(const HostileCopy& c, std::ostream* os) {
    *os << c.name;
}

class HostileCopyTest : public BeforeResetPosixTest,
                        public ::testing::WithParamInterface<HostileCopy> {};

// A restore that ran as root would otherwise copy the secret into the hosts file, which every
// user may read.
TEST_P(HostileCopyTest, IsNotReadAndNothingIsWritten) {
    const std::string secret = dir_.File("secret");
    WriteBytes(secret, "secret\n");
    GetParam().make(kept_, secret);
    try {
        RestoreHostsFile(U16(hosts_));
        ADD_FAILURE() << "the copy was used";
    } catch (const WriteError& e) {
        EXPECT_NE(e.Message().find(u"不是本程序保存的副本"), std::u16string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(hosts_), Before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCopyTest,
    ::testing::Values(HostileCopy{"ALinkToAnotherFile",
                                  [](const std::string& kept, const std::string& secret) {
                                      ASSERT_EQ(::symlink(secret.c_str(), kept.c_str()), 0);
                                  }},
                      HostileCopy{"ASecondNameOfAnotherFile",
                                  [](const std::string& kept, const std::string& secret) {
                                      ASSERT_EQ(::link(secret.c_str(), kept.c_str()), 0);
                                  }},
                      HostileCopy{"AFileOfAnotherUser",
                                  [](const std::string& kept, const std::string&) {
                                      WriteBytes(kept, "planted\n");
                                      ASSERT_EQ(::chown(kept.c_str(), 65534, 65534), 0);
                                  }},
                      HostileCopy{"ANamedPipe",
                                  [](const std::string& kept, const std::string&) {
                                      ASSERT_EQ(::mkfifo(kept.c_str(), 0600), 0);
                                  }}),
    [](const auto& test) { return std::string(test.param.name); });

// As in a container with a read-only root: /etc takes no new file, /etc/hosts is a writable
// file mounted from outside. The reset goes on without a copy; a restore then says that none
// was kept. An older copy there would be taken for this reset's, so then nothing is written.
TEST_F(BeforeResetPosixTest, AFolderThatTakesNoNewFile) {
    const std::string hosts = ReadOnlyFolderWithMountedHosts();

    ResetHostsFile(u"stock", U16(hosts));
    EXPECT_EQ(ReadBytes(outside_), "stock" + Eol);
    EXPECT_EQ(EntryCount(dir_.File("etc")), 1u);
    EXPECT_THROW(RestoreHostsFile(U16(hosts)), Error);
    EXPECT_EQ(ReadBytes(outside_), "stock" + Eol);
}

TEST_F(BeforeResetPosixTest, AFolderThatTakesNoNewFileButHoldsAnOlderCopy) {
    const std::string hosts =
        ReadOnlyFolderWithMountedHosts({{"hosts.torvane-before-reset", "older\n"}});

    try {
        ResetHostsFile(u"stock", U16(hosts));
        ADD_FAILURE() << "the reset went on";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.Reason(), std::errc::read_only_file_system) << e.what();
        EXPECT_NE(e.Message().find(U16(hosts + ".torvane-before-reset")), std::u16string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadBytes(outside_), Before);
    EXPECT_EQ(ReadBytes(hosts + ".torvane-before-reset"), "older\n");
}

}  // namespace
}  // namespace torvane
