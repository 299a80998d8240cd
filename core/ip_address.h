#pragma once

// The addresses that begin a hosts line, read as the system's resolver reads them: an IPv4
// address in dotted decimal (four numbers from 0 to 255, no leading zeros, as inet_pton takes
// them) or an IPv6 address in its text form. Anything else (a zone such as "%lo0", an octal
// or shortened IPv4 form, a host name) makes the line no mapping.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane {

// An IPv6 address in network order.
using Ipv6Bytes = std::array<std::uint8_t, 16>;

// The IPv4 address as a number, or nothing when the text is not one.
std::optional<std::uint32_t> ParseIpv4Address(std::string_view text);

// The IPv6 address, or nothing when the text is not one.
std::optional<Ipv6Bytes> ParseIpv6Address(std::string_view text);

bool IsIpv6Address(std::string_view text);

// An IPv4 or IPv6 address: what a mapping line begins with.
bool IsHostsAddress(std::string_view text);

// The address's canonical text (RFC 5952): small letters, no leading zeros in a group, the
// longest run of two or more zero groups (the first of equal runs) shortened to "::", and an
// IPv4-mapped address as "::ffff:" with its IPv4 address in dotted decimal.
std::string Ipv6Text(const Ipv6Bytes& address);

// What the resolver answers from a mapping line of an address, for a question about each
// family. glibc answers a question about IPv4 also from "::1", as 127.0.0.1, and from an
// IPv4-mapped address (::ffff:a.b.c.d), as a.b.c.d; it answers no question about IPv6 from an
// IPv4 line.
struct ResolverAnswers {
    std::optional<std::uint32_t> ipv4;
    std::optional<Ipv6Bytes> ipv6;
    bool operator==(const ResolverAnswers&) const = default;
};

// Nothing when the resolver takes no address from the text.
std::optional<ResolverAnswers> ResolverAnswersOf(std::string_view text);

// True when a line of the earlier address, standing before a line of the added one, would
// answer a question that the added line answers, with another address.
bool AnswersElsewhere(const ResolverAnswers& earlier, const ResolverAnswers& added);

}  // namespace torvane
