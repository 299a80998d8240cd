#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "code_page.h"
#include "expected_line_break.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "line_diff.h"
#include "line_pieces.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

// An add never rewrites the lines already in the file, whatever their line ends.
constexpr std::string_view Existing = "127.0.0.1\tlocalhost\r\n";

class AddMappingTest : public ::testing::Test {
  protected:
    AddMappingTest() { WriteBytes(hosts_, Existing); }

    std::u16string Add(std::u16string_view domain, std::u16string_view address) {
        return AddMapping(domain, address, U16(hosts_));
    }

    TempFolder dir_;
    std::string hosts_ = dir_.File("hosts");
};

struct MessageCase {
    std::u16string domain;
    std::u16string address;
    std::u16string message;
    std::string_view writtenAddress = {};  // when it differs from the typed one
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << '"' << ToUtf8(c.domain) << "\", \"" << ToUtf8(c.address) << '"';
}

class AddMappingMessageTest : public AddMappingTest,
                              public ::testing::WithParamInterface<MessageCase> {};

// Checks run in a fixed order; only the last step writes.
TEST_P(AddMappingMessageTest, ReturnsTheFirstFailingChecksMessage) {
    const auto& [domain, address, message, writtenAddress] = GetParam();
    EXPECT_EQ(Add(domain, address), message);
    if (message == MappingAddedMessage()) {
        const std::string written = writtenAddress.empty()
                                        ? std::string(address.begin(), address.end())
                                        : std::string(writtenAddress);
        EXPECT_EQ(ReadBytes(hosts_).substr(Existing.size()),
                  written + "\t" + std::string(domain.begin(), domain.end()) + Eol);
    } else {
        EXPECT_EQ(ReadBytes(hosts_), Existing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Order, AddMappingMessageTest,
    ::testing::Values(MessageCase{u"", u"", DomainEmptyMessage()},
                      MessageCase{u"", u"not an address", DomainEmptyMessage()},
                      MessageCase{u"x", u"", AddressEmptyMessage()},
                      MessageCase{u" ", u"", AddressEmptyMessage()},
                      MessageCase{u" ", u" ", DomainInvalidMessage()},
                      MessageCase{u"ab.test", u"01.2.3.4", DomainInvalidMessage()},
                      MessageCase{u"abc.test", u"01.2.3.4", AddressInvalidMessage()},
                      MessageCase{u"abc.test", u"256.1.1.1", AddressInvalidMessage()},
                      MessageCase{u"abc.test", u"1.2.3", AddressInvalidMessage()},
                      MessageCase{u"abc.test", u"1.2.3.4.5", AddressInvalidMessage()},
                      MessageCase{u"abc.test", u"127.0.0.1", MappingAddedMessage()},
                      MessageCase{u"ABC.TEST", u"001.2.3.4", MappingAddedMessage(), "1.2.3.4"},
                      MessageCase{u"abc.test:8080", u"10.0.0.1", MappingAddedMessage()},
                      MessageCase{u"abc.te#x", u"0.0.0.0", MappingAddedMessage()}));

struct AddressCase {
    std::u16string_view typed;
    std::string_view written;
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << '"' << ToUtf8(c.typed) << '"';
}

class WrittenAddressTest : public AddMappingTest,
                           public ::testing::WithParamInterface<AddressCase> {};

// Leading zeros would make the line point elsewhere (octal) or be skipped by the resolver.
TEST_P(WrittenAddressTest, WritesEachNumberInPlainDecimal) {
    const auto& [typed, written] = GetParam();
    ASSERT_EQ(Add(u"site.example.test", typed), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts_).substr(Existing.size()),
              std::string(written) + "\tsite.example.test" + Eol);
}

INSTANTIATE_TEST_SUITE_P(LeadingZeros, WrittenAddressTest,
                         ::testing::Values(AddressCase{u"000.000.000.000", "0.0.0.0"},
                                           AddressCase{u"001.2.3.4", "1.2.3.4"},
                                           AddressCase{u"010.001.000.255", "10.1.0.255"},
                                           AddressCase{u"199.099.009.0", "199.99.9.0"},
                                           AddressCase{u"100.020.003.010", "100.20.3.10"},
                                           AddressCase{u"127.0.0.1", "127.0.0.1"},
                                           AddressCase{u"0.0.0.0", "0.0.0.0"},
                                           AddressCase{u"255.255.255.255", "255.255.255.255"},
                                           AddressCase{u"10.100.200.250", "10.100.200.250"}));

TEST_F(AddMappingTest, AppendsAddressTabDomainLineAfterTheOldContent) {
    ASSERT_EQ(Add(u"abc.test", u"127.0.0.1"), MappingAddedMessage());
    ASSERT_EQ(Add(u"abc.test", u"127.0.0.1"), MappingAddedMessage());  // no de-duplication
    ASSERT_EQ(Add(u"www.test", u"10.0.0.2"), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts_), std::string(Existing) + "127.0.0.1\tabc.test" + Eol +
                                     "127.0.0.1\tabc.test" + Eol + "10.0.0.2\twww.test" + Eol);
}

// The resolver takes the first line that names the domain: a second address for it takes the
// name off the earlier lines that answer a question about IPv4 with another address, those of
// ::1 and of IPv4-mapped addresses too, and keeps every other byte.
TEST_F(AddMappingTest, NewAddressTakesTheNameOffEarlierLines) {
    const std::string before =
        "# mine\r\n127.0.0.1\tlocalhost\r\n127.0.1.1\tbox DEV.example.test\r\n"
        "10.0.0.1\tdev.example.test\r\n010.0.0.2 dev.example.test\n"
        "::1 localhost dev.example.test\n::ffff:192.0.2.7 dev.example.test\r\n"
        "fe80::5 dev.example.test\n::ffff:10.0.0.2 dev.example.test\n"
        "10.0.0.3 www.test dev.example.test # web\n";
    WriteBytes(hosts_, before);
    ASSERT_EQ(Add(u"dev.example.test", u"010.000.000.002"), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts_),
              "# mine\r\n127.0.0.1\tlocalhost\r\n127.0.1.1\tbox\r\n"
              "010.0.0.2 dev.example.test\n::1 localhost\n"
              "fe80::5 dev.example.test\n::ffff:10.0.0.2 dev.example.test\n"
              "10.0.0.3 www.test # web\n10.0.0.2\tdev.example.test" +
                  Eol);
    // The same address again: a pure append beside the line that maps it so already.
    ASSERT_EQ(Add(u"DEV.example.test", u"10.0.0.2"), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts_).substr(ReadBytes(hosts_).size() - 2 * (25 + Eol.size())),
              "10.0.0.2\tdev.example.test" + Eol + "10.0.0.2\tDEV.example.test" + Eol);
}

// A file whose last line lacks its break gets one also when an earlier line changes.
TEST_F(AddMappingTest, ChangedFileStillEndsWithTheLineOnALineOfItsOwn) {
    WriteBytes(hosts_, "10.0.0.1 abc.test\n127.0.0.1 localhost");
    ASSERT_EQ(Add(u"abc.test", u"10.0.0.2"), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts_), "127.0.0.1 localhost" + Eol + "10.0.0.2\tabc.test" + Eol);
}

TEST_F(AddMappingTest, CreatesAMissingFileWithJustTheLine) {
    const std::string fresh = dir_.File("new-hosts");
    ASSERT_EQ(AddMapping(u"abc.test", u"127.0.0.1", U16(fresh)), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(fresh), "127.0.0.1\tabc.test" + Eol);
}

// Without the extra break the new mapping would run into the old last entry.
TEST_F(AddMappingTest, StartsANewLineWhenTheFileLacksAFinalBreak) {
    for (const std::string_view old : {"127.0.0.1 localhost", "x\r", "\n", "\r\n", "#"}) {
        WriteBytes(hosts_, old);
        ASSERT_EQ(Add(u"abc.test", u"1.2.3.4"), MappingAddedMessage());
        const bool endsInLf = old.back() == '\n';
        EXPECT_EQ(ReadBytes(hosts_),
                  std::string(old) + (endsInLf ? "" : Eol) + "1.2.3.4\tabc.test" + Eol)
            << old;
    }
}

TEST_F(AddMappingTest, TakesVeryLongInputsWhole) {
    const std::u16string longDomain = u"abc.test" + std::u16string(1'000'000, u'x');
    ASSERT_EQ(Add(longDomain, u"1.2.3.4"), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts_).size(), Existing.size() + 8 + longDomain.size() + Eol.size());

    EXPECT_EQ(Add(std::u16string(1'000'000, u'a'), u"1.2.3.4"), DomainInvalidMessage());
    EXPECT_EQ(Add(u"abc.test", std::u16string(1'000'000, u'1')), AddressInvalidMessage());
}

TEST_F(AddMappingTest, KeepsTheDomainExactlyAsTyped) {
    // A tab or a "#" in the tail is printable ASCII the pattern accepts; it goes in verbatim.
    ASSERT_EQ(Add(u"Abc.Test/~#x", u"1.2.3.4"), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts_).substr(Existing.size()), "1.2.3.4\tAbc.Test/~#x" + Eol);
}

// A mapping line that the first piece of the file cuts: the add reads the file in pieces and
// still finds it.
TEST_F(AddMappingTest, FindsAnEarlierLineBeyondTheFirstPieceOfALargeFile) {
    std::string before;
    while (before.size() < LinePieceSize - 10) {
        before += "10.0.0.1\tname-" + std::to_string(before.size()) + ".test\n";
    }
    before.resize(LinePieceSize - 10, '#');
    before += "\n10.0.0.1 www.test dev.example.test\n";
    for (int i = 0; i < 1000; ++i) {
        before += "10.0.0.1\tlater-" + std::to_string(i) + ".test\r\n";
    }
    WriteBytes(hosts_, before);
    ASSERT_EQ(Add(u"new.example.test", u"10.0.0.2"), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts_), before + "10.0.0.2\tnew.example.test" + Eol);

    ASSERT_EQ(Add(u"dev.example.test", u"10.0.0.2"), MappingAddedMessage());
    std::string after = before;
    after.replace(after.find(" dev.example.test\n"), 17, "");
    EXPECT_EQ(ReadBytes(hosts_),
              after + "10.0.0.2\tnew.example.test" + Eol + "10.0.0.2\tdev.example.test" + Eol);
}

struct EitherFamilyCase {
    std::u16string domain;
    std::u16string address;
    std::u16string message;
    std::string_view written = {};
};

void PrintTo(const EitherFamilyCase& c, std::ostream* out) {
    *out << '"' << ToUtf8(c.domain) << "\", \"" << ToUtf8(c.address) << '"';
}

class EitherFamilyTest : public AddMappingTest,
                         public ::testing::WithParamInterface<EitherFamilyCase> {};

// The command line's add takes what the window's takes, and IPv6 addresses, written in their
// canonical form; it says why it refuses an address that is neither.
TEST_P(EitherFamilyTest, TakesIpv6AddressesInTheirCanonicalForm) {
    const auto& [domain, address, message, written] = GetParam();
    const ChangeOutcome outcome = AddIpv4OrIpv6Mapping(domain, address, U16(hosts_));
    EXPECT_EQ(outcome.message, message);
    EXPECT_EQ(outcome.note, u"");
    if (message == MappingAddedMessage()) {
        EXPECT_EQ(ReadBytes(hosts_).substr(Existing.size()),
                  std::string(written) + "\t" + ToUtf8(domain) + Eol);
    } else {
        EXPECT_EQ(ReadBytes(hosts_), Existing);
    }
}

const std::u16string Added(MappingAddedMessage());
constexpr std::u16string_view NeitherFamily =
    u"既不是 IPv4 地址（例如 192.0.2.7），也不是 IPv6 地址（例如 2001:db8::1）。";

INSTANTIATE_TEST_SUITE_P(
    Cases, EitherFamilyTest,
    ::testing::Values(
        EitherFamilyCase{u"abc.test", u"2001:DB8:0:0::9", Added, "2001:db8::9"},
        EitherFamilyCase{u"abc.test", u"0:0:0:0:0:0:0:1", Added, "::1"},
        EitherFamilyCase{u"abc.test", u"::FFFF:C000:207", Added, "::ffff:192.0.2.7"},
        EitherFamilyCase{u"abc.test", u"fe80::0005", Added, "fe80::5"},
        EitherFamilyCase{u"abc.test", u"010.001.000.255", Added, "10.1.0.255"},
        EitherFamilyCase{u"", u"::1", std::u16string(DomainEmptyMessage())},
        EitherFamilyCase{u"x", u"", std::u16string(AddressEmptyMessage())},
        EitherFamilyCase{u"ab.test", u"::1", std::u16string(DomainInvalidMessage())},
        EitherFamilyCase{u"abc.test", u"256.1.1.1", std::u16string(AddressInvalidMessage())},
        EitherFamilyCase{u"abc.test", u"01.2.3.4", std::u16string(AddressInvalidMessage())},
        EitherFamilyCase{u"abc.test", u"fe80::1%eth0",
                         u"填写IP不正确：IPv6 地址不能带区域索引（“%eth0”），"
                         u"系统的解析器会跳过这样的行。"},
        EitherFamilyCase{u"abc.test", u"[::1]",
                         u"填写IP不正确：IPv6 地址不带方括号，请写成“::1”。"},
        EitherFamilyCase{u"abc.test", u"2001:db8::/64",
                         u"填写IP不正确：hosts 文件中的地址不带前缀长度（“/64”）。"},
        EitherFamilyCase{u"abc.test", u"1:2:3",
                         u"填写IP不正确：“1:2:3”" + std::u16string(NeitherFamily)},
        EitherFamilyCase{u"abc.test", u"1::2::3",
                         u"填写IP不正确：“1::2::3”" + std::u16string(NeitherFamily)},
        EitherFamilyCase{u"abc.test", u"::1 ",
                         u"填写IP不正确：“::1 ”" + std::u16string(NeitherFamily)},
        EitherFamilyCase{u"abc.test", u"::\uFF11",
                         u"填写IP不正确：“::\uFF11”" + std::u16string(NeitherFamily)}));

// An IPv6 add takes the name off the lines of other IPv6 addresses, ::1 among them, and says
// which IPv4 lines keep it.
TEST_F(AddMappingTest, Ipv6AddTakesTheNameOffOtherIpv6LinesAndNamesTheIpv4Ones) {
    WriteBytes(hosts_,
               "10.0.0.1 dev.test\r\n::1 localhost dev.test\r\nfe80::5 dev.test\r\n"
               "2001:db8::1 dev.test\r\n10.0.0.1 DEV.test");
    const ChangeOutcome outcome = AddIpv4OrIpv6Mapping(u"dev.test", u"2001:DB8::1", U16(hosts_));
    EXPECT_EQ(outcome.message, MappingAddedMessage());
    EXPECT_EQ(outcome.note,
              u"注意：hosts 文件中把“dev.test”指向 IPv4 地址 10.0.0.1 的行保持不变，"
              u"只用或优先使用 IPv4 的客户端可能仍会访问那里。");
    EXPECT_EQ(ReadBytes(hosts_),
              "10.0.0.1 dev.test\r\n::1 localhost\r\n2001:db8::1 dev.test\r\n"
              "10.0.0.1 DEV.test" +
                  Eol + "2001:db8::1\tdev.test" + Eol);
}

// An IPv4 add leaves the lines of other IPv6 addresses and says so; the window's add says
// nothing of them.
TEST_F(AddMappingTest, Ipv4AddNamesTheIpv6LinesThatKeepTheName) {
    const std::string before = "fe80::5 dev.test\n2001:db8::9 dev.test\n::1 dev.test\n";
    WriteBytes(hosts_, before);
    const ChangeOutcome outcome = AddIpv4OrIpv6Mapping(u"dev.test", u"10.0.0.5", U16(hosts_));
    EXPECT_EQ(outcome.message, MappingAddedMessage());
    EXPECT_EQ(outcome.note,
              u"注意：hosts 文件中把“dev.test”指向 IPv6 地址 fe80::5、2001:db8::9 的行保持不变，"
              u"优先使用 IPv6 的客户端（如浏览器和 curl）可能仍会访问那里。");
    EXPECT_EQ(ReadBytes(hosts_),
              "fe80::5 dev.test\n2001:db8::9 dev.test\n10.0.0.5\tdev.test" + Eol);

    ASSERT_EQ(Add(u"dev.test", u"10.0.0.6"), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts_),
              "fe80::5 dev.test\n2001:db8::9 dev.test\n10.0.0.6\tdev.test" + Eol);
}

// The record of an append, taken as the file streams by, is what the whole content gives: the
// contents before and after, and the place down to its line, counted across blocks and pieces.
struct RecordCase {
    std::string_view name;
    std::string before;
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

class AddRecordTest : public AddMappingTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(AddRecordTest, RecordsTheChangeAsTheWholeContentShowsIt) {
    const std::string& before = GetParam().before;
    WriteBytes(hosts_, before);
    ASSERT_EQ(Add(u"abc.test", u"1.2.3.4"), MappingAddedMessage());
    const std::string after = ReadBytes(hosts_);
    const HistoryView view = LookAtHistory(U16(hosts_));
    ASSERT_EQ(view.entries.size(), 1u);
    const ChangeRecord& record = view.entries.back().record;
    EXPECT_EQ((ContentId{record.beforeHash, record.beforeSize}), ContentId::Of(before));
    EXPECT_EQ((ContentId{record.afterHash, record.afterSize}), ContentId::Of(after));
    EXPECT_EQ(UndoHunksOf(view, record), HunksBetween(before, after));
}

std::string LinesBeyondTheFirstPiece() {
    std::string lines;
    while (lines.size() < LinePieceSize + 100) {
        lines += "10.0.0.1\tname-" + std::to_string(lines.size()) + ".test\n";
    }
    return lines + "10.0.0.1 last";
}

INSTANTIATE_TEST_SUITE_P(
    Contents, AddRecordTest,
    ::testing::Values(RecordCase{"empty", ""}, RecordCase{"one line", std::string(Existing)},
                      RecordCase{"no final break", "127.0.0.1 localhost\n10.0.0.1 x"},
                      // More breaks in a row than a count of a byte holds.
                      RecordCase{"line feeds only", std::string(10'000, '\n')},
                      RecordCase{"beyond the first piece", LinesBeyondTheFirstPiece()}));

}  // namespace
}  // namespace torvane
