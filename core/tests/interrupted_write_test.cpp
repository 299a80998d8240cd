// Resets stopped between their steps (the process is killed at a named point): the old
// content is never lost, and the next add or reset finishes the job and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "expected_line_break.h"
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
        std::filesystem::create_hard_link(hosts, dir.File("second-name"));
    }
    const std::size_t entries = EntryCount(dir.path());

    KillResetAt(hosts, NewText, point);
    if (next == NextStep::Add) {
        ASSERT_EQ(AddMapping(u"abc.test", u"1.2.3.4", U16(hosts)), MappingAddedMessage());
        // The killed reset never said it was done, so its text must not half survive.
        EXPECT_EQ(ReadBytes(hosts), OldContent + "1.2.3.4\tabc.test" + Eol);
    } else {
        ResetHostsFile(u"second reset", U16(hosts));
        EXPECT_EQ(ReadBytes(hosts), "second reset" + Eol);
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

// An add that takes its name off an earlier line is one replacement: killed at any step, it
// leaves the old file or the new one whole, never the name taken out without the new line.
class KilledAddTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledAddTest, LeavesTheOldFileOrTheNewOne) {
    const auto& [point, inPlace, next] = GetParam();
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const std::string filler = std::string(20'000, 'o') + "\n";
    const std::string old = "10.0.0.1 abc.test www.test\n" + filler;
    const std::string changed = "10.0.0.1 www.test\n" + filler + "10.0.0.2\tabc.test" + Eol;
    WriteBytes(hosts, old);
    if (inPlace) {
        std::filesystem::create_hard_link(hosts, dir.File("second-name"));
    }
    const std::size_t entries = EntryCount(dir.path());

    KillAddAt(hosts, u"abc.test", u"10.0.0.2", point);
    const std::string left = ReadBytes(hosts);
    EXPECT_TRUE(left == old || left == changed) << "a file half changed at " << point;
    ASSERT_EQ(AddMapping(u"next.test", u"1.2.3.4", U16(hosts)), MappingAddedMessage());
    const std::string after = ReadBytes(hosts);
    EXPECT_TRUE(after == old + "1.2.3.4\tnext.test" + Eol ||
                after == changed + "1.2.3.4\tnext.test" + Eol)
        << after.substr(0, 40);
    const bool temporaryMayWait = std::filesystem::exists(dir.File(".hosts.torvane-new"));
    EXPECT_EQ(EntryCount(dir.path()), entries + (temporaryMayWait ? 1 : 0))
        << "a recovery copy was left";
}

INSTANTIATE_TEST_SUITE_P(Points, KilledAddTest,
                         ::testing::Values(KillCase{"temp-file-written", false, NextStep::Add},
                                           KillCase{"recovery-copy-saved", true, NextStep::Add},
                                           KillCase{"overwritten", true, NextStep::Add},
                                           KillCase{"rewritten", true, NextStep::Add}));

// Temporary files of another user or another name are not ours to remove.
TEST(LeftoverTempFileTest, LeavesFilesThatAreNotItsOwn) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, OldContent);
    WriteBytes(dir.File(".hosts.torvane-notmine.bak"), "keep");
    WriteBytes(dir.File(".other.torvane-abcdef"), "keep");
    KillResetAt(hosts, NewText, "temp-file-written");
    ResetHostsFile(u"done", U16(hosts));
    EXPECT_EQ(EntryCount(dir.path()), 4u);  // with the copy that the reset kept
}

}  // namespace
}  // namespace torvane
