// The address check against the C library's own inet_pton, which glibc's hosts parser uses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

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
    }
    EXPECT_GT(taken, 1000);  // the texts reach both answers
}

}  // namespace
}  // namespace torvane
