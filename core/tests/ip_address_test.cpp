#include "ip_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace torvane {
namespace {

struct Ipv4Case {
    std::string_view text;
    std::optional<std::uint32_t> number;
};

TEST(IpAddressTest, Ipv4IsDottedDecimalAsTheResolverTakesIt) {
    const Ipv4Case cases[] = {
        {"0.0.0.0", 0},
        {"10.0.0.2", 10u << 24 | 2},
        {"127.0.1.1", 127u << 24 | 1u << 8 | 1},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"192.0.2.65", 192u << 24 | 2u << 8 | 65},
        // Leading zeros (octal to some readers), short and long forms, numbers over 255.
        {"010.0.0.1", std::nullopt},
        {"10.00.0.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"256.0.0.1", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {".1.2.3.4", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"0x1.2.3.4", std::nullopt},
        {"16909060", std::nullopt},
        {"", std::nullopt},
        {"1.2.3.1000", std::nullopt},
        {"99999999999.1.1.1", std::nullopt},
    };
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(ParseIpv4Address(text), number) << text;
    }
}

TEST(IpAddressTest, Ipv6TextForms) {
    for (const std::string_view text :
         {"::", "::1", "1::", "fe80::1", "2001:db8::7", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7::",
          "::2:3:4:5:6:7:8", "::ffff:192.0.2.1", "1:2:3:4:5:6:1.2.3.4", "ABCD:ef01::", "0:0::0"}) {
        EXPECT_TRUE(IsIpv6Address(text)) << text;
        EXPECT_TRUE(IsHostsAddress(text)) << text;
    }
    for (const std::string_view text :
         {"", ":", ":::", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8::", "1::2::3",
          ":1::2", "1::2:", "12345::", "fe80::1%lo0", "::ffff:010.0.0.1", "1:2:3:4:5:6:7:1.2.3.4",
          "::1.2.3", "g::1", "::1 ", "1.2.3.4::"}) {
        EXPECT_FALSE(IsIpv6Address(text)) << text;
    }
    EXPECT_FALSE(IsHostsAddress("www.typo.test"));
    EXPECT_TRUE(IsHostsAddress("192.0.2.63"));
}

struct CanonicalCase {
    std::string_view typed;
    std::string_view canonical;
};

// RFC 5952: small letters, no leading zeros, the longest run of zero groups (the first of
// equal runs, never a single one) shortened, an IPv4-mapped address with its dotted tail.
TEST(IpAddressTest, Ipv6TextIsTheCanonicalForm) {
    const CanonicalCase cases[] = {
        {"2001:DB8::9", "2001:db8::9"},
        {"2001:0db8:0000:0000:0000:0000:0000:0009", "2001:db8::9"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"::", "::"},
        {"1::", "1::"},
        {"FE80::0005", "fe80::5"},
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
        {"::ffff:192.0.2.7", "::ffff:192.0.2.7"},
        {"::FFFF:c000:0207", "::ffff:192.0.2.7"},
        {"0:0:0:0:0:ffff:10.0.0.5", "::ffff:10.0.0.5"},
        {"64:ff9b::192.0.2.1", "64:ff9b::c000:201"},
        {"::1.2.3.4", "::102:304"},
        {"abcd:ef01:2345:6789:abcd:ef01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
    };
    for (const auto& [typed, canonical] : cases) {
        const std::optional<Ipv6Bytes> address = ParseIpv6Address(typed);
        ASSERT_TRUE(address.has_value()) << typed;
        EXPECT_EQ(Ipv6Text(*address), canonical) << typed;
        EXPECT_EQ(ParseIpv6Address(canonical), address) << canonical;
    }
}

struct AnswersCase {
    std::string_view text;
    std::optional<std::uint32_t> ipv4;
    std::optional<std::string_view> ipv6;  // canonical
};

// glibc reads ::1 and the IPv4-mapped addresses as IPv4 addresses too, for questions about
// IPv4; an IPv4 line answers no question about IPv6.
TEST(IpAddressTest, ResolverAnswersForEachFamily) {
    const AnswersCase cases[] = {
        {"10.0.0.5", 10u << 24 | 5, std::nullopt},
        {"::1", 127u << 24 | 1, "::1"},
        {"::ffff:192.0.2.7", 192u << 24 | 2u << 8 | 7, "::ffff:192.0.2.7"},
        {"0::FFFF:0A00:0005", 10u << 24 | 5, "::ffff:10.0.0.5"},
        {"fe80::5", std::nullopt, "fe80::5"},
        {"2001:db8::9", std::nullopt, "2001:db8::9"},
        {"::", std::nullopt, "::"},
        {"::2", std::nullopt, "::2"},
        {"::10.0.0.5", std::nullopt, "::a00:5"},
        {"::ffff:0:10.0.0.5", std::nullopt, "::ffff:0:a00:5"},
    };
    for (const auto& [text, ipv4, ipv6] : cases) {
        const std::optional<ResolverAnswers> answers = ResolverAnswersOf(text);
        ASSERT_TRUE(answers.has_value()) << text;
        EXPECT_EQ(answers->ipv4, ipv4) << text;
        ASSERT_EQ(answers->ipv6.has_value(), ipv6.has_value()) << text;
        if (ipv6) {
            EXPECT_EQ(Ipv6Text(*answers->ipv6), *ipv6) << text;
        }
    }
    for (const std::string_view text : {"", "fe80::1%lo0", "010.0.0.1", "dev.test"}) {
        EXPECT_FALSE(ResolverAnswersOf(text).has_value()) << text;
    }
}

TEST(IpAddressTest, AnswersElsewhereOnlyForAQuestionOfTheAddedFamily) {
    const auto answers = [](std::string_view text) { return ResolverAnswersOf(text).value(); };
    EXPECT_TRUE(AnswersElsewhere(answers("10.0.0.1"), answers("10.0.0.5")));
    EXPECT_TRUE(AnswersElsewhere(answers("::1"), answers("10.0.0.5")));
    EXPECT_TRUE(AnswersElsewhere(answers("::ffff:192.0.2.7"), answers("10.0.0.5")));
    EXPECT_FALSE(AnswersElsewhere(answers("::1"), answers("127.0.0.1")));
    EXPECT_FALSE(AnswersElsewhere(answers("::ffff:10.0.0.5"), answers("10.0.0.5")));
    EXPECT_FALSE(AnswersElsewhere(answers("fe80::5"), answers("10.0.0.5")));
    EXPECT_FALSE(AnswersElsewhere(answers("10.0.0.5"), answers("10.0.0.5")));
    EXPECT_TRUE(AnswersElsewhere(answers("fe80::5"), answers("2001:db8::1")));
    EXPECT_TRUE(AnswersElsewhere(answers("::1"), answers("2001:db8::1")));
    EXPECT_FALSE(AnswersElsewhere(answers("2001:DB8:0::1"), answers("2001:db8::1")));
    EXPECT_FALSE(AnswersElsewhere(answers("10.0.0.1"), answers("2001:db8::1")));
    EXPECT_TRUE(AnswersElsewhere(answers("10.0.0.1"), answers("::ffff:10.0.0.5")));
    EXPECT_FALSE(AnswersElsewhere(answers("10.0.0.5"), answers("::ffff:10.0.0.5")));
}

}  // namespace
}  // namespace torvane
