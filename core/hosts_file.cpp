#include "hosts_file.h"

#include "hosts_constants.h"
#include "module1.h"

namespace torvane {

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
    std::u16string line;
    line.reserve(address.size() + 1 + domain.size());
    line += address;
    line += u'\t';
    line += domain;
    WriteTextFile(line, hostsPath, true);
    return std::u16string(MappingAddedMessage);
}

void ResetHostsFile(std::u16string_view text, std::u16string_view hostsPath) {
    WriteTextFile(text, hostsPath, false);
}

}  // namespace torvane
