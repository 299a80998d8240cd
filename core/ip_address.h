#pragma once

// The addresses that begin a hosts line, read as the system's resolver reads them: an IPv4
// address in dotted decimal (four numbers from 0 to 255, no leading zeros, as inet_pton takes
// them) or an IPv6 address in its text form. Anything else (a zone such as "%lo0", an octal
// or shortened IPv4 form, a host name) makes the line no mapping.

#include <cstdint>
#include <optional>
#include <string_view>

namespace torvane {

// The IPv4 address as a number, or nothing when the text is not one.
std::optional<std::uint32_t> ParseIpv4Address(std::string_view text);

bool IsIpv6Address(std::string_view text);

// An IPv4 or IPv6 address: what a mapping line begins with.
bool IsHostsAddress(std::string_view text);

}  // namespace torvane
