// Locks on the hosts file: any user who may read the file can lock it, so a lock of another
// program is waited out for a bounded time only; copies of Torvane wait for each other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "errors.h"
#include "file_access.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "lock_holder.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;
using namespace std::chrono_literals;

struct HolderCase {
    const char* name;
    LockKind kind;
};

void PrintTo(const HolderCase& c, std::ostream* out) {
    *out << c.name;
}

class ForeignLockTest : public ::testing::TestWithParam<std::tuple<HolderCase, bool>> {
  protected:
    void SetUp() override { SetForeignLockWaitForTesting(300ms); }
    void TearDown() override { SetForeignLockWaitForTesting(ForeignLockWaitBound); }
};

TEST_P(ForeignLockTest, IsWaitedOutForABoundedTimeThenReportedWithNothingChanged) {
    const auto& [holder, add] = GetParam();
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // the holder may reach the file
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "127.0.0.1 localhost\n");
    ASSERT_EQ(::chmod(hosts.c_str(), 0644), 0);
    const std::size_t entries = EntryCount(dir.path());
    LockHolder held(hosts, holder.kind);
    ASSERT_TRUE(held.locked()) << "the holder could not lock the file";

    try {
        if (add) {
            AddMapping(u"abc.test", u"1.2.3.4", U16(hosts));
        } else {
            ResetHostsFile(DefaultHostsText, U16(hosts));
        }
        ADD_FAILURE() << "the write went ahead under another program's lock";
    } catch (const WriteError& e) {
        EXPECT_NE(std::string(e.what()).find("另一个程序锁定了该文件"), std::string::npos)
            << e.what();
        EXPECT_EQ(e.Reason(), std::errc::resource_unavailable_try_again);
        EXPECT_EQ(e.Code(), OutcomeCode::Locked);
    }
    EXPECT_EQ(ReadBytes(hosts), "127.0.0.1 localhost\n");
    EXPECT_EQ(EntryCount(dir.path()), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, ForeignLockTest,
    ::testing::Combine(::testing::Values(HolderCase{"FlockShared", LockKind::FlockShared},
                                         HolderCase{"FlockExclusive", LockKind::FlockExclusive},
                                         HolderCase{"RecordReadLock", LockKind::RecordRead},
                                         HolderCase{"OpenFileReadLock", LockKind::OpenFileRead}),
                       ::testing::Bool()),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "Add" : "Reset");
    });

// A reset of another copy of the program that takes longer than the bound is waited for, and
// the add then lands in the file that the reset put in place.
TEST(OwnLockTest, AnotherCopyIsWaitedForAsLongAsItTakes) {
    SetForeignLockWaitForTesting(200ms);
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "old\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SetFaultPointHookForTesting([&](std::string_view point) {
            if (point == "temp-file-written") {
                [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
                std::this_thread::sleep_for(800ms);
            }
        });
        try {
            ResetHostsFile(u"new", U16(hosts));
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(AddMapping(u"abc.test", u"1.2.3.4", U16(hosts)), MappingAddedMessage());
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(hosts), "new\n1.2.3.4\tabc.test\n");
    SetForeignLockWaitForTesting(ForeignLockWaitBound);
}

}  // namespace
}  // namespace torvane
