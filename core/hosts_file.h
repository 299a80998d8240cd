#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hosts_change.h"
#include "hosts_history.h"
#include "hosts_sets.h"
#include "outcome_code.h"
#include "outcome_messages.h"

namespace torvane {

// Every caller names the hosts file: the program passes HostsFilePath, tests a file of
// their own.

// The window's add: checks the domain and the IPv4 address as typed and, when both pass,
// appends "address TAB domain" to the hosts file, the address in plain decimal. So that the
// new address counts, the domain first comes off every earlier mapping line that would answer
// a question about IPv4 with another address (hosts_lines.h); when no line has to change, the
// add only appends. Returns the one message for the user. A failed write throws WriteError
// instead of returning a message.
std::u16string AddMapping(std::u16string_view domain, std::u16string_view address,
                          std::u16string_view hostsPath);

// What a change of the command line came to: its code, its message, and for an add a note for
// the user, or nothing, about earlier lines that keep the domain for the questions of the
// other family.
struct ChangeOutcome {
    OutcomeCode code = OutcomeCode::Failed;
    std::u16string message;
    std::u16string note{};
    bool operator==(const ChangeOutcome&) const = default;
};

// The command line's add, which the privileged writer makes for the window too: the window's
// add, with an IPv6 address taken as well. That address is written in its canonical text
// (Ipv6Text), and the domain comes off every earlier line that would answer a question about
// IPv6 with another address. A zone index ("fe80::1%eth0") and the other forms that are no
// address are refused with a message that says why; nothing is written then.
// With AddMode::UnlessInEffect (the command line's own add) nothing is written where the
// mapping takes effect already (TakesEffect) and the message is MappingInEffectMessage; where
// the file cannot be opened for writing (no rights, a read-only mount), it is then read
// without a lock, so that an add that needs no write needs no rights either.
ChangeOutcome AddIpv4OrIpv6Mapping(std::u16string_view domain, std::u16string_view address,
                                   std::u16string_view hostsPath, AddMode mode = AddMode::Always);

// The message of an add that found its mapping in effect; the address as typed, shown as the
// add writes it.
std::u16string MappingInEffectMessage(std::u16string_view domain, std::u16string_view address);

// Takes the domain out of every mapping line of the hosts file that names it (hosts_lines.h).
// Returns the outcome: EmptyDomain or RefusedDomain (DomainEmptyMessage, DomainInvalidMessage)
// when the domain cannot be a name on a line (nothing is read or written), Removed
// (MappingRemovedMessage), or NotPresent (NoSuchMappingMessage) when no line names it and
// nothing was written. The file is read and
// written back under its lock, so that an add made meanwhile is not lost. Throws ReadError or
// WriteError on failure, the file left as it was.
ChangeOutcome RemoveMapping(std::u16string_view domain, std::u16string_view hostsPath);

// Replaces the hosts file with the text plus this system's line break (LineBreak), after
// keeping the content it replaces beside it as "hosts.torvane-before-reset"
// (ReplaceFileContentKeepingOld). Returns the history's note (ChangeRecorder), or nothing.
// Throws WriteError on failure.
std::u16string ResetHostsFile(std::u16string_view text, std::u16string_view hostsPath);

// Puts back, byte for byte, the file that the last reset replaced, through the same safe
// replacement. Returns the history's note, or nothing. Throws Error with the code NothingKept
// when no reset kept one, and ReadError or WriteError on failure; the file is left as it was.
std::u16string RestoreHostsFile(std::u16string_view hostsPath);

// Every change above, and the undo below, is recorded in the file's history (hosts_history.h)
// before it is written; a note of the history (set aside, not kept) joins the outcome's note.

// The history of the hosts file against what the file holds now, read without a lock and
// without rights.
HistoryView LookAtHistory(std::u16string_view hostsPath);

// Reverts change `number` of the history, or the newest change, where the lines that it added
// and removed are still as it left them and nothing outside this program changed the file
// since (PlanUndo); the undo is a change of its own in the history. Returns Undone, or
// UndoRefused, NoSuchChange or HistoryDamaged with the message that says why, nothing having
// been written. Throws ReadError or WriteError on failure, the file left as it was.
ChangeOutcome UndoChange(std::optional<std::uint64_t> number, std::u16string_view hostsPath);

// A dry run of a change: what it would make of the file, read without a lock, without rights
// and without writing, decided as the change decides it (hosts_change.h). Messages are those
// the change would return; a refused input leaves `before` and `after` empty, and a change
// that would change nothing has `after` equal to `before`. A missing file reads as empty where
// the change would create it (an add, a reset). Each throws what its change throws when the
// file cannot be read.
struct ChangePreview {
    OutcomeCode code = OutcomeCode::Failed;  // the change's: Reset or Restored where it changes
    std::u16string message;                  // empty for a reset and a restore, which return none
    std::string before;
    std::string after;
    std::u16string note{};  // an add's (ChangeOutcome)
};

// As AddIpv4OrIpv6Mapping with AddMode::UnlessInEffect; `note` is that add's note.
ChangePreview PreviewAddMapping(std::u16string_view domain, std::u16string_view address,
                                std::u16string_view hostsPath);
ChangePreview PreviewRemoveMapping(std::u16string_view domain, std::u16string_view hostsPath);
ChangePreview PreviewReset(std::u16string_view text, std::u16string_view hostsPath);
// Throws Error, as RestoreHostsFile does, when no reset kept a copy.
ChangePreview PreviewRestore(std::u16string_view hostsPath);
// A set verb (hosts_sets.h) on the hosts file, under its lock and recorded in its history as
// `source` names the lines that a load read (a file's path, "-" for standard input). Returns its
// outcome: the set verb's own codes, or its refusal, nothing having been written. A verb that
// changes nothing needs no rights: it is decided on a look without the lock first. Throws
// ReadError or WriteError on failure, the file left as it was.
ChangeOutcome ChangeSets(const SetCommand& command, std::u16string_view hostsPath,
                         std::string_view source = {});
ChangePreview PreviewSets(const SetCommand& command, std::u16string_view hostsPath);

ChangePreview PreviewUndo(std::optional<std::uint64_t> number, std::u16string_view hostsPath);

}  // namespace torvane
