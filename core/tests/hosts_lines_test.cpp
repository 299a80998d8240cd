#include "hosts_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {
namespace {

using namespace std::string_literals;

TEST(SameHostNameTest, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(SameHostName("Abc.TEST", "abc.test"));
    EXPECT_TRUE(SameHostName("a-1_z.test", "A-1_Z.TEST"));
    EXPECT_FALSE(SameHostName("abc.test", "abc.test."));
    EXPECT_FALSE(SameHostName("abc.test", "abd.test"));
    // '@' and '`' sit next to the letters; '[' and '{' are 0x20 apart like a letter's cases.
    EXPECT_FALSE(SameHostName("a[.test", "a{.test"));
    EXPECT_FALSE(SameHostName("@", "`"));
    // UTF-8 bytes of "É" and "é" are not folded.
    EXPECT_FALSE(SameHostName("\xC3\x89.test", "\xC3\xA9.test"));
    EXPECT_TRUE(SameHostName("\xC3\xA9.TEST", "\xC3\xA9.test"));
}

struct ListCase {
    const char* name;
    std::string content;
    std::string list;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class MappingListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(MappingListTest, ListsTheMappingLines) {
    EXPECT_EQ(MappingList(GetParam().content), GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappingListTest,
    ::testing::Values(
        ListCase{"Empty", "", ""},
        ListCase{"CommentsAndBlankLines", "# a comment\r\n\r\n   \n\t# indented\n#\n", ""},
        ListCase{"OneLineLf", "127.0.0.1\tlocalhost\n", "127.0.0.1\tlocalhost\n"},
        ListCase{"CrLfAndSpaces", "127.0.0.1       localhost\r\n", "127.0.0.1\tlocalhost\n"},
        ListCase{"LastLineWithoutEnding", "10.0.0.1 a.test", "10.0.0.1\ta.test\n"},
        ListCase{"SeveralNamesMixedSeparators", "  ::1 \t ip6-localhost\t\tip6-loopback  \n",
                 "::1\tip6-localhost ip6-loopback\n"},
        ListCase{"TrailingComment", "10.0.0.1 a.test b.test # web servers\n",
                 "10.0.0.1\ta.test b.test\n"},
        ListCase{"CommentRightAfterAName", "10.0.0.1 a.test#b.test\n", "10.0.0.1\ta.test\n"},
        ListCase{"AddressWithoutName", "10.0.0.1\n10.0.0.2 # only a comment\n", ""},
        ListCase{"FileOrder",
                 "# stock\r\n127.0.0.1 localhost\r\n\r\n10.0.0.2\tb.test\r\n10.0.0.1\ta.test\r\n",
                 "127.0.0.1\tlocalhost\n10.0.0.2\tb.test\n10.0.0.1\ta.test\n"},
        ListCase{"CaseAndBytesKept", "10.0.0.1 ABC.Test \xE4\xB8\xAD.test\n",
                 "10.0.0.1\tABC.Test \xE4\xB8\xAD.test\n"},
        ListCase{"BlanksOfTheCLocale", "192.0.2.65 a.test b.test\r\r\n10.0.0.1\va.test\fc.test\n",
                 "192.0.2.65\ta.test b.test\n10.0.0.1\ta.test c.test\n"},
        // The resolver skips a line whose first field is no address it takes.
        ListCase{"LinesTheResolverSkips",
                 "fe80::1%lo0 localhost\nwww.typo.test 192.0.2.63\n010.0.0.1 octal.test\n"
                 "1.2.3 short.test\n256.0.0.1 big.test\n::ffff:192.0.2.1 mapped.test\n",
                 "::ffff:192.0.2.1\tmapped.test\n"}),
    [](const auto& test) { return test.param.name; });

struct RemoveCase {
    const char* name;
    std::string content;
    std::string domain;
    std::string expected;
    std::size_t linesChanged;
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
    *os << c.name;
}

class RemoveHostNameTest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveHostNameTest, TakesOutOnlyTheName) {
    const NameRemoval removal = RemoveHostName(GetParam().content, GetParam().domain);
    EXPECT_EQ(removal.content, GetParam().expected);
    EXPECT_EQ(removal.linesChanged, GetParam().linesChanged);
}

const std::string Stock =
    "# Hosts file\r\n#\r\n#      192.0.2.10      abc.test        # web server\r\n\r\n"
    "127.0.0.1       localhost\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveHostNameTest,
    ::testing::Values(
        RemoveCase{"OnlyNameGoesWithItsCrLf", Stock + "10.0.0.1\tabc.test\r\n", "abc.test", Stock,
                   1},
        RemoveCase{"OnlyNameGoesWithItsLf", "127.0.0.1 localhost\n10.0.0.1\tabc.test\n# end\n",
                   "abc.test", "127.0.0.1 localhost\n# end\n", 1},
        RemoveCase{"LastLineWithoutEnding", "127.0.0.1 localhost\n10.0.0.1\tabc.test", "abc.test",
                   "127.0.0.1 localhost\n", 1},
        RemoveCase{"MixedEndingsKept", "a.b 1.test\r\n10.0.0.1 abc.test\nc.d 2.test\n\r\n",
                   "abc.test", "a.b 1.test\r\nc.d 2.test\n\r\n", 1},
        RemoveCase{"OtherCase", "10.0.0.1\tABC.Test\r\n10.0.0.2\tabc.test\r\n", "aBc.TeSt", "", 2},
        RemoveCase{"EveryLineThatNamesIt",
                   "10.0.0.1 abc.test\r\n10.0.0.2 keep.test\r\n10.0.0.3 abc.test\r\n", "abc.test",
                   "10.0.0.2 keep.test\r\n", 2},
        RemoveCase{"FirstOfSeveralNames", "10.0.0.1\tabc.test  www.test\tmail.test\r\n", "abc.test",
                   "10.0.0.1\twww.test\tmail.test\r\n", 1},
        RemoveCase{"MiddleOfSeveralNames", "10.0.0.1\twww.test abc.test\tmail.test\r\n", "abc.test",
                   "10.0.0.1\twww.test mail.test\r\n", 1},
        RemoveCase{"LastOfSeveralNamesCommentStays", "10.0.0.1\twww.test abc.test   # web\r\n",
                   "abc.test", "10.0.0.1\twww.test   # web\r\n", 1},
        RemoveCase{"CommentRightAfterTheName", "10.0.0.1 www.test abc.test#web\n", "abc.test",
                   "10.0.0.1 www.test#web\n", 1},
        RemoveCase{"NameTwiceOnALineWithOthers", "10.0.0.1 abc.test www.test ABC.TEST\n",
                   "abc.test", "10.0.0.1 www.test\n", 1},
        RemoveCase{"OnlyItTwiceAndACommentGoesWhole", "10.0.0.1 abc.test ABC.test # x\r\nz\r\n",
                   "abc.test", "z\r\n", 1},
        RemoveCase{"LeadingWhitespaceKept", "  10.0.0.1 abc.test www.test\n", "abc.test",
                   "  10.0.0.1 www.test\n", 1},
        RemoveCase{"LinesWithoutAnAddressStay",
                   "abc.test abc.test\nabc.test www.test\nfe80::1%lo0 abc.test\n"
                   "010.0.0.1 abc.test\n1.2.3 abc.test\n",
                   "abc.test",
                   "abc.test abc.test\nabc.test www.test\nfe80::1%lo0 abc.test\n"
                   "010.0.0.1 abc.test\n1.2.3 abc.test\n",
                   0},
        RemoveCase{"Ipv6Line", "::1 localhost abc.test\n2001:db8::7 abc.test\n", "abc.test",
                   "::1 localhost\n", 2},
        // CR, vertical tab and form feed are blanks to the resolver, like space and tab.
        RemoveCase{"CrBeforeCrLfIsABlank", "192.0.2.65 a.test b.test\r\r\n", "b.test",
                   "192.0.2.65 a.test\r\r\n", 1},
        RemoveCase{"VerticalTabAndFormFeedAreBlanks", "192.0.2.65\va.test\fb.test\v\n", "a.test",
                   "192.0.2.65\vb.test\v\n", 1},
        RemoveCase{"CommentedOutEntryStays", "# 10.0.0.1 abc.test\n#10.0.0.1 abc.test\n",
                   "abc.test", "# 10.0.0.1 abc.test\n#10.0.0.1 abc.test\n", 0},
        RemoveCase{"NameInsideACommentStays", "10.0.0.1 www.test # abc.test\n", "abc.test",
                   "10.0.0.1 www.test # abc.test\n", 0},
        RemoveCase{"LongerAndShorterNamesStay", "10.0.0.1 abc.test.x xabc.test abc.tes\n",
                   "abc.test", "10.0.0.1 abc.test.x xabc.test abc.tes\n", 0},
        RemoveCase{"NoLineNamesIt", Stock, "abc.test", Stock, 0},
        RemoveCase{"EmptyFile", "", "abc.test", "", 0},
        RemoveCase{"OtherBytesKept", "\t\r\n10.0.0.1 abc.test \xE4\xB8\xAD.test\r\n\0x\n"s,
                   "abc.test", "\t\r\n10.0.0.1 \xE4\xB8\xAD.test\r\n\0x\n"s, 1}),
    [](const auto& test) { return test.param.name; });

struct TakeCase {
    const char* name;
    std::string content;
    std::string expected;  // empty when no line has to change
    std::vector<std::string> otherFamily = {};
    std::string_view added = "10.0.0.2";
};

void PrintTo(const TakeCase& c, std::ostream* os) {
    *os << c.name;
}

class TakeNameTest : public ::testing::TestWithParam<TakeCase> {};

// dev.example.test about to be added: only the lines that would answer a question of the new
// address with another one give it up; the lines that keep it for the other family are named.
TEST_P(TakeNameTest, TakesTheNameOffLinesThatWouldAnswerElsewhere) {
    const auto& [caseName, content, expected, otherFamily, added] = GetParam();
    const ResolverAnswers answers = ResolverAnswersOf(added).value();
    EarlierLines found;
    LookAtEarlierLines(content, "dev.example.test", answers, found);
    EXPECT_EQ(found.mustChange, !expected.empty());
    EXPECT_EQ(found.otherFamily, otherFamily);
    if (!expected.empty()) {
        EXPECT_EQ(TakeNameFromLinesElsewhere(content, "dev.example.test", answers).content,
                  expected);
    }
}

const std::string Machine = "127.0.0.1\tlocalhost\n127.0.1.1\tbox\n::1\tip6-localhost\n";

INSTANTIATE_TEST_SUITE_P(
    Ipv4Add, TakeNameTest,
    ::testing::Values(
        TakeCase{"NoLineNamesIt", Machine + "10.0.0.1 other.example.test\n", ""},
        TakeCase{"EmptyFile", "", ""},
        TakeCase{"SameAddressStays", Machine + "10.0.0.2\tdev.example.test\n", ""},
        TakeCase{"OnlyNameLineGoes", Machine + "10.0.0.1\tdev.example.test\n# end\n",
                 Machine + "# end\n"},
        TakeCase{"AmongOtherNamesCommentStays",
                 "10.0.0.1 www.test dev.example.test mail.test # web\n",
                 "10.0.0.1 www.test mail.test # web\n"},
        TakeCase{"OtherCase", "# top\n10.0.0.1\tDEV.Example.TEST\n", "# top\n"},
        TakeCase{"CrLfLine", "# x\r\n10.0.0.1\tdev.example.test\r\n127.0.0.1 localhost\r\n",
                 "# x\r\n127.0.0.1 localhost\r\n"},
        TakeCase{"TheMachinesOwnLine", "127.0.1.1\tdev.example.test\tdev\n", "127.0.1.1\tdev\n"},
        TakeCase{"EveryOtherAddressButThisOne",
                 "10.0.0.1 dev.example.test\n10.0.0.2 dev.example.test\n10.0.0.3 x.test "
                 "dev.example.test\n",
                 "10.0.0.2 dev.example.test\n10.0.0.3 x.test\n"},
        // glibc answers a question about IPv4 from these two as 127.0.0.1 and 192.0.2.7.
        TakeCase{"LoopbackIpv6LineGoes", "::1 localhost dev.example.test\r\n", "::1 localhost\r\n"},
        TakeCase{"Ipv4MappedLineGoes", "::ffff:192.0.2.7\tdev.example.test\n# end", "# end"},
        TakeCase{"Ipv4MappedLineOfThisAddressStays",
                 "::FFFF:10.0.0.2 dev.example.test\n",
                 "",
                 {"::FFFF:10.0.0.2"}},
        TakeCase{"OtherIpv6LinesStayAndAreNamed",
                 "fe80::5 dev.example.test\n2001:db8::9 dev.example.test\n"
                 "2001:db8::9 www.test DEV.example.test\n",
                 "",
                 {"fe80::5", "2001:db8::9"}},
        TakeCase{"Ipv6LineNamedAlsoWhenAnotherLineGoes",
                 "fe80::5 dev.example.test\n::1 dev.example.test\n10.0.0.2 dev.example.test\n",
                 "fe80::5 dev.example.test\n10.0.0.2 dev.example.test\n",
                 {"fe80::5"}},
        TakeCase{"CommentsAndSkippedLinesStay",
                 "# 10.0.0.1 dev.example.test\n10.0.0.1 a.test # dev.example.test\n"
                 "010.0.0.1 dev.example.test\nfe80::1%lo0 dev.example.test\n",
                 ""},
        TakeCase{"LongerNamesStay", "10.0.0.1 xdev.example.test dev.example.test.x\n", ""},
        TakeCase{"LastLineWithoutEnding", "127.0.0.1 localhost\n10.0.0.1 dev.example.test",
                 "127.0.0.1 localhost\n"},
        // The name occurs first where nothing changes, then on a line that must change.
        TakeCase{"FirstOccurrenceStays",
                 "# dev.example.test\n10.0.0.2 dev.example.test\n10.0.0.9 DEV.example.test\n",
                 "# dev.example.test\n10.0.0.2 dev.example.test\n"}),
    [](const auto& test) { return test.param.name; });

const std::string EarlierOfEachKind =
    "10.0.0.1 dev.example.test\n::1 dev.example.test\n::ffff:192.0.2.7 dev.example.test\n"
    "fe80::5 dev.example.test\n2001:DB8::1 dev.example.test\n";

INSTANTIATE_TEST_SUITE_P(
    Ipv6Add, TakeNameTest,
    ::testing::Values(
        // Every other IPv6 address goes; IPv4 lines stay and are named.
        TakeCase{"OtherIpv6Address",
                 EarlierOfEachKind,
                 "10.0.0.1 dev.example.test\n2001:DB8::1 dev.example.test\n",
                 {"10.0.0.1"},
                 "2001:db8::1"},
        TakeCase{"OnlyIpv4Lines", "10.0.0.1 dev.example.test\n", "", {"10.0.0.1"}, "2001:db8::1"},
        // ::1 also answers about IPv4, as 127.0.0.1: lines of other IPv4 addresses go too.
        TakeCase{"Loopback",
                 EarlierOfEachKind + "127.0.0.1 dev.example.test\n",
                 "::1 dev.example.test\n127.0.0.1 dev.example.test\n",
                 {},
                 "::1"},
        TakeCase{"Ipv4Mapped",
                 EarlierOfEachKind + "192.0.2.7 dev.example.test\n",
                 "::ffff:192.0.2.7 dev.example.test\n192.0.2.7 dev.example.test\n",
                 {},
                 "::ffff:192.0.2.7"}),
    [](const auto& test) { return test.param.name; });

struct EffectCase {
    const char* name;
    std::string content;
    bool inEffect;
    std::string_view added = "10.0.0.2";
};

void PrintTo(const EffectCase& c, std::ostream* os) {
    *os << c.name;
}

class MappingTakesEffectTest : public ::testing::TestWithParam<EffectCase> {};

// dev.example.test at the address: in effect where, for each family of question that the
// address answers, the first line that answers it for the name answers with that address.
TEST_P(MappingTakesEffectTest, AsTheResolverAnswers) {
    const ResolverAnswers answers = ResolverAnswersOf(GetParam().added).value();
    EarlierLines found;
    LookAtEarlierLines(GetParam().content, "dev.example.test", answers, found);
    EXPECT_EQ(TakesEffect(found, answers), GetParam().inEffect);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappingTakesEffectTest,
    ::testing::Values(
        EffectCase{"EmptyFile", "", false},
        EffectCase{"NoLineNamesIt", Machine + "10.0.0.2 www.example.test\n", false},
        EffectCase{"TheOnlyLine", Machine + "10.0.0.2\tdev.example.test\n", true},
        EffectCase{"AmongOtherNamesInAnyCase", "10.0.0.2 www.test DEV.Example.Test # web\r\n",
                   true},
        EffectCase{"LastLineWithoutEnding", "10.0.0.2 dev.example.test", true},
        EffectCase{"AnEarlierLineMapsItElsewhere",
                   "10.0.0.1 dev.example.test\n10.0.0.2 dev.example.test\n", false},
        EffectCase{"ALaterLineMapsItElsewhere",
                   "10.0.0.2 dev.example.test\n10.0.0.1 dev.example.test\n", true},
        EffectCase{"OnlyElsewhere", "10.0.0.1 dev.example.test\n", false},
        EffectCase{"AnIpv6LineBeforeIt",
                   "2001:db8::1 dev.example.test\n10.0.0.2 dev.example.test\n", true},
        EffectCase{"OnlyAnIpv6Line", "2001:db8::1 dev.example.test\n", false},
        EffectCase{"CommentsAndSkippedLinesDoNotCount",
                   "# 10.0.0.2 dev.example.test\n10.0.0.1 a.test # dev.example.test\n"
                   "010.0.0.2 dev.example.test\n",
                   false},
        EffectCase{"ALongerNameDoesNotCount", "10.0.0.2 xdev.example.test dev.example.test.x\n",
                   false},
        // The name first occurs where it does not count, then on the line that maps it here.
        EffectCase{"FirstOccurrenceInAComment",
                   "# dev.example.test\n10.0.0.9 a.test\n10.0.0.2 dev.example.test\n", true}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace torvane
