#pragma once

// The lines of a hosts file as the resolver reads them, on the file's own bytes: a line ends at
// LF (its CR LF or LF is its line ending), a comment runs from "#" to the end of the line, and
// the fields before it are separated by blanks (space, tab, CR, vertical tab, form feed). A
// mapping line begins with an address that the resolver takes (ip_address.h) and has at least
// one name; the resolver skips every other line, and so does everything here. Nothing here
// touches a file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ip_address.h"

namespace torvane {

// True when the two names are the same name to DNS: ASCII letters compared without regard to
// case, every other byte exactly.
bool SameHostName(std::string_view a, std::string_view b);

// A mapping line: where it is, its address and its names, viewing the content's bytes.
struct Mapping {
    std::size_t line = 0;  // 1 for the content's first line
    std::string_view address;
    std::vector<std::string_view> names;
};

// The mapping lines in file order. Comments, blank lines and lines without a name are left
// out.
std::vector<Mapping> Mappings(std::string_view content);

// The mapping lines in file order, one a line: the address, a TAB, the names separated by
// single spaces, and LF.
std::string MappingList(std::string_view content);

struct NameRemoval {
    std::string content;
    std::size_t linesChanged = 0;  // lines removed or shortened; 0 when no line names it
};

// Takes the name out of every mapping line that names it. A line that names only it goes whole,
// with its line ending; on a line with more names the name goes with the separator after it, or
// with the one before it when it is the line's last name, and the other names and any comment
// stay. The address is never taken for a name. Every other byte stays as it was.
NameRemoval RemoveHostName(std::string_view content, std::string_view name);

// What an add of the name finds on the mapping lines that name it already. The resolver takes
// the first line that names it for each question, so a line that would answer a question of
// the new address with another one (AnswersElsewhere) must give the name up.
struct EarlierLines {
    bool mustChange = false;
    // The addresses, as written and each once, of the lines that keep the name and answer
    // questions of a family that the new address does not: those questions still go there.
    std::vector<std::string> otherFamily;
    // For each family that the new address answers, whether the first line that names it and
    // answers such a question answers it with the new address; nothing while no line does.
    std::optional<bool> ipv4Here;
    std::optional<bool> ipv6Here;
};

// Looks at the lines of `lines` where the name occurs, adding what it finds to `found`. The
// text is whole lines, a piece of a file or all of it; a last line may lack its ending.
void LookAtEarlierLines(std::string_view lines, std::string_view name,
                        const ResolverAnswers& address, EarlierLines& found);

// True when the mapping takes effect already, as `found` holds it for the whole content: for
// each family that the address answers, the first line that names the name and answers such a
// question answers it with the address, so no earlier line maps the name elsewhere. Later
// lines elsewhere do not count: the resolver never reaches them.
bool TakesEffect(const EarlierLines& found, const ResolverAnswers& address);

// Takes the name, as RemoveHostName does, out of every mapping line that would answer a
// question of the address with another one. Lines of other families and lines that give the
// same answers stay.
NameRemoval TakeNameFromLinesElsewhere(std::string_view content, std::string_view name,
                                       const ResolverAnswers& address);

// True when the mapping of the name to the IPv4 address takes effect already: the first mapping
// line that names it and that an add at this address would not leave alone maps it to this
// address, so no earlier line maps it elsewhere. It judges each line as
// TakeNameFromOtherIpv4Lines does, so that an add that finds its mapping in effect is one that
// would take the name off no line before it.
bool MappingTakesEffect(std::string_view content, std::string_view name, std::uint32_t address);

}  // namespace torvane
