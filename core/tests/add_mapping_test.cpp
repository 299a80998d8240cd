#include <gtest/gtest.h>

#include <ostream>

#include "code_page.h"
#include "expected_line_break.h"
#include "hosts_constants.h"
#include "hosts_file.h"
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
    std::u16string_view message;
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
    if (message == MappingAddedMessage) {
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
    ::testing::Values(MessageCase{u"", u"", DomainEmptyMessage},
                      MessageCase{u"", u"not an address", DomainEmptyMessage},
                      MessageCase{u"x", u"", AddressEmptyMessage},
                      MessageCase{u" ", u"", AddressEmptyMessage},
                      MessageCase{u" ", u" ", DomainInvalidMessage},
                      MessageCase{u"ab.test", u"01.2.3.4", DomainInvalidMessage},
                      MessageCase{u"abc.test", u"01.2.3.4", AddressInvalidMessage},
                      MessageCase{u"abc.test", u"256.1.1.1", AddressInvalidMessage},
                      MessageCase{u"abc.test", u"1.2.3", AddressInvalidMessage},
                      MessageCase{u"abc.test", u"1.2.3.4.5", AddressInvalidMessage},
                      MessageCase{u"abc.test", u"127.0.0.1", MappingAddedMessage},
                      MessageCase{u"ABC.TEST", u"001.2.3.4", MappingAddedMessage, "1.2.3.4"},
                      MessageCase{u"abc.test:8080", u"10.0.0.1", MappingAddedMessage},
                      MessageCase{u"abc.te#x", u"0.0.0.0", MappingAddedMessage}));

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
    ASSERT_EQ(Add(u"site.example.test", typed), MappingAddedMessage);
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
    ASSERT_EQ(Add(u"abc.test", u"127.0.0.1"), MappingAddedMessage);
    ASSERT_EQ(Add(u"abc.test", u"127.0.0.1"), MappingAddedMessage);  // no de-duplication
    ASSERT_EQ(Add(u"www.test", u"10.0.0.2"), MappingAddedMessage);
    EXPECT_EQ(ReadBytes(hosts_), std::string(Existing) + "127.0.0.1\tabc.test" + Eol +
                                     "127.0.0.1\tabc.test" + Eol + "10.0.0.2\twww.test" + Eol);
}

// The resolver takes the first line that names the domain: a second address for it takes the
// name off the earlier lines of other IPv4 addresses, and keeps every other byte.
TEST_F(AddMappingTest, NewAddressTakesTheNameOffEarlierLines) {
    const std::string before =
        "# mine\r\n127.0.0.1\tlocalhost\r\n127.0.1.1\tbox DEV.example.test\r\n"
        "10.0.0.1\tdev.example.test\r\n010.0.0.2 dev.example.test\n"
        "::1 localhost dev.example.test\n10.0.0.3 www.test dev.example.test # web\n";
    WriteBytes(hosts_, before);
    ASSERT_EQ(Add(u"dev.example.test", u"010.000.000.002"), MappingAddedMessage);
    EXPECT_EQ(ReadBytes(hosts_),
              "# mine\r\n127.0.0.1\tlocalhost\r\n127.0.1.1\tbox\r\n"
              "010.0.0.2 dev.example.test\n::1 localhost dev.example.test\n"
              "10.0.0.3 www.test # web\n10.0.0.2\tdev.example.test" +
                  Eol);
    // The same address again: a pure append beside the line that maps it so already.
    ASSERT_EQ(Add(u"DEV.example.test", u"10.0.0.2"), MappingAddedMessage);
    EXPECT_EQ(ReadBytes(hosts_).substr(ReadBytes(hosts_).size() - 2 * (25 + Eol.size())),
              "10.0.0.2\tdev.example.test" + Eol + "10.0.0.2\tDEV.example.test" + Eol);
}

// A file whose last line lacks its break gets one also when an earlier line changes.
TEST_F(AddMappingTest, ChangedFileStillEndsWithTheLineOnALineOfItsOwn) {
    WriteBytes(hosts_, "10.0.0.1 abc.test\n127.0.0.1 localhost");
    ASSERT_EQ(Add(u"abc.test", u"10.0.0.2"), MappingAddedMessage);
    EXPECT_EQ(ReadBytes(hosts_), "127.0.0.1 localhost" + Eol + "10.0.0.2\tabc.test" + Eol);
}

TEST_F(AddMappingTest, CreatesAMissingFileWithJustTheLine) {
    const std::string fresh = dir_.File("new-hosts");
    ASSERT_EQ(AddMapping(u"abc.test", u"127.0.0.1", U16(fresh)), MappingAddedMessage);
    EXPECT_EQ(ReadBytes(fresh), "127.0.0.1\tabc.test" + Eol);
}

// Without the extra break the new mapping would run into the old last entry.
TEST_F(AddMappingTest, StartsANewLineWhenTheFileLacksAFinalBreak) {
    for (const std::string_view old : {"127.0.0.1 localhost", "x\r", "\n", "\r\n", "#"}) {
        WriteBytes(hosts_, old);
        ASSERT_EQ(Add(u"abc.test", u"1.2.3.4"), MappingAddedMessage);
        const bool endsInLf = old.back() == '\n';
        EXPECT_EQ(ReadBytes(hosts_),
                  std::string(old) + (endsInLf ? "" : Eol) + "1.2.3.4\tabc.test" + Eol)
            << old;
    }
}

TEST_F(AddMappingTest, TakesVeryLongInputsWhole) {
    const std::u16string longDomain = u"abc.test" + std::u16string(1'000'000, u'x');
    ASSERT_EQ(Add(longDomain, u"1.2.3.4"), MappingAddedMessage);
    EXPECT_EQ(ReadBytes(hosts_).size(), Existing.size() + 8 + longDomain.size() + Eol.size());

    EXPECT_EQ(Add(std::u16string(1'000'000, u'a'), u"1.2.3.4"), DomainInvalidMessage);
    EXPECT_EQ(Add(u"abc.test", std::u16string(1'000'000, u'1')), AddressInvalidMessage);
}

TEST_F(AddMappingTest, KeepsTheDomainExactlyAsTyped) {
    // A tab or a "#" in the tail is printable ASCII the pattern accepts; it goes in verbatim.
    ASSERT_EQ(Add(u"Abc.Test/~#x", u"1.2.3.4"), MappingAddedMessage);
    EXPECT_EQ(ReadBytes(hosts_).substr(Existing.size()), "1.2.3.4\tAbc.Test/~#x" + Eol);
}

}  // namespace
}  // namespace torvane
