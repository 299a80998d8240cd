// What stands at the hosts path when it is not a plain file: a named pipe, a socket, a link
// planted by another user, a file protected from root itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "errors.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "mount_test.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

enum class Operation { Add, Reset };

void PrintTo(Operation operation, std::ostream* out) {
    *out << (operation == Operation::Add ? "add" : "reset");
}

// Runs the operation; returns the message of the WriteError it raised, or "" when it wrote.
std::string RunOperation(Operation operation, const std::string& path) {
    try {
        if (operation == Operation::Add) {
            EXPECT_EQ(AddMapping(u"abc.test", u"1.2.3.4", U16(path)), MappingAddedMessage());
        } else {
            ResetHostsFile(u"new", U16(path));
        }
        return "";
    } catch (const WriteError& e) {
        return e.what();
    }
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct OddFileCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* kind;
};

void PrintTo(const OddFileCase& c, std::ostream* out) {
    *out << c.name;
}

class OddFileTest : public ::testing::TestWithParam<std::tuple<OddFileCase, Operation>> {};

// Opening a named pipe for writing would wait for a reader forever.
TEST_P(OddFileTest, IsRefusedAtOnceWithWhatItIs) {
    const auto& [odd, operation] = GetParam();
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    odd.make(hosts);
    const std::string message = RunOperation(operation, hosts);
    EXPECT_TRUE(Contains(message, "“" + hosts + "”不是普通文件，而是" + odd.kind)) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddFileTest,
    ::testing::Combine(
        ::testing::Values(
            OddFileCase{"NamedPipe",
                        [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
                        "命名管道"},
            OddFileCase{
                "Socket",
                [](const std::string& path) {
                    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                    ::close(fd);
                },
                "套接字"}),
        ::testing::Values(Operation::Add, Operation::Reset)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == Operation::Add ? "Add" : "Reset");
    });

constexpr uid_t Nobody = 65534;

struct LinkCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
    bool onTheWay = false;  // a link to the folder of the file, not to the file itself
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

// A link in a folder that everybody may write to would let any user point a writer running
// as root at any file. The kernel's own protected-symlink rule decides which links count.
class PlantedLinkTest : public MountTest,
                        public ::testing::WithParamInterface<std::tuple<LinkCase, Operation>> {};

TEST_P(PlantedLinkTest, IsFollowedOnlyWhereTheKernelWouldFollowIt) {
    const auto& [link, operation] = GetParam();
    ASSERT_EQ(::geteuid(), 0u) << "needs root to make links of other users";
    const std::string shared = dir_.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), link.folderOwner, link.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), link.folderMode), 0);
    std::string target = dir_.File("target");
    std::string hosts = shared + "/hosts";
    std::string planted = hosts;
    if (link.onTheWay) {
        const std::string folder = dir_.File("real");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        target = folder + "/hosts";
        planted = shared + "/etc";
        hosts = planted + "/hosts";
        ASSERT_EQ(::symlink(folder.c_str(), planted.c_str()), 0);
    } else {
        ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
    }
    WriteBytes(target, "old\n");
    ASSERT_EQ(::lchown(planted.c_str(), link.linkOwner, link.linkOwner), 0);

    const std::string message = RunOperation(operation, hosts);
    if (link.followed) {
        EXPECT_EQ(message, "");
        EXPECT_NE(ReadBytes(target), "old\n");
    } else {
        EXPECT_TRUE(Contains(message, "符号链接")) << message;
        EXPECT_EQ(ReadBytes(target), "old\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, PlantedLinkTest,
    ::testing::Combine(
        ::testing::Values(
            LinkCase{"OtherUsersLinkInStickyShared", 01777, 0, Nobody, false},
            LinkCase{"OwnLinkInStickyShared", 01777, 0, 0, true},
            LinkCase{"FolderOwnersLinkInStickyShared", 01777, Nobody, Nobody, true},
            LinkCase{"OtherUsersLinkInSharedWithoutSticky", 0777, 0, Nobody, true},
            LinkCase{"OtherUsersLinkInPrivateFolder", 0755, 0, Nobody, true},
            LinkCase{"OtherUsersFolderLinkInStickyShared", 01777, 0, Nobody, false, true},
            LinkCase{"OwnFolderLinkInStickyShared", 01777, 0, 0, true, true},
            LinkCase{"OtherUsersFolderLinkInPrivateFolder", 0755, 0, Nobody, true, true}),
        ::testing::Values(Operation::Add, Operation::Reset)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == Operation::Add ? "Add" : "Reset");
    });

// A hosts file on a tmpfs of the test's own with an inode flag that binds root too, taken off
// again when the test ends.
class ProtectedFileTest : public MountTest {
  protected:
    void Protect(int flag) {
        ASSERT_EQ(::geteuid(), 0u) << "needs root to set a file's protection flags";
        const std::string fs = dir_.File("fs");
        mounts_.Tmpfs(fs, "1m");
        hosts_ = fs + "/hosts";
        WriteBytes(hosts_, "old\n");
        fd_ = ::open(hosts_.c_str(), O_RDONLY);
        ASSERT_EQ(::ioctl(fd_, FS_IOC_GETFLAGS, &flags_), 0);
        flags_ |= flag;
        ASSERT_EQ(::ioctl(fd_, FS_IOC_SETFLAGS, &flags_), 0) << std::strerror(errno);
        flag_ = flag;
    }
    void TearDown() override {
        if (fd_ >= 0) {
            flags_ &= ~flag_;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
            ::close(fd_);
        }
    }

    std::string hosts_;
    int fd_ = -1;
    int flags_ = 0;
    int flag_ = 0;
};

// Root is refused an immutable file: telling it to run as root would send the user in circles.
TEST_F(ProtectedFileTest, RootIsToldTheFileIsProtectedNotToRunAsRoot) {
    ASSERT_NO_FATAL_FAILURE(Protect(FS_IMMUTABLE_FL));
    for (const Operation operation : {Operation::Add, Operation::Reset}) {
        const std::string message = RunOperation(operation, hosts_);
        EXPECT_TRUE(Contains(message, "受到保护")) << message;
        EXPECT_FALSE(Contains(message, "请以管理员或 root 身份运行")) << message;
    }
    EXPECT_EQ(ReadBytes(hosts_), "old\n");
}

// An append-only file takes adds, which only ever append; a reset cannot rewrite it and says
// that the file is protected.
TEST_F(ProtectedFileTest, AppendOnlyFileTakesAddsAndRefusesResets) {
    ASSERT_NO_FATAL_FAILURE(Protect(FS_APPEND_FL));
    EXPECT_EQ(RunOperation(Operation::Add, hosts_), "");
    const std::string message = RunOperation(Operation::Reset, hosts_);
    EXPECT_TRUE(Contains(message, "受到保护")) << message;
    EXPECT_EQ(ReadBytes(hosts_), "old\n1.2.3.4\tabc.test\n");
}

}  // namespace
}  // namespace torvane
