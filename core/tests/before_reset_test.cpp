// What a reset keeps of the file it replaces, hosts.torvane-before-reset, and how a restore
// puts it back. The POSIX owner, mode, link and mount cases are in before_reset_posix_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "code_page.h"
#include "errors.h"
#include "expected_line_break.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace std::string_literals;
using namespace testsupport;

// Line ends of both kinds, a NUL, bytes that are no text in any code page, no final break.
const std::string Before = "# mine\r\n10.0.0.1\tabc.test\n\n\0\xFF\xE4\xB8\xAD 10.0.0.2 x.test"s;

class BeforeResetTest : public ::testing::Test {
  protected:
    BeforeResetTest() { WriteBytes(hosts_, Before); }

    void Reset(std::u16string_view text = u"stock") { ResetHostsFile(text, U16(hosts_)); }
    void Restore() { RestoreHostsFile(U16(hosts_)); }

    // A restore that says it found nothing kept.
    void ExpectNothingKept() {
        try {
            Restore();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(e.Message().find(U16(kept_)), std::u16string::npos) << e.what();
            EXPECT_NE(e.Message().find(u"没有任何改动"), std::u16string::npos) << e.what();
        }
    }

    TempFolder dir_;
    std::string hosts_ = dir_.File("hosts");
    std::string kept_ = dir_.File("hosts.torvane-before-reset");
};

TEST_F(BeforeResetTest, ResetKeepsTheFileItReplacesByteForByte) {
    Reset();
    EXPECT_EQ(ReadBytes(hosts_), "stock" + Eol);
    EXPECT_EQ(ReadBytes(kept_), Before);
    EXPECT_EQ(EntryCount(dir_.path()), 2u) << "a temporary file was left behind";
}

TEST_F(BeforeResetTest, RestorePutsTheBytesBackAndLeavesTheCopy) {
    Reset();
    ASSERT_EQ(AddMapping(u"later.test", u"10.0.0.3", U16(hosts_)), MappingAddedMessage());
    Restore();
    EXPECT_EQ(ReadBytes(hosts_), Before);
    EXPECT_EQ(ReadBytes(kept_), Before);
    EXPECT_EQ(EntryCount(dir_.path()), 2u) << "a temporary file was left behind";
    Restore();  // the last reset is undone again, to the same bytes
    EXPECT_EQ(ReadBytes(hosts_), Before);
}

// One generation: a second reset keeps what the first one wrote and what was added since.
TEST_F(BeforeResetTest, TheNextResetReplacesTheCopy) {
    Reset(u"first");
    ASSERT_EQ(AddMapping(u"later.test", u"10.0.0.3", U16(hosts_)), MappingAddedMessage());
    Reset(u"second");
    EXPECT_EQ(ReadBytes(kept_), "first" + Eol + "10.0.0.3\tlater.test" + Eol);
    Restore();
    EXPECT_EQ(ReadBytes(hosts_), "first" + Eol + "10.0.0.3\tlater.test" + Eol);
    EXPECT_EQ(EntryCount(dir_.path()), 2u) << "the older copy was left behind";
}

TEST_F(BeforeResetTest, RestoreWithNothingKeptSaysSoAndChangesNothing) {
    ExpectNothingKept();
    EXPECT_EQ(ReadBytes(hosts_), Before);
    EXPECT_EQ(EntryCount(dir_.path()), 1u);
}

// A reset where no file was replaced nothing: it keeps no copy, and one that an earlier reset
// kept goes, so that a restore does not put back a file older than the last reset.
TEST_F(BeforeResetTest, ResetOfAMissingFileKeepsNothing) {
    Reset(u"first");
    std::filesystem::remove(hosts_);
    ASSERT_TRUE(std::filesystem::exists(kept_));
    Reset();
    EXPECT_EQ(ReadBytes(hosts_), "stock" + Eol);
    EXPECT_FALSE(std::filesystem::exists(kept_));
    ExpectNothingKept();
    EXPECT_EQ(ReadBytes(hosts_), "stock" + Eol);
    EXPECT_EQ(EntryCount(dir_.path()), 1u);
    // An empty file that was there is kept as it was: empty.
    WriteBytes(hosts_, "");
    Reset();
    EXPECT_EQ(ReadBytes(kept_), "");
}

// What this program keeps is a file with one name; anything else at the copy's name is not
// taken for the old content.
TEST_F(BeforeResetTest, RestoreRefusesACopyThatTheProgramDidNotMake) {
    const std::string other = dir_.File("other");
    WriteBytes(other, "someone else's\n");
    std::filesystem::create_hard_link(other, kept_);
    EXPECT_THROW(Restore(), WriteError);
    EXPECT_EQ(ReadBytes(hosts_), Before);

    std::filesystem::remove(kept_);
    std::filesystem::create_directory(kept_);
    EXPECT_THROW(Restore(), WriteError);
    EXPECT_EQ(ReadBytes(hosts_), Before);
}

}  // namespace
}  // namespace torvane
