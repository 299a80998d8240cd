#pragma once

// The protocol between the programs that change the hosts file (the window and torvane-hosts)
// and torvane-hosts-write, the privileged program that makes the one change to it. All ends
// link this library, so they cannot drift apart.
//
// Request, on the writer's standard input: netstrings ("<decimal length>:<bytes>,", no leading
// zeros), every field UTF-8, nothing after the last field, at most MaxRequestBytes in all:
//
//     3:add,<domain>,<address>,        e.g. 3:add,8:abcd.com,9:127.0.0.1,
//     6:ensure,<domain>,<address>,     the command line's add: as add, but where the mapping
//                                      takes effect already nothing is written
//     5:reset,<text>,                  the text may hold any character, CR, LF and NUL too
//     6:remove,<domain>,               e.g. 6:remove,8:abcd.com,
//     7:restore,                       puts back the file that the last reset replaced
//     4:undo,<number>,                 reverts change <number> of the history (decimal, from
//                                      1), or with an empty field the newest change
//     3:set,<verb>,<set>,<domain>,<address>,<lines>,<source>,
//                                      a set verb (hosts_sets.h): add, remove, load, on, off,
//                                      use, delete, disable, enable; the fields that the verb
//                                      does not take are empty; <lines> are a load's file,
//                                      read by the caller, and <source> the name the caller
//                                      gave it, for the history only
//
// A request may start with the language of the messages it wants back, "8:language,2:en," or
// "8:language,2:zh,"; without it they are Chinese, the window's.
//
// There is no path field: the writer only ever writes the hosts file of the system.
//
// Answer, on the writer's standard output, also netstrings of UTF-8 text. Each starts with
// its kind and the outcome's code (outcome_code.h: CodeName, such as "in_effect"), by which the
// callers decide; the text is for showing:
//
//     7:message,<code>,<text>,            the add's message, the remove's, the undo's; empty
//                                         after a reset or a restore
//     7:message,<code>,<text>,<note>,     the message and its note (never empty): an add's on
//                                         earlier lines that keep the domain for the other
//                                         family, the history's (hosts_history.h)
//     11:write-error,<code>,<text>,<errno>,<category>,
//                                         WriteError or ReadError: its message, its error value in
//                                         decimal and "generic" or "system" for its category
//     5:error,<code>,<text>,              another error of the core, e.g. PatternError
//     13:request-error,<code>,<text>,     the request was refused (bad_request); nothing was
//                                         written
//
// Exit status of the writer, one for each kind of answer:
//
//     | status | answer        | meaning                                            |
//     |--------|---------------|----------------------------------------------------|
//     | 0      | message       | done: mapping added or removed, add or remove      |
//     |        |               | refused by its checks, no line to remove, hosts    |
//     |        |               | file reset or restored                             |
//     | 1      | write-error   | the hosts file could not be written; left as it was|
//     | 2      | error         | another core error, such as a restore with nothing |
//     |        |               | kept; nothing was written                          |
//     | 3      | request-error | bad request (framing, verb, fields, UTF-8, size,   |
//     |        |               | arguments); nothing was written                    |
//
// Any other status (pkexec's 126 and 127, a signal) means the writer did not answer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "message_language.h"
#include "outcome_code.h"
#include "protocol_error.h"

namespace torvane {

// A larger request is refused unread beyond this: the stock hosts text is under 1 KiB, so
// this only bounds what a caller can make a root process hold in memory.
inline constexpr std::size_t MaxRequestBytes = 64 * 1024 * 1024;

// Fields are UTF-8 as typed; the writer runs the command line's add (AddIpv4OrIpv6Mapping),
// with its checks, for both callers: the window sends only what its own checks passed.
struct AddRequest {
    std::string domain;
    std::string address;
    bool unlessInEffect = false;  // "ensure": nothing is written where the mapping takes effect
    bool operator==(const AddRequest&) const = default;
};

struct ResetRequest {
    std::string text;  // written as it is, followed by the line break (LineBreak)
    bool operator==(const ResetRequest&) const = default;
};

// Fields are UTF-8 as typed; the writer runs the remove's checks itself.
struct RemoveRequest {
    std::string domain;
    bool operator==(const RemoveRequest&) const = default;
};

struct RestoreRequest {
    bool operator==(const RestoreRequest&) const = default;
};

struct UndoRequest {
    std::optional<std::uint64_t> number;  // the newest change when nothing
    bool operator==(const UndoRequest&) const = default;
};

// Fields are UTF-8 as typed; the writer runs the set verb's checks itself.
struct SetRequest {
    std::string verb;
    std::string set;
    std::string domain;
    std::string address;
    std::string lines;
    std::string source{};  // shown in the history; never opened
    bool operator==(const SetRequest&) const = default;
};

using WriterRequest =
    std::variant<AddRequest, ResetRequest, RemoveRequest, RestoreRequest, UndoRequest, SetRequest>;

// With a language, the request asks for the messages in it.
std::string EncodeRequest(const WriterRequest& request,
                          std::optional<MessageLanguage> language = std::nullopt);

// Throws ProtocolError for anything but a well-formed request of at most MaxRequestBytes. The
// language that it asks for goes to `language` where that is given.
WriterRequest DecodeRequest(std::string_view bytes, MessageLanguage* language = nullptr);

enum class AnswerKind { Message, WriteError, Error, RequestError };

struct WriterAnswer {
    AnswerKind kind = AnswerKind::Message;
    std::string text;          // UTF-8
    std::error_code reason{};  // WriteError only; generic or system category, value >= 0
    std::string note{};        // Message only, UTF-8; empty when there is none
    OutcomeCode code = OutcomeCode::Failed;
    bool operator==(const WriterAnswer&) const = default;
};

// Throws ProtocolError when the answer cannot be expressed: a write error whose reason is
// not of the generic or system category or has a negative value, a note on another answer
// than a message.
std::string EncodeAnswer(const WriterAnswer& answer);

// Throws ProtocolError for anything but a well-formed answer.
WriterAnswer DecodeAnswer(std::string_view bytes);

// The writer's exit status for an answer of this kind, as in the table above.
int ExitStatusOf(AnswerKind kind);

}  // namespace torvane
