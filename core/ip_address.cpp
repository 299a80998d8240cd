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

bool IsIpv6Address(std::string_view text) {
    int groups = 0;  // 16-bit groups written out; an IPv4 tail counts two
    bool shortened = false;
    std::size_t i = 0;
    if (text.substr(0, 2) == "::") {
        shortened = true;
        i = 2;
        if (i == text.size()) {
            return true;
        }
    } else if (!text.empty() && text[0] == ':') {
        return false;
    }
    for (;;) {
        if (groups == 8) {
            return false;
        }
        const std::size_t start = i;
        while (i < text.size() && i - start < 5 && HexValue(text[i]) >= 0) {
            ++i;
        }
        const std::size_t digits = i - start;
        if (i < text.size() && text[i] == '.') {
            // The last 32 bits in dotted decimal.
            if (groups > 6 || !ParseIpv4Address(text.substr(start))) {
                return false;
            }
            groups += 2;
            break;
        }
        if (digits == 0 || digits > 4) {
            return false;
        }
        ++groups;
        if (i == text.size()) {
            break;
        }
        if (text[i] != ':') {
            return false;
        }
        ++i;
        if (i < text.size() && text[i] == ':') {
            if (shortened) {
                return false;
            }
            shortened = true;
            ++i;
            if (i == text.size()) {
                break;
            }
        } else if (i == text.size()) {
            return false;  // a lone ":" at the end
        }
    }
    return shortened ? groups < 8 : groups == 8;
}

bool IsHostsAddress(std::string_view text) {
    return ParseIpv4Address(text).has_value() || IsIpv6Address(text);
}

}  // namespace torvane
