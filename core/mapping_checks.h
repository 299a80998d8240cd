#pragma once

// The checks of a mapping's domain and address as the user typed them, before anything is
// read or written: the window's, in its order and with its messages, and the command line's,
// which takes IPv6 addresses as well. Each refusal has its code and its message.

#include <optional>
#include <string>
#include <string_view>

#include "ip_address.h"
#include "outcome_code.h"

namespace torvane {

// A refused input: its code and its message.
struct Refusal {
    OutcomeCode code;
    std::u16string message;
};

// The address pattern lets a three-digit number keep leading zeros ("001"). Resolvers read
// such a number as octal (Windows) or skip the whole line (glibc), so every number is written
// in plain decimal: the address the user typed, read as decimal.
std::u16string PlainDecimalAddress(std::u16string_view address);

// The checks that the window's add and the command line's share, in the window's order, up
// to the address's own: the first that fails.
std::optional<Refusal> RefusedBeforeTheAddress(std::u16string_view domain,
                                               std::u16string_view address);

// The command line's checks of the domain and the address as typed, and the address as the
// add writes it: the window's IPv4 address in plain decimal, an IPv6 address in its canonical
// text; a zone index ("fe80::1%eth0") and the other forms that are no address are refused with
// a message that says why.
struct CheckedAdd {
    std::optional<Refusal> refusal;  // the first failing check
    std::u16string written;
    ResolverAnswers answers;
};
CheckedAdd CheckCommandLineAdd(std::u16string_view domain, std::u16string_view address);

// The remove's checks: the first that fails, or nothing. A separator, a line break or a
// comment sign ends a name on a line, so no line names a domain that holds one; nor one that
// the file's code page cannot spell.
std::optional<Refusal> RemoveRefusal(std::u16string_view domain);

}  // namespace torvane
