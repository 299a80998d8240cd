#include "mapping_checks.h"

#include <utility>

#include "code_page.h"
#include "hosts_constants.h"
#include "ip_address.h"
#include "outcome_messages.h"
#include "pattern_match.h"

namespace torvane {

namespace {

std::u16string Ascii(std::string_view text) {
    return {text.begin(), text.end()};
}

// The text as ASCII, or nothing when it holds another character, which no address does.
std::optional<std::string> AsciiOf(std::u16string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (const char16_t c : text) {
        if (c > 0x7E) {
            return std::nullopt;
        }
        ascii += static_cast<char>(c);
    }
    return ascii;
}

// Why the command line refuses an address that is neither the window's IPv4 address nor an
// IPv6 address. An address without a colon was meant as IPv4 and gets the window's message.
std::u16string RefusedAddress(std::u16string_view address) {
    if (address.find(u':') == std::u16string_view::npos) {
        return AddressInvalidMessage();
    }
    const std::string text = AsciiOf(address).value_or(std::string());
    const std::size_t zone = text.find('%');
    const std::size_t prefix = text.find('/');
    if (zone != std::string::npos && IsIpv6Address(text.substr(0, zone))) {
        return RefusedAddressMessage(AddressFault::ZoneIndex, address, Ascii(text.substr(zone)));
    }
    if (text.size() > 2 && text.front() == '[' && text.back() == ']' &&
        IsIpv6Address(text.substr(1, text.size() - 2))) {
        return RefusedAddressMessage(AddressFault::Brackets, address,
                                     Ascii(text.substr(1, text.size() - 2)));
    }
    if (prefix != std::string::npos && IsIpv6Address(text.substr(0, prefix))) {
        return RefusedAddressMessage(AddressFault::PrefixLength, address,
                                     Ascii(text.substr(prefix)));
    }
    return RefusedAddressMessage(AddressFault::NotAnAddress, address, {});
}

}  // namespace

std::u16string PlainDecimalAddress(std::u16string_view address) {
    std::u16string plain;
    plain.reserve(address.size());
    bool atNumberStart = true;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char16_t c = address[i];
        const bool lastDigit = i + 1 == address.size() || address[i + 1] == u'.';
        if (c == u'.') {
            atNumberStart = true;
        } else if (atNumberStart && c == u'0' && !lastDigit) {
            continue;
        } else {
            atNumberStart = false;
        }
        plain += c;
    }
    return plain;
}

std::optional<Refusal> RefusedBeforeTheAddress(std::u16string_view domain,
                                               std::u16string_view address) {
    // Both emptiness checks come before both pattern checks.
    if (domain.empty()) {
        return Refusal{OutcomeCode::EmptyDomain, DomainEmptyMessage()};
    }
    if (address.empty()) {
        return Refusal{OutcomeCode::EmptyAddress, AddressEmptyMessage()};
    }
    if (!TestPattern(DomainPattern, domain)) {
        return Refusal{OutcomeCode::RefusedDomain, DomainInvalidMessage()};
    }
    return std::nullopt;
}

CheckedAdd CheckCommandLineAdd(std::u16string_view domain, std::u16string_view address) {
    CheckedAdd add;
    if (std::optional<Refusal> refused = RefusedBeforeTheAddress(domain, address)) {
        add.refusal = std::move(refused);
    } else if (TestPattern(AddressPattern, address)) {
        add.written = PlainDecimalAddress(address);
        add.answers = {ParseIpv4Address(ToUtf8(add.written)), std::nullopt};
    } else {
        const std::optional<std::string> ascii = AsciiOf(address);
        const std::optional<Ipv6Bytes> ipv6 = ascii ? ParseIpv6Address(*ascii) : std::nullopt;
        if (!ipv6) {
            add.refusal = Refusal{OutcomeCode::RefusedAddress, RefusedAddress(address)};
        } else {
            const std::string canonical = Ipv6Text(*ipv6);
            add.written = Ascii(canonical);
            add.answers = ResolverAnswersOf(canonical).value();
        }
    }
    return add;
}

std::optional<Refusal> RemoveRefusal(std::u16string_view domain) {
    if (domain.empty()) {
        return Refusal{OutcomeCode::EmptyDomain, DomainEmptyMessage()};
    }
    // A separator, a line break or a comment sign ends a name on a line, so no line names a
    // domain that holds one; nor one that the file's code page cannot spell.
    constexpr std::u16string_view NeverInAName(u" \t\r\n#\0", 6);
    if (domain.find_first_of(NeverInAName) != std::u16string_view::npos ||
        FromSystemCodePage(ToSystemCodePage(domain)) != domain) {
        return Refusal{OutcomeCode::RefusedDomain, DomainInvalidMessage()};
    }
    return std::nullopt;
}

}  // namespace torvane
