#include "hosts_file.h"

#include "hosts_constants.h"
#include "module1.h"
#include "resolver_cache.h"

namespace torvane {

namespace {

// The address pattern lets a three-digit number keep leading zeros ("001"). Resolvers read
// such a number as octal (Windows) or skip the whole line (glibc), so every number is written
// in plain decimal: the address the user typed, read as decimal.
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

}  // namespace

std::u16string AddMapping(std::u16string_view domain, std::u16string_view address,
                          std::u16string_view hostsPath) {
    // Both emptiness checks come before both pattern checks.
    if (domain.empty()) {
        return std::u16string(DomainEmptyMessage);
    }
    if (address.empty()) {
        return std::u16string(AddressEmptyMessage);
    }
    if (!TestPattern(DomainPattern, domain)) {
        return std::u16string(DomainInvalidMessage);
    }
    if (!TestPattern(AddressPattern, address)) {
        return std::u16string(AddressInvalidMessage);
    }
    std::u16string line = PlainDecimalAddress(address);
    line += u'\t';
    line += domain;
    WriteTextFile(line, hostsPath, true);
    FlushResolverCache();
    return std::u16string(MappingAddedMessage);
}

void ResetHostsFile(std::u16string_view text, std::u16string_view hostsPath) {
    WriteTextFile(text, hostsPath, false);
    FlushResolverCache();
}

}  // namespace torvane
