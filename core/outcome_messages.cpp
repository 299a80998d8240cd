#include "outcome_messages.h"

#include "message_language.h"

namespace torvane {

std::u16string DomainEmptyMessage() {
    return Tr("The domain must not be empty!");
}

std::u16string AddressEmptyMessage() {
    return Tr("The IP address must not be empty!");
}

std::u16string DomainInvalidMessage() {
    return Tr("The domain is not valid!");
}

std::u16string AddressInvalidMessage() {
    return Tr("The IP address is not valid!");
}

std::u16string MappingAddedMessage() {
    return Tr("The mapping was added!");
}

std::u16string MappingRemovedMessage() {
    return Tr("The mapping was removed!");
}

std::u16string RefusedAddressMessage(AddressFault fault, std::u16string_view address,
                                     std::u16string_view part) {
    switch (fault) {
        case AddressFault::ZoneIndex:
            return Filled(Tr("The IP address is not valid: an IPv6 address cannot have a zone "
                             "index (%1$s); the system's resolver skips such a line."),
                          {InQuotes(part)});
        case AddressFault::Brackets:
            return Filled(Tr("The IP address is not valid: an IPv6 address has no brackets; "
                             "write it as %1$s."),
                          {InQuotes(part)});
        case AddressFault::PrefixLength:
            return Filled(Tr("The IP address is not valid: an address in the hosts file has no "
                             "prefix length (%1$s)."),
                          {InQuotes(part)});
        case AddressFault::NotAnAddress:
            break;
    }
    return Filled(Tr("The IP address is not valid: %1$s is neither an IPv4 address (such as "
                     "192.0.2.7) nor an IPv6 address (such as 2001:db8::1)."),
                  {InQuotes(address)});
}

std::u16string OtherFamilyNote(std::u16string_view domain, bool ipv6Lines,
                               const std::vector<std::u16string>& addresses) {
    std::u16string list;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) {
            list += Tr(", ");
        }
        list += addresses[i];
    }
    return Filled(ipv6Lines
                      ? Tr("Note: the lines of the hosts file that point %1$s to the IPv6 "
                           "address %2$s are kept; clients that prefer IPv6 (such as browsers "
                           "and curl) may still go there.")
                      : Tr("Note: the lines of the hosts file that point %1$s to the IPv4 "
                           "address %2$s are kept; clients that use or prefer IPv4 may still "
                           "go there."),
                  {InQuotes(domain), list});
}

std::u16string InEffectMessage(std::u16string_view domain, std::u16string_view address) {
    return Filled(Tr("The domain %1$s already points to %2$s in the hosts file; nothing was "
                     "changed."),
                  {InQuotes(domain), address});
}

std::u16string NoSuchMappingMessage(std::u16string_view domain) {
    return Filled(Tr("No line of the hosts file names the domain %1$s; nothing was changed."),
                  {InQuotes(domain)});
}

std::u16string NothingKeptMessage(std::u16string_view keptPath) {
    return Filled(Tr("Nothing to restore: the copy kept before a reset, %1$s, is not there; "
                     "the hosts file was not changed."),
                  {InQuotes(keptPath)});
}

std::u16string ResetDoneMessage() {
    return Tr("The hosts file was reset!");
}

std::u16string RestoreDoneMessage() {
    return Tr("The hosts file from before the reset is back.");
}

std::u16string ResetNothingMessage() {
    return Tr("The hosts file holds the stock content already; nothing was changed.");
}

std::u16string RestoreNothingMessage() {
    return Tr("The hosts file is what was kept before the reset already; nothing was changed.");
}

std::u16string WouldChangeMessage() {
    return Tr("The hosts file would change (see the diff); with --check, nothing was written.");
}

}  // namespace torvane
