#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>

#include "code_page.h"
#include "errors.h"
#include "hosts_file.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

enum class Operation { Add, Reset };

// Runs the operation and returns the WriteError it raised; fails the test if it returned.
WriteError Fail(Operation operation, const std::string& path) {
    try {
        if (operation == Operation::Add) {
            const auto message = AddMapping(u"abc.test", u"127.0.0.1", U16(path));
            ADD_FAILURE() << "returned " << ToUtf8(message);
        } else {
            ResetHostsFile(u"new content", U16(path));
            ADD_FAILURE() << "reset reported no error";
        }
    } catch (const WriteError& e) {
        return e;
    }
    return WriteError(u"", {});
}

struct FaultCase {
    const char* name;
    std::function<std::string(const TempFolder&)> make;  // returns the path to write
    std::errc reason;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}
void PrintTo(Operation operation, std::ostream* out) {
    *out << (operation == Operation::Add ? "add" : "reset");
}

class WriteFaultTest : public ::testing::TestWithParam<std::tuple<FaultCase, Operation>> {};

TEST_P(WriteFaultTest, ThrowsAClearErrorNamingTheFileAndTheReason) {
    const auto& [fault, operation] = GetParam();
    TempFolder dir;
    const std::string path = fault.make(dir);
    const WriteError error = Fail(operation, path);
    EXPECT_EQ(error.Reason(), std::make_error_code(fault.reason)) << error.what();
    const std::string message = error.what();
    EXPECT_NE(message.find("写入文件“" + path + "”失败"), std::string::npos) << message;
    EXPECT_NE(message.find(std::make_error_code(fault.reason).message()), std::string::npos)
        << message;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteFaultTest,
    ::testing::Combine(
        ::testing::Values(
            FaultCase{"DirectoryAtThePath",
                      [](const TempFolder& d) {
                          ::mkdir(d.File("hosts").c_str(), 0755);
                          return d.File("hosts");
                      },
                      std::errc::is_a_directory},
            FaultCase{"MissingFolder", [](const TempFolder& d) { return d.File("no-such/hosts"); },
                      std::errc::no_such_file_or_directory},
            FaultCase{"FullDevice", [](const TempFolder&) { return std::string("/dev/full"); },
                      std::errc::no_space_on_device}),
        ::testing::Values(Operation::Add, Operation::Reset)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == Operation::Add ? "Add" : "Reset");
    });

// Runs body in a child process without root rights (as nobody when we are root), in the test's
// folder rather than the build's, which may be closed to nobody; returns its exit status.
int RunUnprivileged(const TempFolder& dir, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(90);
        }
        if (::chdir(dir.path().c_str()) != 0) {
            ::_exit(91);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(AccessDeniedTest, TellsTheUserThatRootRightsAreNeededAndLeavesTheFile) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "127.0.0.1 localhost\n");
    ASSERT_EQ(::chmod(hosts.c_str(), 0444), 0);  // for a developer who is not root
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);

    for (const Operation operation : {Operation::Add, Operation::Reset}) {
        const int status = RunUnprivileged(dir, [&] {
            try {
                if (operation == Operation::Add) {
                    AddMapping(u"abc.test", u"127.0.0.1", U16(hosts));
                } else {
                    ResetHostsFile(u"x", U16(hosts));
                }
                return 1;
            } catch (const WriteError& e) {
                const std::string message = e.what();
                const bool clear = e.Reason() == std::errc::permission_denied &&
                                   message.find("root 权限") != std::string::npos;
                return clear ? 0 : 2;
            }
        });
        EXPECT_EQ(status, 0) << (operation == Operation::Add ? "add" : "reset");
    }
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(hosts), "127.0.0.1 localhost\n");
}

// Only a refusal for lack of rights, in a program without them, is worth asking for rights:
// a full disk, a read-only file system or a missing folder would fail as root too.
TEST(NeedsAdminRightsTest, OnlyForLackOfRightsInAProgramWithoutThem) {
    const auto needs = [](std::errc reason) {
        return WriteError(u"", std::make_error_code(reason)).NeedsAdminRights();
    };
    const TempFolder dir;
    const int status = RunUnprivileged(dir, [&] {
        const bool right =
            needs(std::errc::permission_denied) && needs(std::errc::operation_not_permitted) &&
            !needs(std::errc::no_space_on_device) && !needs(std::errc::read_only_file_system) &&
            !needs(std::errc::no_such_file_or_directory);
        return right ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    if (::geteuid() == 0) {
        EXPECT_FALSE(needs(std::errc::permission_denied)) << "root has the rights already";
    }
}

}  // namespace
}  // namespace torvane
