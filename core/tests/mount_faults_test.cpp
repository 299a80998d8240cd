// Faults that hold for root too: read-only mounts, a full file system, a file that is a mount
// point. They need a private mount namespace, so they need root; CI runs them as root.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "errors.h"
#include "file_access.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "mount_test.h"
#include "temp_folder.h"
#include "text_file_write.h"

namespace torvane {
namespace {

using namespace testsupport;

class MountFaultTest : public MountTest {
  protected:
    // A tmpfs of the given size on a fresh folder; returns the folder.
    std::string SmallTmpfs(const char* size) {
        const std::string where = dir_.File("fs");
        mounts_.Tmpfs(where, size);
        return where;
    }
};

TEST_F(MountFaultTest, ReadOnlyBindMountIsReportedAndLeavesTheFile) {
    const std::string hosts = dir_.File("hosts");
    WriteBytes(hosts, "127.0.0.1 localhost\n");
    mounts_.BindReadOnly(hosts);

    try {
        AddMapping(u"abc.test", u"127.0.0.1", U16(hosts));
        ADD_FAILURE() << "append reported success";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.Reason(), std::errc::read_only_file_system) << e.what();
    }
    EXPECT_THROW(ResetHostsFile(DefaultHostsText, U16(hosts)), WriteError);
    EXPECT_EQ(ReadBytes(hosts), "127.0.0.1 localhost\n");
    EXPECT_EQ(EntryCount(dir_.path()), 1u) << "a temporary file was left behind";
}

TEST_F(MountFaultTest, ReadOnlyFileSystemIsReported) {
    const std::string fs = SmallTmpfs("1m");
    const std::string hosts = fs + "/hosts";
    WriteBytes(hosts, "old\n");
    mounts_.Mount(nullptr, fs, nullptr, MS_REMOUNT | MS_RDONLY, "size=1m");
    EXPECT_THROW(AddMapping(u"abc.test", u"127.0.0.1", U16(hosts)), WriteError);
    EXPECT_THROW(ResetHostsFile(u"new", U16(hosts)), WriteError);
    EXPECT_EQ(ReadBytes(hosts), "old\n");
}

// The write falls short part-way through the line: the file is cut back to its old bytes.
TEST_F(MountFaultTest, AppendOnAFullFileSystemLeavesNoPartialLine) {
    const std::string fs = SmallTmpfs("64k");
    const std::string hosts = fs + "/hosts";
    const std::string old = std::string(4096 - 5, '#') + "\n";  // five bytes short of a page
    WriteBytes(hosts, old);
    FillUp(fs);

    EXPECT_THROW(AddMapping(u"abc.test", u"127.0.0.1", U16(hosts)), WriteError);
    EXPECT_EQ(ReadBytes(hosts), old);
}

TEST_F(MountFaultTest, ResetOnAFullFileSystemLeavesTheOldFileWhole) {
    const std::string fs = SmallTmpfs("64k");
    const std::string hosts = fs + "/hosts";
    WriteBytes(hosts, "127.0.0.1 localhost\n10.0.0.1\tkeep.test\n");
    FillUp(fs);
    const std::size_t entries = EntryCount(fs);

    try {
        ResetHostsFile(DefaultHostsText, U16(hosts));
        ADD_FAILURE() << "reset reported success";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.Reason(), std::errc::no_space_on_device) << e.what();
    }
    EXPECT_EQ(ReadBytes(hosts), "127.0.0.1 localhost\n10.0.0.1\tkeep.test\n");
    EXPECT_EQ(EntryCount(fs), entries) << "a temporary file was left behind";
}

// As in containers, where /etc/hosts is a file mounted from outside and cannot be renamed over.
TEST_F(MountFaultTest, ResetRewritesAMountedFileInPlace) {
    const std::string outside = dir_.File("outside");
    const std::string hosts = dir_.File("hosts");
    WriteBytes(outside, std::string(5000, 'o'));
    WriteBytes(hosts, "");
    mounts_.Bind(outside, hosts);

    // The mount point is known before anything is written: the new text is written once, in
    // place, never first beside the file for a rename that cannot replace it.
    std::vector<std::string> reached;
    SetFaultPointHookForTesting(
        [&reached](std::string_view point) { reached.emplace_back(point); });
    ResetHostsFile(StockHostsText(), U16(hosts));
    SetFaultPointHookForTesting(nullptr);
    EXPECT_EQ(std::count(reached.begin(), reached.end(), "temp-file-written"), 0);
    EXPECT_EQ(std::count(reached.begin(), reached.end(), "rewritten"), 1);
    WriteTextFile(u"1.2.3.4\tabc.test", U16(hosts), true);

    const std::string expected = ToUtf8(StockHostsText()) + "\n1.2.3.4\tabc.test\n";
    EXPECT_EQ(ReadBytes(hosts), expected);
    EXPECT_EQ(ReadBytes(outside), expected);
    EXPECT_EQ(ReadBytes(hosts + ".torvane-before-reset"), std::string(5000, 'o'));
    // The mount point, the file mounted on it and the copy that the reset kept.
    EXPECT_EQ(EntryCount(dir_.path()), 3u) << "a temporary file was left behind";
}

// Long enough that the new text and the old differ in every part of the file.
const std::string OldContent = "127.0.0.1 localhost\n" + std::string(20'000, 'o') + "\n";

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

}  // namespace
}  // namespace torvane
