#pragma once

#include <string>
#include <string_view>

namespace torvane {

// Stock contents of the Windows hosts file; every line ends in CR LF.
extern const std::u16string_view DefaultHostsText;

// The text that a reset writes on this system, every line ended by LineBreak: on Windows
// DefaultHostsText; on Linux its comment block, the loopback entries for IPv4 and IPv6, and
// the line that maps this machine's own names to 127.0.1.1, as Debian's installer writes them.
std::u16string StockHostsText();

// A name with at least one dot, three or more name characters before it, two letters after it.
inline constexpr std::u16string_view DomainPattern =
    u"^[A-Za-z0-9][A-Za-z0-9\\-\\.]+[A-Za-z0-9]\\.[A-Za-z]{2,}[\\43-\\176]*$";

// Four dotted numbers from 0 to 255.
inline constexpr std::u16string_view AddressPattern =
    u"^(0|[1-9]\\d?|[0-1]\\d{2}|2[0-4]\\d|25[0-5])\\.(0|[1-9]\\d?|[0-1]\\d{2}|2[0-4]\\d|25[0-5])"
    u"\\.(0|[1-9]\\d?|[0-1]\\d{2}|2[0-4]\\d|25[0-5])\\.(0|[1-9]\\d?|[0-1]\\d{2}|2[0-4]\\d|25[0-5])"
    u"$";

}  // namespace torvane
