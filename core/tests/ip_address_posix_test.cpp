// The address check against the C library's own inet_pton, which glibc's hosts parser uses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "ip_address.h"

namespace torvane {
namespace {

bool TakenByInetPton(const std::string& text) {
    in6_addr buffer{};
    return ::inet_pton(AF_INET, text.c_str(), &buffer) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), &buffer) == 1;
}

// Random texts built of the pieces addresses are made of, many of them near misses.
TEST(IpAddressPosixTest, AgreesWithInetPton) {
    const char* const pieces[] = {"0",    "1",    "00",   "01",    "9",         "25", "255", "256",
                                  "1000", "ff",   "FFFF", "abcde", ".",         ".",  ":",   ":",
                                  "::",   "%lo0", "g",    " ",     "192.0.2.1", "010"};
    std::mt19937 random(20261221);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> count(1, 16);
    int taken = 0;
    for (int i = 0; i < 200'000; ++i) {
        std::string text;
        for (int n = count(random); n > 0; --n) {
            text += pieces[piece(random)];
        }
        const bool expected = TakenByInetPton(text);
        taken += expected ? 1 : 0;
        ASSERT_EQ(IsHostsAddress(text), expected) << '"' << text << '"';
        in_addr v4{};
        if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
            ASSERT_EQ(ParseIpv4Address(text), ntohl(v4.s_addr)) << text;
        }
        Ipv6Bytes v6{};
        if (::inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) {
            ASSERT_EQ(ParseIpv6Address(text), v6) << text;
        }
    }
    EXPECT_GT(taken, 1000);  // the texts reach both answers
}

// The bytes of every IPv6 text as inet_pton reads it, and the canonical text as inet_ntop
// writes it, but for the IPv4-compatible addresses (::a.b.c.d), which glibc alone writes with
// a dotted tail.
TEST(IpAddressPosixTest, Ipv6BytesAndTextAgreeWithTheCLibrary) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<unsigned> word(0, 0xFFFF);
    for (int i = 0; i < 100'000; ++i) {
        Ipv6Bytes bytes{};
        for (std::size_t group = 0; group < 8; ++group) {
            // Mostly zero groups, so that runs of every length and place occur.
            const unsigned value = kind(random) == 0 ? word(random) : kind(random) == 0 ? 1 : 0;
            bytes[2 * group] = static_cast<std::uint8_t>(value >> 8);
            bytes[2 * group + 1] = static_cast<std::uint8_t>(value & 0xFF);
        }
        if (i % 7 == 0) {
            bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, bytes[12], bytes[13], 1, 2};
        }
        char text[INET6_ADDRSTRLEN] = {};
        ASSERT_NE(::inet_ntop(AF_INET6, bytes.data(), text, sizeof text), nullptr);
        ASSERT_EQ(ParseIpv6Address(text), bytes) << text;
        const bool compatible =
            std::all_of(bytes.begin(), bytes.begin() + 12, [](std::uint8_t b) { return b == 0; }) &&
            (bytes[12] != 0 || bytes[13] != 0);
        if (!compatible) {
            EXPECT_EQ(Ipv6Text(bytes), text);
        }
        in6_addr back{};
        ASSERT_EQ(::inet_pton(AF_INET6, Ipv6Text(bytes).c_str(), &back), 1) << Ipv6Text(bytes);
        EXPECT_EQ(std::memcmp(&back, bytes.data(), bytes.size()), 0) << Ipv6Text(bytes);
    }
}

}  // namespace
}  // namespace torvane
