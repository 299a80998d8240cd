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
    ASSERT_EQ(Add(u"abc.test", u"10.0.0.2"), MappingAddedMessage);
    EXPECT_EQ(ReadBytes(hosts_), std::string(Existing) + "127.0.0.1\tabc.test" + Eol +
                                     "127.0.0.1\tabc.test" + Eol + "10.0.0.2\tabc.test" + Eol);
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
