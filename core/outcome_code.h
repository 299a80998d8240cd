#pragma once

#include <optional>
#include <string_view>

namespace torvane {

// What a request came to, as programs read it: the command line's --json "code", the
// privileged writer's answer and the Ansible module's "code" carry it, the same in every
// language, and each caller decides by it and makes its message from it, never from a
// message's words. The names are kept as they are once published; a new outcome gets a new one.
enum class OutcomeCode {
    Added,            // the mapping line was appended (and the domain taken off earlier lines)
    InEffect,         // the mapping takes effect already; nothing was written
    Removed,          // the domain was taken off every line that named it
    NotPresent,       // no line names the domain; nothing was written
    Reset,            // the file holds the stock text; the text it replaced was kept
    AlreadyStock,     // a dry run: the file holds the stock text already
    Restored,         // the file that the last reset replaced is back
    AlreadyRestored,  // a dry run: the file is what the last reset replaced already
    NothingKept,      // a restore found no kept copy; nothing was written
    Listed,           // the list of mappings, or of the history's changes, was read
    Shown,            // one change of the history was shown
    Undone,           // the change was undone; the undo is a change of its own in the history
    UndoRefused,      // the lines that the change made are no longer as it left them, or the
                      // file was changed outside Torvane since; nothing was written
    NoSuchChange,     // the history holds no such change, or no longer what undoes it
    HistoryDamaged,   // what lies where the history belongs is no history to read
    EmptyDomain,      // refused: no domain
    EmptyAddress,     // refused: no address
    RefusedDomain,    // refused: not a domain that a hosts line can hold
    RefusedAddress,   // refused: not an address of the kind asked for
    Locked,           // another program held the file's lock past the wait; nothing was written
    ReadFailed,       // the file could not be read; nothing was written
    WriteFailed,      // the file could not be written; it was left as it was
    RightsRefused,    // the password was not given, or polkit refused; nothing was written
    NoAgent,          // no way to ask for the password (no agent, no terminal)
    NoPolkit,         // polkit could not be reached to ask for the password
    WriterFailed,     // the privileged writer did not run, or gave no answer
    BadRequest,       // the privileged writer refused a request that is not well formed
    SetAdded,         // the set maps the name at the address (the set was made where missing)
    SetRemoved,       // the set no longer maps the name
    SetLoaded,        // the set's lines were replaced by those of a file
    SwitchedOn,       // the set is on (with "use", every other set off)
    SwitchedOff,      // the set is off, its lines kept
    SetDeleted,       // the set and its lines are gone
    Disabled,         // the lines that mapped the name are kept but off
    Enabled,          // the lines that "disable" kept are back
    NoSuchSet,        // the file has no set of that name; nothing was written
    RefusedSetName,   // refused: not a set name
    BrokenSets,       // refused: the sets' markers are broken; nothing was written
    RefusedLine,      // refused: a line of the file to load; nothing was written
    SetConflict,      // refused: a line that a set or "disable" kept was changed since
    Failed,           // any other failure; nothing was reported as done
};

// The code's published name, such as "in_effect".
std::string_view CodeName(OutcomeCode code);

// The code of a published name, or nothing for a name that is none.
std::optional<OutcomeCode> CodeNamed(std::string_view name);

}  // namespace torvane
