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

}  // namespace
}  // namespace torvane
