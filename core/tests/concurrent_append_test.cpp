#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts_constants.h"
#include "hosts_file.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

// Several copies of the program append at once to a file whose last line lacks its break:
// exactly one break is added, and every line arrives whole.
TEST(ConcurrentAppendTest, ProcessesAppendingAtOnceNeitherInterleaveNorLoseLines) {
    constexpr int Processes = 12;
    constexpr int LinesEach = 150;
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "127.0.0.1 localhost");

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char go = 0;
            [[maybe_unused]] const auto n = ::read(gate[0], &go, 1);  // start together
            for (int i = 0; i < LinesEach; ++i) {
                const std::u16string domain =
                    U16("host" + std::to_string(p) + "-" + std::to_string(i) + ".test");
                const std::u16string address =
                    U16("10.0." + std::to_string(p) + "." + std::to_string(i % 200));
                if (AddMapping(domain, address, U16(hosts)) != MappingAddedMessage()) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // releases every child at once
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::string content = ReadBytes(hosts);
    EXPECT_EQ(content.find('\r'), std::string::npos) << "a CR on Linux";
    std::istringstream lines(content);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "127.0.0.1 localhost");
    std::multiset<std::string> seen;
    while (std::getline(lines, line)) {
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(Processes * LinesEach));
    for (int p = 0; p < Processes; ++p) {
        for (int i = 0; i < LinesEach; ++i) {
            const std::string expected = "10.0." + std::to_string(p) + "." +
                                         std::to_string(i % 200) + "\thost" + std::to_string(p) +
                                         "-" + std::to_string(i) + ".test";
            EXPECT_EQ(seen.count(expected), 1u) << expected;
        }
    }
}

// Removes, and adds that take a name off an earlier line, read the file and write it back, beside
// adds: they read and write under the lock, so no add made while they ran is lost, and every
// name they took out stays out.
TEST(ConcurrentAppendTest, RemovesAndMovedNamesWhileOthersAddLoseNoAdd) {
    constexpr int Adders = 6;
    constexpr int LinesEach = 60;
    constexpr int Removes = 60;
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "127.0.0.1 localhost\n");

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const auto spawn = [&](const std::function<bool()>& work) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char go = 0;
            [[maybe_unused]] const auto n = ::read(gate[0], &go, 1);  // start together
            ::_exit(work() ? 0 : 1);
        }
        return pid;
    };
    std::vector<pid_t> children;
    for (int p = 0; p < Adders; ++p) {
        children.push_back(spawn([&hosts, p] {
            for (int i = 0; i < LinesEach; ++i) {
                const std::string name = "host" + std::to_string(p) + "-" + std::to_string(i);
                if (AddMapping(U16(name + ".test"), u"10.0.0.1", U16(hosts)) !=
                    MappingAddedMessage()) {
                    return false;
                }
            }
            return true;
        }));
    }
    children.push_back(spawn([&hosts] {
        for (int i = 0; i < Removes; ++i) {
            if (AddMapping(u"gone.test", u"10.9.9.9", U16(hosts)) != MappingAddedMessage() ||
                RemoveMapping(u"GONE.test", U16(hosts)).code != OutcomeCode::Removed) {
                return false;
            }
        }
        return true;
    }));
    // Each add of moving.test takes it off the line of the one before, at the other address.
    const auto movedTo = [](int i) { return "10.8.0." + std::to_string(i % 2 + 1); };
    children.push_back(spawn([&hosts, &movedTo] {
        for (int i = 0; i < Removes; ++i) {
            if (AddMapping(u"moving.test", U16(movedTo(i)), U16(hosts)) != MappingAddedMessage()) {
                return false;
            }
        }
        return true;
    }));
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string content = ReadBytes(hosts);
    EXPECT_EQ(content.find("gone.test"), std::string::npos);
    const std::string moved = movedTo(Removes - 1) + "\tmoving.test\n";
    ASSERT_NE(content.find(moved), std::string::npos);
    content.erase(content.find(moved), moved.size());
    EXPECT_EQ(content.find("moving.test"), std::string::npos) << "moving.test left behind";
    std::istringstream lines(content);
    std::string line;
    std::multiset<std::string> seen;
    while (std::getline(lines, line)) {
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(1 + Adders * LinesEach));
    for (int p = 0; p < Adders; ++p) {
        for (int i = 0; i < LinesEach; ++i) {
            const std::string expected =
                "10.0.0.1\thost" + std::to_string(p) + "-" + std::to_string(i) + ".test";
            EXPECT_EQ(seen.count(expected), 1u) << expected;
        }
    }
}

// Runs an add in a child process that has to wait for the lock that this process holds on the
// hosts file, does `meanwhile`, releases the lock and returns whether the add said it was done.
bool AddWaitingForTheLock(const std::string& hosts, const std::function<void()>& meanwhile) {
    const int held = ::open(hosts.c_str(), O_RDONLY);
    EXPECT_GE(held, 0);
    EXPECT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(held);  // an inherited copy would keep the lock alive
        ::_exit(AddMapping(u"abc.test", u"1.2.3.4", U16(hosts)) == MappingAddedMessage() ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the child waits on the lock
    meanwhile();
    ::close(held);  // releases the lock on the old file

    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An append that waited for the lock while a reset moved a new file into place must land in
// the new file, not in the old one that no name leads to any more.
TEST(ConcurrentAppendTest, AppendWaitingWhileTheFileIsReplacedWritesToTheNewFile) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const std::string replacement = dir.File("replacement");
    WriteBytes(hosts, "old\n");
    WriteBytes(replacement, "new\n");

    EXPECT_TRUE(AddWaitingForTheLock(
        hosts, [&] { ASSERT_EQ(std::rename(replacement.c_str(), hosts.c_str()), 0); }));
    EXPECT_EQ(ReadBytes(hosts), "new\n1.2.3.4\tabc.test\n");
}

// The same when the file was removed: the line goes into a new file at the path, not into the
// removed one, where it would be lost although the user was told it was added.
TEST(ConcurrentAppendTest, AppendWaitingWhileTheFileIsRemovedCreatesItAgain) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "old\n");

    EXPECT_TRUE(AddWaitingForTheLock(hosts, [&] { ASSERT_EQ(::unlink(hosts.c_str()), 0); }));
    EXPECT_EQ(ReadBytes(hosts), "1.2.3.4\tabc.test\n");
}

}  // namespace
}  // namespace torvane
