#pragma once

// One change in a hosts file's history and the bytes that keep it: what the history log holds
// for each change, and the log's own framing. Nothing here touches a file.
//
// The log is a run of frames, each a netstring (netstring.h) of its fields followed by the
// XXH64 of those bytes in 16 hexadecimal digits and LF, so that a frame cut short by a crash
// is told apart from one that was damaged. The first frame is the header; every other is one
// change, in the order they were made.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "line_diff.h"

namespace torvane {

// Bytes that are no history of this program: what is wrong, in English, for a message.
class HistoryFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where a change keeps what undoes it: in its frame, in a file of its own beside the log (when
// it is larger than InlineUndoLimit), or nowhere, when it alone is larger than the history may
// hold.
enum class UndoPlace { Inline, Attached, NotKept };

inline constexpr std::size_t InlineUndoLimit = 4096;

struct ChangeRecord {
    std::uint64_t number = 0;
    std::string time;  // UTC, "2027-01-05T02:30:12Z"
    std::string user;
    std::string verb;  // add, remove, reset, restore, undo
    std::vector<std::string> operands;
    std::uint64_t beforeHash = 0;  // ContentHash of the file before and after the change
    std::uint64_t beforeSize = 0;
    std::uint64_t afterHash = 0;
    std::uint64_t afterSize = 0;
    std::uint64_t linesAdded = 0;
    std::uint64_t linesRemoved = 0;
    UndoPlace undoPlace = UndoPlace::NotKept;
    std::string undo;            // Inline: the hunks' bytes (EncodeHunks)
    std::uint64_t undoSize = 0;  // Attached: the size and hash of the attached file
    std::uint64_t undoHash = 0;
    bool operator==(const ChangeRecord&) const = default;
};

std::string EncodeHunks(const std::vector<TextHunk>& hunks);
// Throws HistoryFormatError.
std::vector<TextHunk> DecodeHunks(std::string_view bytes);

// The file that holds an attached undo: "<number>.undo".
std::string AttachedUndoName(std::uint64_t number);

std::string EncodeHeader(std::uint64_t droppedThrough);
std::string EncodeRecord(const ChangeRecord& record);

// What a log holds. A frame that the end of the bytes cuts short, which a crash while it was
// appended leaves, is not taken: `whole` is where the last whole frame ends.
struct HistoryLog {
    std::uint64_t droppedThrough = 0;  // the changes up to this number were dropped
    std::vector<ChangeRecord> records;
    std::vector<std::size_t> ends;  // where each record's frame ends in the bytes
    std::size_t headerEnd = 0;      // 0 when the bytes hold no whole header: a log to begin anew
    std::size_t whole = 0;
    bool cutShort = false;
};

// Empty bytes are an empty log. Throws HistoryFormatError for bytes that are no log: a wrong
// header, a frame that does not match its hash, fields out of order, numbers that do not grow.
// With LogDetail::Summary each record holds its number, hashes, sizes, lines and where its undo
// is, but not its texts (time, user, verb, operands, inline undo): what a change needs of the
// records before it, read at every change.
enum class LogDetail { Whole, Summary };
HistoryLog ParseHistoryLog(std::string_view bytes, LogDetail detail = LogDetail::Whole);

}  // namespace torvane
