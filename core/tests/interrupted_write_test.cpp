// Resets stopped between their steps (the process is killed at a named point) and resets on a
// full file system: the old content is never lost, and the next add or reset finishes the job
// and leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "code_page.h"
#include "errors.h"
#include "file_access.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "mount_test.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

// Long enough that the new text and the old differ in every part of the file.
const std::string OldContent = "127.0.0.1 localhost\n" + std::string(20'000, 'o') + "\n";
const std::u16string NewText = u"new text " + std::u16string(50'000, u'n');

// Runs a reset of the file in a child process that is killed when it reaches the point.
void KillResetAt(const std::string& hosts, const std::string& point) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SetFaultPointHookForTesting([&point](std::string_view reached) {
            if (reached == point) {
                ::raise(SIGKILL);
            }
        });
        try {
            ResetHostsFile(NewText, U16(hosts));
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);  // the point was never reached
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the reset did not stop at " << point;
}

enum class NextStep { Add, Reset };

struct KillCase {
    const char* point;
    bool inPlace;  // a second hard link keeps the file from being replaced by rename
    NextStep next;
};

void PrintTo(const KillCase& c, std::ostream* out) {
    *out << c.point << (c.inPlace ? " in place" : " by rename")
         << (c.next == NextStep::Add ? ", then add" : ", then reset");
}

class KilledResetTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledResetTest, NextWriteStartsFromWholeContentAndLeavesNothingBehind) {
    const auto& [point, inPlace, next] = GetParam();
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, OldContent);
    if (inPlace) {
        ASSERT_EQ(::link(hosts.c_str(), dir.File("second-name").c_str()), 0);
    }
    const std::size_t entries = EntryCount(dir.path());

    KillResetAt(hosts, point);
    if (next == NextStep::Add) {
        ASSERT_EQ(AddMapping(u"abc.test", u"1.2.3.4", U16(hosts)), MappingAddedMessage);
        // The killed reset never said it was done, so its text must not half survive.
        EXPECT_EQ(ReadBytes(hosts), OldContent + "1.2.3.4\tabc.test\n");
    } else {
        ResetHostsFile(u"second reset", U16(hosts));
        EXPECT_EQ(ReadBytes(hosts), "second reset\n");
    }
    if (inPlace) {
        EXPECT_EQ(ReadBytes(dir.File("second-name")), ReadBytes(hosts));
    }
    // Whichever reset kept it last, the copy holds the content that a reset replaced, whole.
    EXPECT_EQ(ReadBytes(hosts + ".torvane-before-reset"), OldContent);
    // An add never looks for the killed reset's temporary file: the next reset, which needs
    // its name, removes it.
    const bool temporaryMayWait =
        next == NextStep::Add && std::filesystem::exists(dir.File(".hosts.torvane-new"));
    EXPECT_EQ(EntryCount(dir.path()), entries + 1 + (temporaryMayWait ? 1 : 0))
        << "a recovery copy or temporary file was left";
    if (temporaryMayWait) {
        ResetHostsFile(u"later reset", U16(hosts));
        EXPECT_EQ(EntryCount(dir.path()), entries + 1) << "the next reset left the temporary file";
    }
}

INSTANTIATE_TEST_SUITE_P(Points, KilledResetTest,
                         ::testing::Values(KillCase{"kept-before-reset", false, NextStep::Add},
                                           KillCase{"kept-before-reset", true, NextStep::Reset},
                                           KillCase{"recovery-copy-saved", true, NextStep::Add},
                                           KillCase{"overwritten", true, NextStep::Add},
                                           KillCase{"overwritten", true, NextStep::Reset},
                                           KillCase{"rewritten", true, NextStep::Add},
                                           KillCase{"temp-file-written", false, NextStep::Add},
                                           KillCase{"temp-file-written", false, NextStep::Reset}));

// Temporary files of another user or another name are not ours to remove.
TEST(LeftoverTempFileTest, LeavesFilesThatAreNotItsOwn) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, OldContent);
    WriteBytes(dir.File(".hosts.torvane-notmine.bak"), "keep");
    WriteBytes(dir.File(".other.torvane-abcdef"), "keep");
    KillResetAt(hosts, "temp-file-written");
    ResetHostsFile(u"done", U16(hosts));
    EXPECT_EQ(EntryCount(dir.path()), 4u);  // with the copy that the reset kept
}

struct FullDiskCase {
    const char* name;
    bool bindMounted;        // else a second hard link
    std::size_t spare;       // free bytes left: none, or room for the recovery copy only
    bool olderCopy = false;  // what an earlier reset kept lies beside the file
};

void PrintTo(const FullDiskCase& c, std::ostream* out) {
    *out << c.name;
}

// Full file systems where the file must be rewritten in place. The error comes while the file
// is still whole, and nothing is left behind: what an earlier reset kept is kept still.
class InPlaceFullDiskCaseTest : public MountTest,
                                public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(InPlaceFullDiskCaseTest, ReportsNoSpaceAndKeepsTheOldContent) {
    const auto& [name, bindMounted, spare, olderCopy] = GetParam();
    const std::string fs = dir_.File("fs");
    mounts_.Tmpfs(fs, "256k");
    const std::string stored = fs + "/hosts";
    WriteBytes(stored, OldContent);
    std::string hosts = stored;
    if (bindMounted) {
        hosts = dir_.File("hosts");  // as /etc/hosts in a container
        WriteBytes(hosts, "");
        mounts_.Bind(stored, hosts);
    } else {
        ASSERT_EQ(::link(stored.c_str(), (fs + "/second-name").c_str()), 0);
    }
    const std::string kept = hosts + ".torvane-before-reset";
    if (olderCopy) {
        WriteBytes(kept, "what an earlier reset kept\n");
    }
    FillUp(fs, spare);
    const std::size_t entries = EntryCount(fs) + EntryCount(dir_.path());

    try {
        ResetHostsFile(std::u16string(1 << 20, u'x'), U16(hosts));
        ADD_FAILURE() << "the reset reported success";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.Reason(), std::errc::no_space_on_device) << e.what();
    }
    EXPECT_EQ(ReadBytes(hosts), OldContent);
    if (olderCopy) {
        EXPECT_EQ(ReadBytes(kept), "what an earlier reset kept\n");
    }
    EXPECT_EQ(EntryCount(fs) + EntryCount(dir_.path()), entries) << "something was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Setups, InPlaceFullDiskCaseTest,
    ::testing::Values(FullDiskCase{"HardLinkNoSpaceAtAll", false, 0},
                      FullDiskCase{"HardLinkRoomForTheCopyOnly", false, 64 * 1024},
                      FullDiskCase{"HardLinkRoomForCopiesOnlyOlderCopy", false, 64 * 1024, true},
                      FullDiskCase{"BindMountNoSpaceAtAll", true, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// A reset killed while it overwrote a file in place leaves the file cut short and its old
// content in the recovery copy.
void LeaveUnfinishedRewrite(const TempFolder& dir, const std::string& hosts) {
    WriteBytes(hosts, OldContent);
    ASSERT_EQ(::link(hosts.c_str(), dir.File("second-name").c_str()), 0);
    KillResetAt(hosts, "overwritten");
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
                outcome = AddMapping(u"abc.test", u"1.2.3.4", U16(hosts)) == MappingAddedMessage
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

    EXPECT_EQ(AddMapping(u"abc.test", u"1.2.3.4", U16(hosts)), MappingAddedMessage);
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
