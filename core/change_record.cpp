/*
 * Turns change records and undo hunks into bytes and back. A log is a row of frames, first a
 * header and then one for each change, and every frame carries a hash of its fields. Encoding
 * collects fields as netstrings and frames them; parsing checks the frame first and only then
 * reads its fields, in the same order. A log that ends inside a frame is reported as cut short
 * with the frames before it kept, while any other fault throws HistoryFormatError. Hunks use the
 * same fields but no frame of their own.
 */
#include "change_record.h"

#include <charconv>
#include <utility>

#include "content_hash.h"
#include "netstring.h"
#include "protocol_error.h"

namespace torvane {

namespace {

constexpr std::string_view Magic = "torvane-history";
constexpr std::string_view Version = "1";
// The frame arithmetic in CutShort and ParseHistoryLog relies on HashText writing exactly this
// many characters.
constexpr std::size_t HashDigits = 16;

// For 100 bytes of fields the frame is 122 bytes: "100:", the fields, a comma, 16 characters of
// hash and LF. The hash covers the fields alone, without the length before them.
std::string Framed(const std::string& fields) {
    std::string frame;
    AppendNetstring(frame, fields);
    frame += HashText(HashOf(fields));
    frame += '\n';
    return frame;
}

void AppendNumber(std::string& out, std::uint64_t value) {
    AppendNetstring(out, std::to_string(value));
}

// ParseRecord compares against these same words, so a word changed here must change there too, and
// logs already written would no longer be read.
std::string_view UndoPlaceName(UndoPlace place) {
    switch (place) {
        case UndoPlace::Inline:
            return "inline";
        case UndoPlace::Attached:
            return "attached";
        case UndoPlace::NotKept:
            break;
    }
    return "none";
}

// The fields of a frame, one at a time; every fault is the log's.
class Fields {
  public:
    explicit Fields(std::string_view bytes) : reader_(bytes) {}

    // Every call takes the next field, so callers must ask in the order of writing. A fault of the
    // netstring reader is rethrown as the log's own, so callers have one type to catch.
    std::string_view Text() {
        try {
            return reader_.Next();
        } catch (const ProtocolError& error) {
            throw HistoryFormatError(error.what());
        }
    }
    // Accepts just the spelling that AppendNumber writes: "0" and "17" pass, while an empty field,
    // "017", "+5", "5x" and anything beyond 64 bits throw.
    std::uint64_t Number() {
        const std::string_view text = Text();
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
            (text.size() > 1 && text[0] == '0')) {
            throw HistoryFormatError("a number of the history is not one");
        }
        return value;
    }
    std::uint64_t Hash() {
        std::uint64_t hash = 0;
        if (!ParseHashText(Text(), hash)) {
            throw HistoryFormatError("a hash of the history is not one");
        }
        return hash;
    }
    // Called after the last known field, so that a frame with extra fields is refused and not half
    // understood.
    void End() {
        if (!reader_.AtEnd()) {
            throw HistoryFormatError("a frame of the history has fields too many");
        }
    }

  private:
    NetstringReader reader_;
};

// Whether the bytes end inside the frame that begins them: a length without its colon, or
// fewer bytes than the length, the hash and LF need. Any other fault is damage.
bool CutShort(std::string_view rest) {
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        ++digits;
    }
    if (digits == rest.size()) {
        // Nothing but digits may be a length whose rest was never written. The largest 64-bit
        // number has 20 digits, so a longer row cannot be one.
        return digits <= 20;
    }
    std::size_t length = 0;
    const auto [end, fault] = std::from_chars(rest.data(), rest.data() + digits, length);
    if (rest[digits] != ':' || fault != std::errc() || digits == 0) {
        // Not cut short but malformed: the netstring reader then meets the same bytes and throws.
        return false;
    }
    // "5:hello," needs 25 bytes with its hash and LF, so 24 are cut short. The length is compared
    // alone first, so that a huge one cannot overflow the sum.
    return length > rest.size() || digits + 1 + length + 1 + HashDigits + 1 > rest.size();
}

// Reads the fields in the order in which EncodeRecord writes them. Without LogDetail::Whole the
// record keeps its numbers and hashes, but its texts, operands and inline undo stay empty.
ChangeRecord ParseRecord(std::string_view fields, LogDetail detail) {
    Fields in(fields);
    if (in.Text() != "change") {
        throw HistoryFormatError("a frame of the history is no change");
    }
    const bool whole = detail == LogDetail::Whole;
    // The texts are checked as fields either way, and kept only where they are asked for.
    const auto text = [&](std::string& into) {
        const std::string_view field = in.Text();
        if (whole) {
            into = field;
        }
    };
    ChangeRecord record;
    record.number = in.Number();
    text(record.time);
    text(record.user);
    text(record.verb);
    const std::uint64_t operands = in.Number();
    // An operand takes at least the three bytes of "0:,", so a count above the frame's size cannot
    // be true.
    if (operands > fields.size()) {
        throw HistoryFormatError("a change of the history has more operands than bytes");
    }
    // The operands are read even when they are not kept, because the hashes and sizes come after
    // them.
    for (std::uint64_t i = 0; i < operands; ++i) {
        std::string operand;
        text(operand);
        if (whole) {
            record.operands.push_back(std::move(operand));
        }
    }
    record.beforeHash = in.Hash();
    record.beforeSize = in.Number();
    record.afterHash = in.Hash();
    record.afterSize = in.Number();
    record.linesAdded = in.Number();
    record.linesRemoved = in.Number();
    const std::string_view place = in.Text();
    if (place == "inline") {
        record.undoPlace = UndoPlace::Inline;
        text(record.undo);
    } else if (place == "attached") {
        // Only the size and hash of an attached undo stand in the log, and both are kept at either
        // level of detail.
        record.undoPlace = UndoPlace::Attached;
        record.undoSize = in.Number();
        record.undoHash = in.Hash();
    } else if (place != "none") {
        throw HistoryFormatError("a change of the history keeps its undo nowhere known");
    }
    in.End();
    return record;
}

}  // namespace

// Writes the count first and then four fields for each hunk; DecodeHunks depends on this order.
std::string EncodeHunks(const std::vector<TextHunk>& hunks) {
    std::string out;
    AppendNumber(out, hunks.size());
    for (const TextHunk& hunk : hunks) {
        AppendNumber(out, hunk.line);
        AppendNumber(out, hunk.offset);
        AppendNetstring(out, hunk.removed);
        AppendNetstring(out, hunk.added);
    }
    return out;
}

std::vector<TextHunk> DecodeHunks(std::string_view bytes) {
    Fields in(bytes);
    const std::uint64_t count = in.Number();
    // Each hunk takes several bytes, so a larger count is refused before any is read.
    if (count > bytes.size()) {
        throw HistoryFormatError("an undo of the history has more places than bytes");
    }
    std::vector<TextHunk> hunks;
    std::size_t lastEnd = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        TextHunk hunk;
        hunk.line = in.Number();
        hunk.offset = in.Number();
        hunk.removed = in.Text();
        hunk.added = in.Text();
        // In order and apart, as HunksBetween makes them.
        if (hunk.line == 0 || (i > 0 && hunk.offset <= lastEnd)) {
            throw HistoryFormatError("the places of an undo of the history are out of order");
        }
        // A hunk at offset 40 that removes 10 bytes ends at 50, so the next must begin at 51 or
        // later; one at 50 would touch it and is refused. The first may begin at 0.
        lastEnd = hunk.offset + hunk.removed.size();
        hunks.push_back(std::move(hunk));
    }
    in.End();
    return hunks;
}

std::string AttachedUndoName(std::uint64_t number) {
    return std::to_string(number) + ".undo";
}

// Makes the frame that a log has to begin with. Its number is the floor for the records after it:
// each must be greater.
std::string EncodeHeader(std::uint64_t droppedThrough) {
    std::string fields;
    AppendNetstring(fields, Magic);
    AppendNetstring(fields, Version);
    AppendNumber(fields, droppedThrough);
    return Framed(fields);
}

// Any change to the fields or their order has to be made in ParseRecord as well. The undo's own
// fields depend on its place: the text itself when inline, size and hash when attached, and
// nothing otherwise.
std::string EncodeRecord(const ChangeRecord& record) {
    std::string fields;
    AppendNetstring(fields, "change");
    AppendNumber(fields, record.number);
    AppendNetstring(fields, record.time);
    AppendNetstring(fields, record.user);
    AppendNetstring(fields, record.verb);
    AppendNumber(fields, record.operands.size());
    for (const std::string& operand : record.operands) {
        AppendNetstring(fields, operand);
    }
    AppendNetstring(fields, HashText(record.beforeHash));
    AppendNumber(fields, record.beforeSize);
    AppendNetstring(fields, HashText(record.afterHash));
    AppendNumber(fields, record.afterSize);
    AppendNumber(fields, record.linesAdded);
    AppendNumber(fields, record.linesRemoved);
    AppendNetstring(fields, UndoPlaceName(record.undoPlace));
    if (record.undoPlace == UndoPlace::Inline) {
        AppendNetstring(fields, record.undo);
    } else if (record.undoPlace == UndoPlace::Attached) {
        AppendNumber(fields, record.undoSize);
        AppendNetstring(fields, HashText(record.undoHash));
    }
    return Framed(fields);
}

// Walks the log frame by frame and throws at the first damaged one, so a returned log holds no
// record from a bad frame. Empty input gives an empty log without asking for a header.
HistoryLog ParseHistoryLog(std::string_view bytes, LogDetail detail) {
    HistoryLog log;
    std::size_t at = 0;
    bool header = true;
    while (at < bytes.size()) {
        // One frame: its netstring, its hash and LF. Where the bytes end inside it, a crash cut
        // it short while it was appended.
        if (CutShort(bytes.substr(at))) {
            log.cutShort = true;
            break;
        }
        NetstringReader reader(bytes.substr(at));
        std::string_view fields;
        try {
            fields = reader.Next();
        } catch (const ProtocolError& error) {
            throw HistoryFormatError(error.what());
        }
        // The reader counts from the start of this frame, so its offset is added to the frame's
        // place in the log.
        const std::size_t hashAt = at + reader.Offset();
        std::uint64_t hash = 0;
        // CutShort has already made sure that the 16 characters and the LF lie within the bytes.
        if (!ParseHashText(bytes.substr(hashAt, HashDigits), hash) || hash != HashOf(fields) ||
            bytes[hashAt + HashDigits] != '\n') {
            throw HistoryFormatError("a frame of the history does not match its hash");
        }
        at = hashAt + HashDigits + 1;
        if (header) {
            Fields in(fields);
            // The fields are taken from left to right, so the magic word is read before the
            // version.
            if (in.Text() != Magic || in.Text() != Version) {
                throw HistoryFormatError("the history does not begin with its header");
            }
            log.droppedThrough = in.Number();
            in.End();
            header = false;
            log.headerEnd = at;
        } else {
            ChangeRecord record = ParseRecord(fields, detail);
            const std::uint64_t last =
                log.records.empty() ? log.droppedThrough : log.records.back().number;
            // After a header that dropped through 5, the first record must be 6 or more. Gaps are
            // allowed, but a repeated or smaller number is not.
            if (record.number <= last) {
                throw HistoryFormatError("the numbers of the history's changes do not grow");
            }
            log.records.push_back(std::move(record));
            // Kept in step with records: the entry at the same index is the offset just past that
            // record's frame.
            log.ends.push_back(at);
        }
        // Moved on only once a frame has passed every check. If the last good frame ends at 250
        // and the bytes stop at 300 inside the next, this stays 250.
        log.whole = at;
    }
    return log;
}

}  // namespace torvane
