#pragma once

// The history of a hosts file: every change that this program makes to the file, recorded
// with what undoes it before the change is written, so that file and history agree after a
// crash at any step; read back as a list, as one change, and as the plan of an undo. Every
// change of hosts_file.h records through ChangeRecorder, so the command line, the privileged
// writer and the window keep one history.
//
// A change is recorded before its write (the record on disk first), and judged by the file's
// content hash afterwards: a newest record whose "before" the file still is, was never written
// and is taken back by the next change; a file that is neither what the newest record left nor
// what it found was changed outside this program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "change_record.h"
#include "content_hash.h"
#include "history_folder.h"
#include "line_diff.h"
#include "outcome_code.h"

namespace torvane {

// What the history keeps: the last HistoryKeepsChanges changes, of at most HistoryKeepsBytes
// in all (their records and what undoes them), dropping the oldest first.
inline constexpr std::size_t HistoryKeepsChanges = 100;
inline constexpr std::uint64_t HistoryKeepsBytes = 64ull << 20;

// A change as its record names it: the verb and its operands as typed (UTF-8).
struct ChangeRequest {
    std::string verb;
    std::vector<std::string> operands{};
};

// A content's hash and size, as the history knows a content by.
struct ContentId {
    std::uint64_t hash = 0;
    std::uint64_t size = 0;
    static ContentId Of(std::string_view content) { return {HashOf(content), content.size()}; }
    static ContentId Of(const ContentHash& hash) { return {hash.Digest(), hash.Size()}; }
    bool operator==(const ContentId&) const = default;
};

// The record of one change, made under the hosts file's lock. Record() puts it on disk before
// the change writes, with the oldest records that it pushes out dropped. Where the write then
// fails, the record stays as one that was never written (its "before" is the file), which
// readers leave out and the next change drops. A history that
// cannot be kept (damaged, which is set aside and started anew, or a folder that takes no history)
// never stops the change: Note() says what happened to it.
class ChangeRecorder {
  public:
    ChangeRecorder(std::u16string_view hostsPath, ChangeRequest request);
    ~ChangeRecorder();
    ChangeRecorder(const ChangeRecorder&) = delete;
    ChangeRecorder& operator=(const ChangeRecorder&) = delete;

    void Record(ContentId before, ContentId after, const std::vector<TextHunk>& hunks);
    // The number that the change was recorded under; 0 when it was not recorded.
    std::uint64_t Number() const { return number_; }
    const std::u16string& Note() const { return note_; }

  private:
    void DropWhatTheHistoryNoLongerKeeps(std::uint64_t newSize);

    std::u16string hostsPath_;
    ChangeRequest request_;
    std::optional<HistoryFolder> folder_;
    std::string log_;  // the log as read, then with the new frame
    HistoryLog parsed_;
    std::uint64_t number_ = 0;
    bool attached_ = false;
    std::u16string note_;
};

// One change as the history shows it.
struct HistoryEntry {
    ChangeRecord record;
    // The file was changed outside this program between the change before this one and this.
    bool changedOutsideBefore = false;
};

// The history of a file as it stands against the file's content.
struct HistoryView {
    std::u16string folderPath;
    std::optional<HistoryDamage> damage;  // nothing was read then
    std::uint64_t droppedThrough = 0;     // the changes up to this number are no longer kept
    std::uint64_t keptBytes = 0;
    std::vector<HistoryEntry> entries;  // the kept changes, oldest first
    // The file is not as the newest change left it.
    bool changedOutsideSince = false;
    std::optional<HistoryFolder> folder;  // to read what undoes a change
};

// Reads the history of the hosts file against its current content. Never throws for the
// history's own faults: they come back in `damage`.
HistoryView ReadHistory(std::u16string_view hostsPath, ContentId current, HistoryTrust trust);

// Why the view has no change of that number: dropped by its retention, or never one.
std::u16string NoSuchChangeMessage(const HistoryView& view, std::uint64_t number);

// The message for a damaged history.
std::u16string HistoryDamageText(const HistoryDamage& damage);

// What undoes a change, read from its record (and the file beside the log that it names).
// Nothing when it was not kept or cannot be read.
std::optional<std::vector<TextHunk>> UndoHunksOf(const HistoryView& view,
                                                 const ChangeRecord& record);

// The undo of change `number` (the newest change when nothing) on the current content: the
// hunks that make the content as it was without that change, in the current content's
// places, or the refusal that says why not.
struct UndoPlan {
    OutcomeCode code = OutcomeCode::Undone;  // or UndoRefused, NoSuchChange
    std::uint64_t number = 0;
    std::vector<TextHunk> hunks;
    std::u16string message;
};
UndoPlan PlanUndo(const HistoryView& view, std::optional<std::uint64_t> number,
                  std::string_view current);

// The content with the hunks (in its own places) applied.
std::string ApplyHunks(std::string_view content, const std::vector<TextHunk>& hunks);

// Lines that a run of hunks adds and removes.
std::uint64_t LinesAddedBy(const std::vector<TextHunk>& hunks);
std::uint64_t LinesRemovedBy(const std::vector<TextHunk>& hunks);

}  // namespace torvane
