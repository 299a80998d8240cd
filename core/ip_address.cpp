#include "ip_address.h"

namespace torvane {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::uint32_t> ParseIpv4Address(std::string_view text) {
    std::uint32_t address = 0;
    int numbers = 0;
    std::size_t i = 0;
    while (numbers < 4) {
        if (i == text.size() || !IsDigit(text[i])) {
            return std::nullopt;
        }
        const std::size_t start = i;
        unsigned value = 0;
        while (i < text.size() && IsDigit(text[i])) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            if (value > 255 || (i > start && text[start] == '0')) {
                return std::nullopt;
            }
            ++i;
        }
        address = address << 8 | value;
        if (++numbers < 4) {
            if (i == text.size() || text[i] != '.') {
                return std::nullopt;
            }
            ++i;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return address;
}

std::optional<Ipv6Bytes> ParseIpv6Address(std::string_view text) {
    std::array<std::uint16_t, 8> groups{};
    std::size_t count = 0;           // 16-bit groups written out; an IPv4 tail counts two
    std::optional<std::size_t> gap;  // how many groups stand before the "::"
    std::size_t i = 0;
    if (text.substr(0, 2) == "::") {
        gap = 0;
        i = 2;
    } else if (!text.empty() && text[0] == ':') {
        return std::nullopt;
    }
    while (i < text.size() || !gap) {
        if (count == 8) {
            return std::nullopt;
        }
        const std::size_t start = i;
        unsigned value = 0;
        while (i < text.size() && i - start < 5 && HexValue(text[i]) >= 0) {
            value = value * 16 + static_cast<unsigned>(HexValue(text[i]));
            ++i;
        }
        const std::size_t digits = i - start;
        if (i < text.size() && text[i] == '.') {
            // The last 32 bits in dotted decimal.
            const std::optional<std::uint32_t> tail = ParseIpv4Address(text.substr(start));
            if (count > 6 || !tail) {
                return std::nullopt;
            }
            groups[count++] = static_cast<std::uint16_t>(*tail >> 16);
            groups[count++] = static_cast<std::uint16_t>(*tail & 0xFFFF);
            break;
        }
        if (digits == 0 || digits > 4) {
            return std::nullopt;
        }
        groups[count++] = static_cast<std::uint16_t>(value);
        if (i == text.size()) {
            break;
        }
        if (text[i] != ':') {
            return std::nullopt;
        }
        ++i;
        if (i < text.size() && text[i] == ':') {
            if (gap) {
                return std::nullopt;
            }
            gap = count;
            ++i;
        } else if (i == text.size()) {
            return std::nullopt;  // a lone ":" at the end
        }
    }
    if (gap ? count == 8 : count != 8) {
        return std::nullopt;
    }
    // The groups after the "::" go to the end; the ones it stands for are zero.
    const std::size_t before = gap.value_or(count);
    std::array<std::uint16_t, 8> full{};
    for (std::size_t k = 0; k < count; ++k) {
        full[k < before ? k : k + 8 - count] = groups[k];
    }
    Ipv6Bytes bytes{};
    for (std::size_t k = 0; k < 8; ++k) {
        bytes[2 * k] = static_cast<std::uint8_t>(full[k] >> 8);
        bytes[2 * k + 1] = static_cast<std::uint8_t>(full[k] & 0xFF);
    }
    return bytes;
}

bool IsIpv6Address(std::string_view text) {
    return ParseIpv6Address(text).has_value();
}

bool IsHostsAddress(std::string_view text) {
    return ParseIpv4Address(text).has_value() || IsIpv6Address(text);
}

namespace {

constexpr std::uint32_t Ipv4Loopback = 0x7F000001;

std::uint16_t GroupOf(const Ipv6Bytes& address, std::size_t group) {
    return static_cast<std::uint16_t>(address[2 * group] << 8 | address[2 * group + 1]);
}

// ::ffff:0:0/96
bool IsIpv4Mapped(const Ipv6Bytes& address) {
    for (std::size_t group = 0; group < 5; ++group) {
        if (GroupOf(address, group) != 0) {
            return false;
        }
    }
    return GroupOf(address, 5) == 0xFFFF;
}

bool IsLoopback(const Ipv6Bytes& address) {
    static constexpr Ipv6Bytes Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return address == Loopback;
}

std::uint32_t LastIpv4(const Ipv6Bytes& address) {
    return static_cast<std::uint32_t>(address[12]) << 24 |
           static_cast<std::uint32_t>(address[13]) << 16 |
           static_cast<std::uint32_t>(address[14]) << 8 | address[15];
}

}  // namespace

std::string Ipv6Text(const Ipv6Bytes& address) {
    static constexpr char Hex[] = "0123456789abcdef";
    const auto appendGroup = [](std::string& text, std::uint16_t group) {
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = static_cast<unsigned>(group >> shift) & 0xFu;
            started = started || digit != 0 || shift == 0;
            if (started) {
                text += Hex[digit];
            }
        }
    };
    if (IsIpv4Mapped(address)) {
        const std::uint32_t ipv4 = LastIpv4(address);
        std::string text = "::ffff:";
        for (int shift = 24; shift >= 0; shift -= 8) {
            text += std::to_string((ipv4 >> shift) & 0xFFu);
            text += shift > 0 ? "." : "";
        }
        return text;
    }
    // The longest run of zero groups, the first of equal ones; a single zero stays.
    std::size_t runStart = 8;
    std::size_t runLength = 1;
    for (std::size_t group = 0; group < 8;) {
        if (GroupOf(address, group) != 0) {
            ++group;
            continue;
        }
        std::size_t end = group;
        while (end < 8 && GroupOf(address, end) == 0) {
            ++end;
        }
        if (end - group > runLength) {
            runStart = group;
            runLength = end - group;
        }
        group = end;
    }
    std::string text;
    for (std::size_t group = 0; group < 8; ++group) {
        if (group == runStart) {
            text += "::";
            group += runLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':') {
            text += ':';
        }
        appendGroup(text, GroupOf(address, group));
    }
    return text;
}

std::optional<ResolverAnswers> ResolverAnswersOf(std::string_view text) {
    if (const std::optional<std::uint32_t> ipv4 = ParseIpv4Address(text)) {
        return ResolverAnswers{ipv4, std::nullopt};
    }
    const std::optional<Ipv6Bytes> ipv6 = ParseIpv6Address(text);
    if (!ipv6) {
        return std::nullopt;
    }
    ResolverAnswers answers{std::nullopt, ipv6};
    if (IsLoopback(*ipv6)) {
        answers.ipv4 = Ipv4Loopback;
    } else if (IsIpv4Mapped(*ipv6)) {
        answers.ipv4 = LastIpv4(*ipv6);
    }
    return answers;
}

bool AnswersElsewhere(const ResolverAnswers& earlier, const ResolverAnswers& added) {
    return (added.ipv4 && earlier.ipv4 && *earlier.ipv4 != *added.ipv4) ||
           (added.ipv6 && earlier.ipv6 && *earlier.ipv6 != *added.ipv6);
}

}  // namespace torvane
