#pragma once

// The lines of a hosts file as the resolver reads them, on the file's own bytes: a line ends at
// LF (its CR LF or LF is its line ending), a comment runs from "#" to the end of the line, and
// the fields before it are separated by blanks (space, tab, CR, vertical tab, form feed). A
// mapping line begins with an address that the resolver takes (ip_address.h) and has at least
// one name; the resolver skips every other line, and so does everything here. Nothing here
// touches a file.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ip_address.h"

namespace torvane {

// True when the two names are the same name to DNS: ASCII letters compared without regard to
// case, every other byte exactly.
bool SameHostName(std::string_view a, std::string_view b);

// The mapping lines in file order, one a line: the address, a TAB, the names separated by
// single spaces, and LF. Comments, blank lines and lines without a name are left out.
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
};

// Looks at the lines of `lines` where the name occurs, adding what it finds to `found`. The
// text is whole lines, a piece of a file or all of it; a last line may lack its ending.
void LookAtEarlierLines(std::string_view lines, std::string_view name,
                        const ResolverAnswers& address, EarlierLines& found);

// Takes the name, as RemoveHostName does, out of every mapping line that would answer a
// question of the address with another one. Lines of other families and lines that give the
// same answers stay.
NameRemoval TakeNameFromLinesElsewhere(std::string_view content, std::string_view name,
                                       const ResolverAnswers& address);

}  // namespace torvane
