#pragma once

// The messages of the outcomes (outcome_code.h), in the language of this process's messages
// (message_language.h): the window's Chinese, byte for byte its own, or the user's language on
// the command line.

#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// The window's refusals and its add's message, as the window has always worded them.
std::u16string DomainEmptyMessage();
std::u16string AddressEmptyMessage();
std::u16string DomainInvalidMessage();
std::u16string AddressInvalidMessage();
std::u16string MappingAddedMessage();
std::u16string MappingRemovedMessage();

// Why an address that is neither the window's IPv4 address nor an IPv6 address is refused:
// the address as typed, and the IPv6 address it would be without its zone index ("%eth0"), its
// brackets or its prefix length, when it is one of those.
enum class AddressFault { NotAnAddress, ZoneIndex, Brackets, PrefixLength };
std::u16string RefusedAddressMessage(AddressFault fault, std::u16string_view address,
                                     std::u16string_view part);

// The note on earlier lines that keep the domain for the questions of the other family
// (ipv6Lines: those lines are IPv6 ones), naming their addresses.
std::u16string OtherFamilyNote(std::u16string_view domain, bool ipv6Lines,
                               const std::vector<std::u16string>& addresses);

// An add whose mapping takes effect already, the address as the add writes it.
std::u16string InEffectMessage(std::u16string_view domain, std::u16string_view address);

// A remove of a domain that no line names.
std::u16string NoSuchMappingMessage(std::u16string_view domain);

// A restore that found no copy at keptPath.
std::u16string NothingKeptMessage(std::u16string_view keptPath);

// The command line's words for a reset and a restore, done or, with --check, not needed, and
// for a dry run that would change the file.
std::u16string ResetDoneMessage();
std::u16string RestoreDoneMessage();
std::u16string ResetNothingMessage();
std::u16string RestoreNothingMessage();
std::u16string WouldChangeMessage();

}  // namespace torvane
