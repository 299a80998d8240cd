#pragma once

// Sets of mappings, kept in the hosts file itself between whole-line markers of their own, so
// that the file alone is the truth:
//
//     #[torvane-set staging on]
//     10.0.0.5	www.example.test
//     #[torvane-set-end staging]
//
// A set that is off has each line between its markers behind one exact prefix, "#[off]", which
// the resolver skips as a comment and which comes off again byte for byte. While a set is on,
// each of its names answers only the set's address for the questions of that address's family:
// a line elsewhere that would answer such a question with another address gives the name up,
// reversibly, as a pair: "#[torvane-taken NAME]" before the whole line as it was, then the line
// without the name (left out when no name remains). Switching the set off gives the line back.
// A name turned off outside the sets ("disable") is kept the same way, behind
// "#[torvane-disabled]". Nothing here touches a file: each plan takes the content and gives the
// new one.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ip_address.h"
#include "line_diff.h"
#include "outcome_code.h"

namespace torvane {

// A set's place in the content.
struct SetBlock {
    std::string name;
    bool on = false;
    std::size_t beginLine = 0;  // of its markers, from 1
    std::size_t endLine = 0;
    std::size_t begin = 0;  // byte offsets: from the start of its first marker
    std::size_t end = 0;    // to the end of its last one, line ending included
    std::size_t mappings = 0;
};

// The sets of the content, or where their markers are broken: a start without an end, an end
// without a start, one name started twice, a block inside another, a marker inside a line.
struct SetLayout {
    std::vector<SetBlock> sets;
    std::optional<std::size_t> brokenLine;
    std::string brokenWhat;  // in English
};
SetLayout ReadSets(std::string_view content);

// A set's name: letters, digits, "-", "_" and ".", at most 64 of them.
bool IsSetName(std::string_view name);

// What a set verb makes of the content. `content` is the new content when `changed` (unless only
// the places were asked for, SetResult::Places); `code` says what it came to (or why it was
// refused, with `message` and nothing changed); `note` says what else the change did, such as a
// name taken from another set that is on.
struct SetChange {
    OutcomeCode code = OutcomeCode::Failed;
    bool changed = false;
    std::string content;
    std::u16string message;
    std::u16string note;
    std::vector<TextHunk> hunks{};  // where `content` differs from the content given
};

// Whether a plan joins the new content, or gives only the places that it changed, which the
// change of a large file writes beside the content it read, never copying that whole.
enum class SetResult { Content, Places };

// The mapping of the name at the address (written as the command line's add writes it) into the
// set, which is made, off, where it does not exist yet.
SetChange PlanSetAdd(std::string_view content, std::string_view set, std::u16string_view domain,
                     std::u16string_view address, SetResult result = SetResult::Content);
SetChange PlanSetRemove(std::string_view content, std::string_view set, std::u16string_view domain,
                        SetResult result = SetResult::Content);
// The set's mappings replaced by the hosts lines of `lines`: each mapping line checked as an
// add checks it; comments and blank lines are kept as they are.
SetChange PlanSetLoad(std::string_view content, std::string_view set, std::string_view lines,
                      SetResult result = SetResult::Content);
enum class SetSwitch { On, Off, Use };
SetChange PlanSetSwitch(std::string_view content, std::string_view set, SetSwitch to,
                        SetResult result = SetResult::Content);
SetChange PlanSetDelete(std::string_view content, std::string_view set,
                        SetResult result = SetResult::Content);
SetChange PlanDisable(std::string_view content, std::u16string_view domain,
                      SetResult result = SetResult::Content);
SetChange PlanEnable(std::string_view content, std::u16string_view domain,
                     SetResult result = SetResult::Content);

// Takes the name off the lines that sets and "disable" keep (the line as it was, behind its
// mark) where `from` accepts the line's answers, so that a line given back later does not bring
// back what an add or a remove took away. Nothing when no kept line names it.
std::optional<std::string> TakeNameFromKeptLines(
    std::string_view content, std::string_view name,
    const std::function<bool(const ResolverAnswers&)>& from);

// One set verb of the command line, as the privileged writer also receives it.
enum class SetVerb { Add, Remove, Load, On, Off, Use, Delete, Disable, Enable };
struct SetCommand {
    SetVerb verb = SetVerb::On;
    std::string set;         // UTF-8, as typed
    std::u16string domain;   // add, remove, disable, enable
    std::u16string address;  // add
    std::string lines;       // load: the file's bytes
};
SetChange PlanSetCommand(std::string_view content, const SetCommand& command,
                         SetResult result = SetResult::Content);

// The verb's name as the history and the command line give it: "set on", "disable".
std::string SetVerbName(SetVerb verb);

// The verb's own word, as `set` takes it and the privileged writer's request names it: "on",
// "disable"; and the verb of such a word, or nothing for a word that names none.
std::string_view SetVerbWord(SetVerb verb);
std::optional<SetVerb> SetVerbNamed(std::string_view word);

// The content's sets for `set list`: name, on or off and how many names each maps.
std::vector<SetBlock> SetsOf(std::string_view content);

// A mapping line with the set it stands in: every mapping line that is on, and those of the
// sets that are off, for `list`.
struct ListedMapping {
    std::size_t line = 0;
    std::string address;
    std::vector<std::string> names;
    std::optional<std::string> set;
    bool on = true;
};
std::vector<ListedMapping> MappingsWithSets(std::string_view content);

// One set's lines as they are when it is on, for `set show`; nothing for no such set.
std::optional<std::string> SetLines(std::string_view content, std::string_view set);

}  // namespace torvane
