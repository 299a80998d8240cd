// Sets planned on contents: what each verb writes, byte for byte, and that switching back and
// forth gives the same bytes.
#include "hosts_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code_page.h"
#include "hosts_file.h"
#include "hosts_history.h"
#include "hosts_lines.h"
#include "temp_folder.h"
#include "text_file_write.h"

namespace torvane {
namespace {

// The number of the line that starts at the offset.
std::size_t LineAt(std::string_view content, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(
                   content.begin(), content.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Lines that name nothing that the tests ask about, as many as a large file holds.
std::string Filler(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "10.1.0." + std::to_string(i % 250) + "\tfill-" + std::to_string(i) + ".test\r\n";
    }
    return text;
}

std::string Applied(const std::string& content, const SetChange& change) {
    return change.changed ? change.content : content;
}

// The content after each step, failing the test where a step was refused.
class SetSteps {
  public:
    explicit SetSteps(std::string content) : content_(std::move(content)) {}
    SetSteps& Add(const char* set, const char16_t* domain, const char16_t* address) {
        return Step(PlanSetAdd(content_, set, domain, address));
    }
    SetSteps& Switch(const char* set, SetSwitch to) {
        return Step(PlanSetSwitch(content_, set, to));
    }
    SetSteps& Disable(const char16_t* domain) { return Step(PlanDisable(content_, domain)); }
    SetSteps& Enable(const char16_t* domain) { return Step(PlanEnable(content_, domain)); }
    SetSteps& Delete(const char* set) { return Step(PlanSetDelete(content_, set)); }
    const std::string& content() const { return content_; }
    const SetChange& last() const { return last_; }

  private:
    SetSteps& Step(SetChange change) {
        EXPECT_TRUE(change.changed) << ToUtf8(change.message);
        // The places that the history records are exactly the change, each at its line.
        EXPECT_EQ(ApplyHunks(content_, change.hunks), change.content);
        for (const TextHunk& hunk : change.hunks) {
            EXPECT_EQ(content_.substr(hunk.offset, hunk.removed.size()), hunk.removed);
            EXPECT_EQ(hunk.line, LineAt(content_, hunk.offset));
        }
        content_ = Applied(content_, change);
        last_ = std::move(change);
        return *this;
    }
    std::string content_;
    SetChange last_;
};

const std::string Local = "127.0.0.1\tlocalhost\n";
// The line break of the lines that this program writes.
const std::string Eol = TextFileLine(u"");

TEST(HostsSetsTest, AddMakesASetThatIsOffAndOnTakesItsNamesFromOtherLines) {
    SetSteps steps(Local + "10.0.0.1 www.test api.test # web\n");
    steps.Add("staging", u"www.test", u"10.0.0.5");
    EXPECT_EQ(steps.content(), Local + "10.0.0.1 www.test api.test # web\n" +
                                   "#[torvane-set staging off]" + Eol + "#[off]10.0.0.5\twww.test" +
                                   Eol + "#[torvane-set-end staging]" + Eol);
    EXPECT_EQ(steps.last().code, OutcomeCode::SetAdded);
    const std::string off = steps.content();
    steps.Switch("staging", SetSwitch::On);
    EXPECT_EQ(steps.content(), Local +
                                   "#[torvane-taken staging]10.0.0.1 www.test api.test # web\n"
                                   "10.0.0.1 api.test # web #[torvane-rest]\n" +
                                   "#[torvane-set staging on]" + Eol + "10.0.0.5\twww.test" + Eol +
                                   "#[torvane-set-end staging]" + Eol);
    EXPECT_EQ(MappingList(steps.content()),
              "127.0.0.1\tlocalhost\n10.0.0.1\tapi.test\n10.0.0.5\twww.test\n");
    steps.Switch("staging", SetSwitch::Off);
    EXPECT_EQ(steps.content(), off);
}

// On and off, and on, use another and use it again, give the file back byte for byte: CR LF,
// tabs, comments and blank lines inside and outside the sets, a missing final break.
TEST(HostsSetsTest, SwitchingBackAndForthKeepsEveryByte) {
    const std::vector<std::string> files = {
        "# Hosts\r\n127.0.0.1\tlocalhost\r\n\r\n10.0.0.1\twww.test  # old\r\n"
        "#[torvane-set staging off]\r\n#[off]# staging\r\n#[off]\r\n#[off]10.0.0.5\twww.test\r\n"
        "#[off]10.0.0.6 api.test cdn.test\r\n#[torvane-set-end staging]\r\n"
        "#[torvane-set dev off]\r\n#[off]192.168.1.9 www.test api.test\r\n"
        "#[torvane-set-end dev]\r\n10.0.0.2 cdn.test mail.test",
        "10.0.0.1 www.test\n#[torvane-set staging off]\n#[off]10.0.0.5 www.test\n"
        "#[torvane-set-end staging]\n#[torvane-set dev off]\n#[off]::1 www.test\n"
        "#[off]10.0.0.7 www.test\n#[torvane-set-end dev]",
    };
    for (const std::string& file : files) {
        SetSteps steps(file);
        steps.Switch("staging", SetSwitch::On).Switch("staging", SetSwitch::Off);
        EXPECT_EQ(steps.content(), file);
        steps.Switch("staging", SetSwitch::On);
        const std::string stagingOn = steps.content();
        steps.Switch("dev", SetSwitch::Use);
        EXPECT_EQ(PlanSetSwitch(steps.content(), "staging", SetSwitch::Off).code,
                  OutcomeCode::InEffect);
        steps.Switch("staging", SetSwitch::Use);
        EXPECT_EQ(steps.content(), stagingOn);
        steps.Switch("staging", SetSwitch::Off);
        EXPECT_EQ(steps.content(), file);
    }
}

// Where two sets that are on map one name, the one switched on last answers, the command says
// so, and switching it off gives the name back to the other.
TEST(HostsSetsTest, TheSetSwitchedOnLastWins) {
    SetSteps steps(Local);
    steps.Add("a", u"www.test", u"10.0.0.1").Add("b", u"www.test", u"10.0.0.2");
    steps.Switch("a", SetSwitch::On);
    const std::string aOn = steps.content();
    steps.Switch("b", SetSwitch::On);
    EXPECT_NE(steps.last().note.find(u"www.test"), std::u16string::npos);
    EXPECT_EQ(MappingList(steps.content()), Local + "10.0.0.2\twww.test\n");
    steps.Switch("b", SetSwitch::Off);
    EXPECT_EQ(steps.content(), aOn);
    steps.Switch("b", SetSwitch::On).Switch("a", SetSwitch::Off).Switch("b", SetSwitch::Off);
    steps.Switch("a", SetSwitch::On);
    EXPECT_EQ(steps.content(), aOn);
}

// A set switched off gives back the lines it took; a set that is still on takes its names from
// them again, so that it goes on answering.
TEST(HostsSetsTest, ASetThatStaysOnKeepsAnsweringWhenAnotherGoesOff) {
    SetSteps steps(Local + "10.0.0.9 www.test\n");
    steps.Add("a", u"www.test", u"10.0.0.1").Add("b", u"www.test", u"10.0.0.2");
    steps.Switch("a", SetSwitch::On).Switch("b", SetSwitch::On);
    steps.Switch("a", SetSwitch::Off);
    EXPECT_EQ(MappingList(steps.content()), Local + "10.0.0.2\twww.test\n");
    steps.Switch("b", SetSwitch::Off);
    EXPECT_EQ(MappingList(steps.content()), Local + "10.0.0.9\twww.test\n");
    steps.Switch("a", SetSwitch::On).Switch("b", SetSwitch::Use);
    EXPECT_EQ(MappingList(steps.content()), Local + "10.0.0.2\twww.test\n");
}

// A set switched on again answers for its names, also where another set took its lines while
// it was off; a name turned off stays off when a set gives back a line that names it.
TEST(HostsSetsTest, SwitchingOnAgainWinsAndDisabledNamesStayOff) {
    const std::string file =
        "10.0.0.1 www.test\n#[torvane-set a off]\n#[off]10.0.0.2 www.test\n"
        "#[torvane-set-end a]\n#[torvane-set b off]\n#[off]10.0.0.3 www.test\n"
        "#[torvane-set-end b]\n";
    SetSteps steps(file);
    steps.Switch("a", SetSwitch::On).Switch("b", SetSwitch::On).Switch("a", SetSwitch::Off);
    EXPECT_EQ(MappingList(steps.content()), "10.0.0.3\twww.test\n");
    steps.Switch("a", SetSwitch::On);
    EXPECT_EQ(MappingList(steps.content()), "10.0.0.2\twww.test\n");
    steps.Switch("a", SetSwitch::Off).Switch("b", SetSwitch::Off);
    EXPECT_EQ(steps.content(), file);

    SetSteps off(
        "10.0.0.1 www.test api.test\n#[torvane-set s off]\n#[off]10.0.0.5 www.test\n"
        "#[torvane-set-end s]\n");
    const std::string before = off.content();
    off.Switch("s", SetSwitch::On).Disable(u"www.test").Switch("s", SetSwitch::Off);
    EXPECT_EQ(MappingList(off.content()), "10.0.0.1\tapi.test\n");
    off.Enable(u"www.test");
    EXPECT_EQ(off.content(), before);
}

// An add or a remove made while a set is on keeps its meaning when the set goes off: the lines
// that the set gives back no longer bring back what the add or the remove took away.
TEST(HostsSetsTest, AnAddOrARemoveWhileASetIsOnOutlastsIt) {
    testsupport::TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const std::u16string path = testsupport::U16(hosts);
    const std::string start =
        "10.0.0.1 www.test api.test\n#[torvane-set s off]\n"
        "#[off]10.0.0.5 www.test\n#[torvane-set-end s]\n";
    const auto on = [&] { return ChangeSets({SetVerb::On, "s", {}, {}, {}}, path).code; };
    const auto off = [&] { return ChangeSets({SetVerb::Off, "s", {}, {}, {}}, path).code; };

    testsupport::WriteBytes(hosts, start);
    ASSERT_EQ(on(), OutcomeCode::SwitchedOn);
    EXPECT_EQ(AddIpv4OrIpv6Mapping(u"www.test", u"10.0.0.9", path, AddMode::UnlessInEffect).code,
              OutcomeCode::Added);
    ASSERT_EQ(off(), OutcomeCode::SwitchedOff);
    EXPECT_EQ(MappingList(testsupport::ReadBytes(hosts)),
              "10.0.0.1\tapi.test\n10.0.0.9\twww.test\n");

    testsupport::WriteBytes(hosts, start);
    ASSERT_EQ(on(), OutcomeCode::SwitchedOn);
    EXPECT_EQ(RemoveMapping(u"www.test", path).code, OutcomeCode::Removed);
    ASSERT_EQ(off(), OutcomeCode::SwitchedOff);
    EXPECT_EQ(MappingList(testsupport::ReadBytes(hosts)), "10.0.0.1\tapi.test\n");
}

// Among thousands of lines that name none of its names, a set takes its names from every line
// that maps one, however it is written, and from no other; a refusal names the file's line.
TEST(HostsSetsTest, InALargeFileASetFindsEveryLineThatNamesItsNames) {
    const std::string file =
        Filler(1000) + "10.0.0.1 www.test\n" + Filler(1000) +
        "10.0.0.2\tapi.test\vWWW.Test # web\r\n" + Filler(1000) +
        "# www.test\n10.0.0.3 www.test.example xwww.test\n" + Filler(1000) +
        "#[torvane-set s off]\n#[off]10.0.0.5 www.test\n#[torvane-set-end s]\n";
    const std::vector<SetBlock> sets = SetsOf(file);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].beginLine, 4005u);
    EXPECT_EQ(sets[0].begin, file.find("#[torvane-set s off]"));
    EXPECT_EQ(sets[0].end, file.size());
    EXPECT_EQ(sets[0].mappings, 1u);
    SetSteps steps(file);
    steps.Switch("s", SetSwitch::On);
    const std::string on = steps.content();
    EXPECT_TRUE(on.starts_with(Filler(1000) + "#[torvane-taken s]10.0.0.1 www.test\n" +
                               Filler(1000) +
                               "#[torvane-taken s]10.0.0.2\tapi.test\vWWW.Test # web\r\n"));
    EXPECT_TRUE(on.ends_with("\r\n" + Filler(1000) +
                             "# www.test\n10.0.0.3 www.test.example xwww.test\n" + Filler(1000) +
                             "#[torvane-set s on]\n10.0.0.5 www.test\n#[torvane-set-end s]\n"));
    for (const Mapping& mapping : Mappings(on)) {
        for (const std::string_view name : mapping.names) {
            EXPECT_TRUE(!SameHostName(name, "www.test") || mapping.address == "10.0.0.5")
                << mapping.line;
        }
    }
    steps.Switch("s", SetSwitch::Off);
    EXPECT_EQ(steps.content(), file);
    // The line of the names left, changed by hand, is no longer as the set left it.
    std::string edited = on;
    const std::size_t rest = edited.find(" #[torvane-rest]");
    ASSERT_NE(rest, std::string::npos);
    edited.insert(rest, " new.test");
    const SetChange refused = PlanSetSwitch(edited, "s", SetSwitch::Off);
    EXPECT_EQ(refused.code, OutcomeCode::SetConflict);
    EXPECT_NE(refused.message.find(FromUtf8(std::to_string(LineAt(edited, rest)))),
              std::u16string::npos)
        << ToUtf8(refused.message);
}

TEST(HostsSetsTest, DisableKeepsTheLinesAndEnableBringsThemBack) {
    const std::string file = "10.0.0.1\twww.test api.test\r\n10.0.0.2 www.test\r\n::1 www.test";
    SetSteps steps(file);
    steps.Disable(u"www.test");
    EXPECT_EQ(MappingList(steps.content()), "10.0.0.1\tapi.test\n");
    steps.Disable(u"api.test");
    EXPECT_EQ(MappingList(steps.content()), "");
    steps.Enable(u"www.test");
    EXPECT_EQ(MappingList(steps.content()),
              "10.0.0.1\twww.test\n10.0.0.2\twww.test\n::1\twww.test\n");
    steps.Enable(u"api.test");
    EXPECT_EQ(steps.content(), file);
    EXPECT_EQ(PlanEnable(file, u"www.test").code, OutcomeCode::NotPresent);
}

TEST(HostsSetsTest, EachVerbTwiceChangesNothingTheSecondTime) {
    SetSteps steps(Local);
    steps.Add("a", u"www.test", u"10.0.0.1");
    EXPECT_EQ(PlanSetAdd(steps.content(), "a", u"www.test", u"10.0.0.1").code,
              OutcomeCode::InEffect);
    EXPECT_EQ(PlanSetSwitch(steps.content(), "a", SetSwitch::Off).code, OutcomeCode::InEffect);
    steps.Switch("a", SetSwitch::On);
    EXPECT_EQ(PlanSetSwitch(steps.content(), "a", SetSwitch::On).code, OutcomeCode::InEffect);
    EXPECT_EQ(PlanSetSwitch(steps.content(), "a", SetSwitch::Use).code, OutcomeCode::InEffect);
    EXPECT_EQ(PlanSetRemove(steps.content(), "a", u"api.test").code, OutcomeCode::NotPresent);
    steps.Delete("a");
    EXPECT_EQ(steps.content(), Local);
    EXPECT_EQ(PlanSetDelete(steps.content(), "a").code, OutcomeCode::NotPresent);
}

struct BrokenCase {
    const char* name;
    std::string content;
    std::size_t line;
};

class BrokenSetsTest : public ::testing::TestWithParam<BrokenCase> {};

// Markers broken by hand make every set verb refuse, naming the line, and change nothing.
TEST_P(BrokenSetsTest, EverySetVerbRefuses) {
    const std::string& content = GetParam().content;
    EXPECT_EQ(ReadSets(content).brokenLine, GetParam().line);
    for (const SetChange& change :
         {PlanSetAdd(content, "a", u"www.test", u"10.0.0.1"),
          PlanSetSwitch(content, "a", SetSwitch::On), PlanSetRemove(content, "a", u"www.test"),
          PlanSetDelete(content, "a"), PlanSetLoad(content, "a", "10.0.0.1 www.test\n")}) {
        EXPECT_EQ(change.code, OutcomeCode::BrokenSets);
        EXPECT_FALSE(change.changed);
        EXPECT_NE(change.message.find(FromUtf8(std::to_string(GetParam().line))),
                  std::u16string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSetsTest,
    ::testing::Values(
        BrokenCase{"StartWithoutEnd", Local + "#[torvane-set a on]\n10.0.0.1 x.test\n", 2},
        BrokenCase{"EndWithoutStart", Local + "#[torvane-set-end a]\n", 2},
        BrokenCase{"StartedTwice",
                   "#[torvane-set a on]\n#[torvane-set-end a]\n#[torvane-set a off]\n"
                   "#[torvane-set-end a]\n",
                   3},
        BrokenCase{"Nested",
                   "#[torvane-set a on]\n#[torvane-set b on]\n#[torvane-set-end b]\n"
                   "#[torvane-set-end a]\n",
                   2},
        BrokenCase{"MarkerInsideALine", Local + "10.0.0.1 x.test #[torvane-set a on]\n", 2},
        BrokenCase{"UnknownState", "#[torvane-set a maybe]\n#[torvane-set-end a]\n", 1},
        BrokenCase{"EndWithoutStartAfterManyLines",
                   Filler(3000) + "#[torvane-set a off]\n#[torvane-set-end a]\n" + Filler(3000) +
                       "#[torvane-set-end b]\n",
                   6003}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HostsSetsTest, RefusesANameThatIsNone) {
    for (const char* name : {"", "a b", "a\nb", "a#b", "a]b", "ä"}) {
        EXPECT_EQ(PlanSetAdd(Local, name, u"www.test", u"10.0.0.1").code,
                  OutcomeCode::RefusedSetName)
            << name;
    }
    EXPECT_TRUE(IsSetName("Staging-2.eu_west"));
}

TEST(HostsSetsTest, LoadReplacesTheSetsLinesOrRefusesNamingTheLine) {
    SetSteps steps(Local);
    steps.Add("a", u"old.test", u"10.0.0.1");
    const SetChange loaded =
        PlanSetLoad(steps.content(), "a", "# staging\n10.0.0.5 www.test api.test\n::1 cdn.test");
    EXPECT_EQ(loaded.code, OutcomeCode::SetLoaded);
    EXPECT_EQ(loaded.content, Local + "#[torvane-set a off]" + Eol + "#[off]# staging" + Eol +
                                  "#[off]10.0.0.5 www.test api.test" + Eol + "#[off]::1 cdn.test" +
                                  Eol + "#[torvane-set-end a]" + Eol);
    // Addresses as the add writes them, so that the resolver takes the lines.
    EXPECT_EQ(
        PlanSetLoad(steps.content(), "a", "010.000.000.005 www.test\n2001:0DB8::0001 ipv6.test\n")
            .content,
        Local + "#[torvane-set a off]" + Eol + "#[off]10.0.0.5 www.test" + Eol +
            "#[off]2001:db8::1 ipv6.test" + Eol + "#[torvane-set-end a]" + Eol);
    const SetChange refused =
        PlanSetLoad(steps.content(), "a", "10.0.0.5 www.test\n10.0.0.300 api.test\n");
    EXPECT_EQ(refused.code, OutcomeCode::RefusedLine);
    EXPECT_NE(refused.message.find(u"2"), std::u16string::npos) << ToUtf8(refused.message);
    EXPECT_FALSE(refused.changed);
}

}  // namespace
}  // namespace torvane
