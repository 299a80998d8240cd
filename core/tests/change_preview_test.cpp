/*
 * Checks that the preview of a change to a hosts file foretells what the real change then says and
 * writes. The parameterized test previews an add or a remove, makes the same change to the same
 * file and compares the two results. The single tests take up a missing file, and reset and
 * restore, where a restore needs the copy that an earlier reset kept. Each test works in its own
 * TempFolder, so the order of calls matters only within a test. The last test runs both ways of
 * adding on a mapping that is already in effect.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "code_page.h"
#include "errors.h"
#include "expected_line_break.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

enum class Kind { Add, Remove };

struct PreviewCase {
    const char* name;
    std::string content;
    Kind kind;
    std::u16string domain;
    std::u16string address;  // for an add
};

// GoogleTest finds this overload through the namespace of PreviewCase, so it must stay beside the
// type. A failure then shows the case's name instead of a dump of the object's bytes.
void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangePreviewTest : public ::testing::TestWithParam<PreviewCase> {
  protected:
    // Must stay above hosts_, whose initializer calls File() on it: members are built in the order
    // of their declaration.
    TempFolder dir_;
    std::string hosts_ = dir_.File("hosts");
};

// CRLF and LF breaks are mixed, and dev.example.test stands on three lines, once partly in
// capitals and once before a comment's line, so a change to that name has to match without regard
// to case and keep the bytes around it.
const std::string Mixed =
    "# mine\r\n127.0.0.1\tlocalhost\r\n10.0.0.1\tdev.example.test www.test # web\r\n"
    "::1 localhost dev.example.test\n10.0.0.2 DEV.example.test\n";

// The dry run reads what the change will do: it says the change's message and its bytes, and
// writes nothing; the command line's add then writes exactly those bytes.
TEST_P(ChangePreviewTest, SaysWhatTheChangeDoes) {
    const PreviewCase& c = GetParam();
    WriteBytes(hosts_, c.content);
    const ChangePreview preview = c.kind == Kind::Add
                                      ? PreviewAddMapping(c.domain, c.address, U16(hosts_))
                                      : PreviewRemoveMapping(c.domain, U16(hosts_));
    // Stops the test if the preview wrote anything: the real change has to start from the same
    // bytes, or the comparisons below would prove nothing.
    ASSERT_EQ(ReadBytes(hosts_), c.content);
    const ChangeOutcome outcome =
        c.kind == Kind::Add
            ? AddIpv4OrIpv6Mapping(c.domain, c.address, U16(hosts_), AddMode::UnlessInEffect)
            : RemoveMapping(c.domain, U16(hosts_));
    const std::u16string& message = outcome.message;
    EXPECT_EQ(preview.message, message);
    EXPECT_EQ(preview.code, outcome.code);
    if (c.kind == Kind::Add) {
        EXPECT_EQ(
            preview.note,
            AddIpv4OrIpv6Mapping(c.domain, c.address, U16(hosts_), AddMode::UnlessInEffect).note);
    }
    if (message == MappingAddedMessage() || message == MappingRemovedMessage()) {
        EXPECT_EQ(preview.before, c.content);
        EXPECT_EQ(preview.after, ReadBytes(hosts_));
        // Without this, a change that reports success but alters nothing would pass the two checks
        // above.
        EXPECT_NE(preview.after, preview.before);
    } else {
        EXPECT_EQ(ReadBytes(hosts_), c.content);
        EXPECT_EQ(preview.after, preview.before);
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangePreviewTest,
    ::testing::Values(
        PreviewCase{"AddAppends", Mixed, Kind::Add, u"new.example.test", u"10.0.0.7"},
        PreviewCase{"AddTakesTheNameOffLines", Mixed, Kind::Add, u"dev.example.test", u"10.0.0.2"},
        PreviewCase{"AddInEffect", Mixed, Kind::Add, u"www.test", u"010.000.000.001"},
        PreviewCase{"AddAfterALastLineWithoutBreak", "127.0.0.1 localhost", Kind::Add,
                    u"new.example.test", u"10.0.0.7"},
        PreviewCase{"AddRefused", Mixed, Kind::Add, u"dev.example.test", u"10.0.0.256"},
        PreviewCase{"AddOfAnIpv6AddressTakesTheNameOffTheLoopbackLine", Mixed, Kind::Add,
                    u"dev.example.test", u"2001:DB8::1"},
        PreviewCase{"AddIpv6InEffect", "2001:db8::1 dev.example.test\n", Kind::Add,
                    u"dev.example.test", u"2001:db8:0::1"},
        PreviewCase{"AddWhereTheFirstLineMapsItHereAndALaterOneElsewhere",
                    "10.0.0.2 dev.example.test\n10.0.0.3 dev.example.test\n", Kind::Add,
                    u"dev.example.test", u"10.0.0.2"},
        PreviewCase{"AddToAnEmptyFile", "", Kind::Add, u"new.example.test", u"10.0.0.7"},
        PreviewCase{"Remove", Mixed, Kind::Remove, u"DEV.example.test", u""},
        PreviewCase{"RemoveOfANameThatNoLineHas", Mixed, Kind::Remove, u"none.test", u""},
        PreviewCase{"RemoveRefused", Mixed, Kind::Remove, u"a b", u""}),
    [](const auto& test) { return test.param.name; });

TEST(ChangePreviewFileTest, AnAddToAMissingFileWouldCreateIt) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const ChangePreview preview = PreviewAddMapping(u"abc.test", u"10.0.0.1", U16(hosts));
    EXPECT_EQ(preview.message, MappingAddedMessage());
    EXPECT_EQ(preview.before, "");
    EXPECT_EQ(preview.after, "10.0.0.1\tabc.test" + Eol);
    EXPECT_FALSE(std::filesystem::exists(hosts));
    // The file is still missing here, since the preview created none. An add can start from empty
    // text, but a remove needs a file to read.
    EXPECT_THROW(PreviewRemoveMapping(u"abc.test", U16(hosts)), ReadError);
}

TEST(ChangePreviewFileTest, ResetAndRestoreShowTheTextAndTheKeptCopy) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "10.0.0.1 abc.test\n");
    // No reset has run yet, so there is no kept copy to restore.
    EXPECT_THROW(PreviewRestore(U16(hosts)), Error);
    const ChangePreview reset = PreviewReset(u"# stock", U16(hosts));
    EXPECT_EQ(reset.before, "10.0.0.1 abc.test\n");
    EXPECT_EQ(reset.after, "# stock" + Eol);
    // The real reset puts the old bytes aside, and the restore preview below reads them from
    // there.
    ResetHostsFile(u"# stock", U16(hosts));
    EXPECT_EQ(ReadBytes(hosts), reset.after);
    const ChangePreview restore = PreviewRestore(U16(hosts));
    EXPECT_EQ(restore.before, "# stock" + Eol);
    EXPECT_EQ(restore.after, "10.0.0.1 abc.test\n");
    EXPECT_EQ(ReadBytes(hosts), "# stock" + Eol);
}

TEST(ChangePreviewFileTest, ARestoreOfAMissingFileWouldCreateIt) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "10.0.0.1 abc.test\n");
    ResetHostsFile(u"# stock", U16(hosts));
    // Only the hosts file goes; the copy that the reset kept stays, and the restore works from it
    // alone.
    std::filesystem::remove(hosts);
    const ChangePreview restore = PreviewRestore(U16(hosts));
    EXPECT_EQ(restore.before, "");
    EXPECT_EQ(restore.after, "10.0.0.1 abc.test\n");
    EXPECT_FALSE(std::filesystem::exists(hosts));
    RestoreHostsFile(U16(hosts));
    EXPECT_EQ(ReadBytes(hosts), restore.after);
}

// The window's add keeps appending; only the command line's leaves a mapping in effect alone.
TEST(AddModeTest, OnlyTheCommandLinesAddLeavesAMappingInEffect) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const std::string line = "10.0.0.1\tabc.test" + Eol;
    WriteBytes(hosts, line);
    EXPECT_EQ(
        AddIpv4OrIpv6Mapping(u"abc.test", u"10.0.0.1", U16(hosts), AddMode::UnlessInEffect).message,
        MappingInEffectMessage(u"abc.test", u"10.0.0.1"));
    EXPECT_EQ(ReadBytes(hosts), line);
    // The same mapping again, without UnlessInEffect, gives the same line twice.
    EXPECT_EQ(AddMapping(u"abc.test", u"10.0.0.1", U16(hosts)), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts), line + line);
}

}  // namespace
}  // namespace torvane
