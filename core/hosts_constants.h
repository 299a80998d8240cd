#pragma once

#include <string_view>

namespace torvane {

// Stock hosts contents written by a reset; every line ends in CR LF.
extern const std::u16string_view DefaultHostsText;

// A name with at least one dot, three or more name characters before it, two letters after it.
inline constexpr std::u16string_view DomainPattern =
    u"^[A-Za-z0-9][A-Za-z0-9\\-\\.]+[A-Za-z0-9]\\.[A-Za-z]{2,}[\\43-\\176]*$";

// Four dotted numbers from 0 to 255.
inline constexpr std::u16string_view AddressPattern =
    u"^(0|[1-9]\\d?|[0-1]\\d{2}|2[0-4]\\d|25[0-5])\\.(0|[1-9]\\d?|[0-1]\\d{2}|2[0-4]\\d|25[0-5])"
    u"\\.(0|[1-9]\\d?|[0-1]\\d{2}|2[0-4]\\d|25[0-5])\\.(0|[1-9]\\d?|[0-1]\\d{2}|2[0-4]\\d|25[0-5])"
    u"$";

inline constexpr std::u16string_view DomainEmptyMessage = u"域名不能为空!";
inline constexpr std::u16string_view AddressEmptyMessage = u"IP不能为空!";
inline constexpr std::u16string_view DomainInvalidMessage = u"填写域名不正确!";
inline constexpr std::u16string_view AddressInvalidMessage = u"填写IP不正确!";
inline constexpr std::u16string_view MappingAddedMessage = u"增加域名成功!";

}  // namespace torvane
