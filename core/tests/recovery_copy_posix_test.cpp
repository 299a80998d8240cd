// What an add makes of the recovery copy that a killed in-place rewrite left: a copy that it
// cannot read stops it, and a copy that the program did not make is never read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "errors.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "killed_reset.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

// Long enough that the new text and the old differ in every part of the file.
const std::string OldContent = "127.0.0.1 localhost\n" + std::string(20'000, 'o') + "\n";
const std::u16string NewText = u"new text " + std::u16string(50'000, u'n');

// A reset killed while it overwrote a file in place leaves the file cut short and its old
// content in the recovery copy.
void LeaveUnfinishedRewrite(const TempFolder& dir, const std::string& hosts) {
    WriteBytes(hosts, OldContent);
    ASSERT_EQ(::link(hosts.c_str(), dir.File("second-name").c_str()), 0);
    KillResetAt(hosts, NewText, "overwritten");
    ASSERT_NE(ReadBytes(hosts), OldContent);
    ASSERT_TRUE(std::filesystem::exists(hosts + ".torvane-recovery"));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool BuiltWithSanitizers = true;
#else
constexpr bool BuiltWithSanitizers = false;
#endif

// How an add ended in a child process: 'S' said it was added, 'W' a WriteError, nothing when
// the child ended otherwise.
char AddInChildWithDescriptorLimit(const std::string& hosts, rlim_t limit) {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    EXPECT_GE(pid, 0);
    if (pid == 0) {
        // The report goes through a descriptor above the limit, which stays usable.
        constexpr int ReportFd = 1000;
        ::dup2(report[1], ReportFd);
        ::close_range(3, ReportFd - 1, 0);
        const struct rlimit few = {limit, limit};
        char outcome = '?';
        if (::setrlimit(RLIMIT_NOFILE, &few) == 0) {
            try {
                outcome = AddMapping(u"abc.test", u"1.2.3.4", U16(hosts)) == MappingAddedMessage()
                              ? 'S'
                              : '?';
            } catch (const WriteError&) {
                outcome = 'W';
            }
        }
        [[maybe_unused]] const ssize_t n = ::write(ReportFd, &outcome, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    char outcome = 0;
    if (::read(report[0], &outcome, 1) != 1) {
        outcome = 0;
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return outcome;
}

// Whatever call runs out of descriptors, an add that cannot read the recovery copy must not
// write: the line would go after the cut content and be lost when the copy is put back.
TEST(UnfinishedRewriteTest, AddThatCannotOpenTheRecoveryCopyWritesNothing) {
    bool sawFailure = false;
    bool sawSuccess = false;
    for (rlim_t limit = 3; limit <= 32; ++limit) {
        TempFolder dir;
        const std::string hosts = dir.File("hosts");
        ASSERT_NO_FATAL_FAILURE(LeaveUnfinishedRewrite(dir, hosts));
        const std::string cut = ReadBytes(hosts);
        const char outcome = AddInChildWithDescriptorLimit(hosts, limit);
        if (outcome == 0 && BuiltWithSanitizers) {
            continue;  // the sanitizers' own checks need descriptors too, and end the child
        }
        ASSERT_TRUE(outcome == 'S' || outcome == 'W') << "limit " << limit;
        const bool recovered = !std::filesystem::exists(hosts + ".torvane-recovery");
        if (outcome == 'S') {
            sawSuccess = true;
            EXPECT_EQ(ReadBytes(hosts), OldContent + "1.2.3.4\tabc.test\n") << "limit " << limit;
        } else {
            // Nothing changed, or the old content was put back before a later step failed.
            sawFailure = true;
            EXPECT_EQ(ReadBytes(hosts), recovered ? OldContent : cut) << "limit " << limit;
        }
    }
    EXPECT_TRUE(sawSuccess && (sawFailure || BuiltWithSanitizers))
        << "the limits tried do not cover the add's calls";
}

struct UntrustedCopyCase {
    const char* name;
    std::function<void(const std::string& copy, const std::string& secret)> plant;
};

void PrintTo(const UntrustedCopyCase& c, std::ostream* out) {
    *out << c.name;
}

class UntrustedRecoveryCopyTest : public ::testing::TestWithParam<UntrustedCopyCase> {};

// Only a copy that we made ourselves is put back: one more name of another file (which may be
// a root-only one) would be copied into the world-readable hosts file.
TEST_P(UntrustedRecoveryCopyTest, IsNeverReadIntoTheHostsFile) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const std::string secret = dir.File("secret");
    WriteBytes(hosts, "127.0.0.1 localhost\n");
    WriteBytes(secret, "secret\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    GetParam().plant(hosts + ".torvane-recovery", secret);

    EXPECT_EQ(AddMapping(u"abc.test", u"1.2.3.4", U16(hosts)), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts), "127.0.0.1 localhost\n1.2.3.4\tabc.test\n");
    EXPECT_EQ(ReadBytes(secret), "secret\n");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UntrustedRecoveryCopyTest,
    ::testing::Values(UntrustedCopyCase{"HardLink",
                                        [](const std::string& copy, const std::string& secret) {
                                            ASSERT_EQ(::link(secret.c_str(), copy.c_str()), 0);
                                        }},
                      UntrustedCopyCase{"SymbolicLink",
                                        [](const std::string& copy, const std::string& secret) {
                                            ASSERT_EQ(::symlink(secret.c_str(), copy.c_str()), 0);
                                        }},
                      UntrustedCopyCase{"NamedPipe",
                                        [](const std::string& copy, const std::string&) {
                                            ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0);
                                        }}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace torvane
