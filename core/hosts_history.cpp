#include "hosts_history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include "change_author.h"
#include "code_page.h"
#include "errors.h"
#include "file_access.h"
#include "message_language.h"

namespace torvane {

namespace {

constexpr std::string_view LogName = "log";

// The time as the records keep it, "2027-01-05T02:30:12Z", or, for a name, "20270105T023012Z".
std::string UtcText(bool compact) {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text,
                  compact ? "%04d%02u%02uT%02d%02d%02dZ" : "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::u16string Number(std::uint64_t number) {
    return FromUtf8(std::to_string(number));
}

ContentId Before(const ChangeRecord& record) {
    return {record.beforeHash, record.beforeSize};
}

ContentId After(const ChangeRecord& record) {
    return {record.afterHash, record.afterSize};
}

// A log whose last frame was cut short: a crash while that frame was appended, before its
// change was written, leaves the file as the whole records left it. Anything else cut the log.
bool CutByCrash(const HistoryLog& log, ContentId current) {
    return log.records.empty() || After(log.records.back()) == current;
}

// How much of the history a record takes: its frame and what it keeps beside the log.
std::uint64_t KeptSize(const HistoryLog& log, std::size_t i) {
    const std::size_t start = i == 0 ? log.headerEnd : log.ends[i - 1];
    const ChangeRecord& record = log.records[i];
    return (log.ends[i] - start) + (record.undoPlace == UndoPlace::Attached ? record.undoSize : 0);
}

// The first record that the history still keeps: the newest ones, at most HistoryKeepsChanges
// of at most HistoryKeepsBytes, counting a record of `newSize` bytes about to join them.
std::size_t FirstKept(const HistoryLog& log, std::uint64_t* keptBytes = nullptr,
                      std::optional<std::uint64_t> newSize = std::nullopt) {
    std::size_t first = log.records.size();
    std::uint64_t bytes = newSize.value_or(0);
    const std::size_t joining = newSize ? 1 : 0;
    while (first > 0 && log.records.size() - first + joining < HistoryKeepsChanges) {
        const std::uint64_t size = KeptSize(log, first - 1);
        if (bytes + size > HistoryKeepsBytes) {
            break;
        }
        bytes += size;
        --first;
    }
    if (keptBytes != nullptr) {
        *keptBytes = bytes;
    }
    return first;
}

// The newest record, when its change was never written: the file is still what it found.
bool NewestNeverWritten(const HistoryLog& log, ContentId current) {
    if (log.records.empty()) {
        return false;
    }
    const ChangeRecord& newest = log.records.back();
    return After(newest) != current && Before(newest) == current;
}

std::u16string LinesText(std::uint64_t first, std::uint64_t count) {
    if (count == 0) {
        return Filled(Tr("the place after line %1$s"), {Number(first - 1)});
    }
    if (count == 1) {
        return Filled(Tr("line %1$s"), {Number(first)});
    }
    return Filled(Tr("lines %1$s-%2$s"), {Number(first), Number(first + count - 1)});
}

// The line break that ends the first line of the text: CR LF or LF.
std::string_view BreakAfterFirstLine(std::string_view text) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
        return "\n";
    }
    return lf > 0 && text[lf - 1] == '\r' ? text.substr(lf - 1, 2) : text.substr(lf, 1);
}

UndoPlan Refusal(OutcomeCode code, std::uint64_t number, std::u16string message) {
    return {code, number, {}, std::move(message)};
}

}  // namespace

ChangeRecorder::ChangeRecorder(std::u16string_view hostsPath, ChangeRequest request)
    : hostsPath_(hostsPath), request_(std::move(request)) {}

// A change that was not written leaves its record as it is: its "before" is what the file still
// is, so readers take it for never written, and the next change drops it under the lock. Taking
// it back here, after the lock, could cut off a record that another copy made meanwhile.
ChangeRecorder::~ChangeRecorder() = default;

void ChangeRecorder::Record(ContentId before, ContentId after, const std::vector<TextHunk>& hunks) {
    // A device such as /dev/null has no content to keep a history of.
    std::error_code unknown;
    if (!std::filesystem::is_regular_file(std::filesystem::path(hostsPath_), unknown)) {
        return;
    }
    // The folder's path, its links resolved again, only for a note: most changes make none.
    const auto folderPath = [this] { return InQuotes(HistoryFolderPath(hostsPath_)); };
    const auto setAside = [&](const HistoryDamage& damage) {
        folder_.reset();
        const std::u16string aside = HistoryFolder::SetAside(hostsPath_, UtcText(true));
        note_ = Filled(Tr("The history %1$s was damaged (%2$s): it was set aside as %3$s and a new "
                          "one was started."),
                       {folderPath(), HistoryDamageText(damage), InQuotes(aside)});
    };
    try {
        HistoryFolder::Opened opened = HistoryFolder::Open(hostsPath_, HistoryTrust::Own);
        if (opened.damage) {
            setAside(*opened.damage);
        } else if (opened.folder) {
            folder_ = std::move(opened.folder);
            HistoryFolder::Content content = folder_->Read(LogName);
            if (content.damage) {
                setAside(*content.damage);
            } else {
                try {
                    // A new history gets its header on disk when it is made: a log that is
                    // missing or lacks its header was emptied or taken away.
                    if (!content.bytes) {
                        throw HistoryFormatError("its log is missing");
                    }
                    parsed_ = ParseHistoryLog(*content.bytes, LogDetail::Summary);
                    log_ = std::move(*content.bytes);
                    if (parsed_.headerEnd == 0) {
                        throw HistoryFormatError("its log is cut before its first change");
                    }
                    if (parsed_.cutShort && !CutByCrash(parsed_, before)) {
                        throw HistoryFormatError("its last change is cut short");
                    }
                } catch (const HistoryFormatError& error) {
                    setAside({HistoryFault::Format, error.what()});
                }
            }
        }
        if (!folder_) {
            folder_ = HistoryFolder::Create(hostsPath_);
            log_ = EncodeHeader(0);
            folder_->Append(LogName, log_);
            parsed_ = ParseHistoryLog(log_, LogDetail::Summary);
        }
        // A frame cut short by a crash, and a change recorded but never written, go first.
        std::size_t keep = parsed_.whole;
        if (NewestNeverWritten(parsed_, before)) {
            const ChangeRecord& newest = parsed_.records.back();
            if (newest.undoPlace == UndoPlace::Attached) {
                folder_->Remove(AttachedUndoName(newest.number));
            }
            parsed_.records.pop_back();
            parsed_.ends.pop_back();
            keep = parsed_.ends.empty() ? parsed_.headerEnd : parsed_.ends.back();
        }
        if (keep != log_.size()) {
            folder_->Truncate(LogName, keep);
            log_.resize(keep);
        }

        ChangeRecord record;
        record.number =
            (parsed_.records.empty() ? parsed_.droppedThrough : parsed_.records.back().number) + 1;
        record.time = UtcText(false);
        record.user = ChangeAuthor();
        record.verb = request_.verb;
        record.operands = request_.operands;
        record.beforeHash = before.hash;
        record.beforeSize = before.size;
        record.afterHash = after.hash;
        record.afterSize = after.size;
        record.linesAdded = LinesAddedBy(hunks);
        record.linesRemoved = LinesRemovedBy(hunks);
        std::string undo = EncodeHunks(hunks);
        if (undo.size() + InlineUndoLimit > HistoryKeepsBytes) {
            record.undoPlace = UndoPlace::NotKept;
        } else if (undo.size() > InlineUndoLimit) {
            folder_->Replace(AttachedUndoName(record.number), undo);
            attached_ = true;
            record.undoPlace = UndoPlace::Attached;
            record.undoSize = undo.size();
            record.undoHash = HashOf(undo);
        } else {
            record.undoPlace = UndoPlace::Inline;
            record.undo = std::move(undo);
        }
        const std::string bytes = EncodeRecord(record);
        DropWhatTheHistoryNoLongerKeeps(bytes.size() + record.undoSize);
        number_ = record.number;
        try {
            folder_->Append(LogName, bytes);
        } catch (...) {
            number_ = 0;
            throw;
        }
        ReachFaultPoint("history-recorded");
        log_ += bytes;
        parsed_.records.push_back(std::move(record));
        parsed_.ends.push_back(log_.size());
        parsed_.whole = log_.size();
    } catch (const WriteError& error) {
        if (attached_) {
            try {
                folder_->Remove(AttachedUndoName(number_));
            } catch (const std::exception&) {
            }
        }
        number_ = 0;
        note_ = Filled(Tr("This change is not in the history %1$s: %2$s"),
                       {folderPath(), error.Message()});
    }
}

// Before the new record goes in, under the same lock: the oldest records that it pushes out go
// with what they keep beside the log, and the log is written anew only now and then, so that
// most changes stay one append. What the records pushed out before kept went with them then;
// writing the log anew lets go of anything of theirs that is left.
void ChangeRecorder::DropWhatTheHistoryNoLongerKeeps(std::uint64_t newSize) {
    const std::size_t first = FirstKept(parsed_, nullptr, newSize);
    const bool compacting = first > 0 && parsed_.records.size() + 1 >= 2 * HistoryKeepsChanges;
    for (std::size_t i = compacting ? 0 : std::min(first, FirstKept(parsed_)); i < first; ++i) {
        if (parsed_.records[i].undoPlace == UndoPlace::Attached) {
            folder_->Remove(AttachedUndoName(parsed_.records[i].number));
        }
    }
    if (compacting) {
        ReachFaultPoint("history-compacting");
        log_ =
            EncodeHeader(parsed_.records[first - 1].number) + log_.substr(parsed_.ends[first - 1]);
        folder_->Replace(LogName, log_);
        parsed_ = ParseHistoryLog(log_, LogDetail::Summary);
    }
}

HistoryView ReadHistory(std::u16string_view hostsPath, ContentId current, HistoryTrust trust) {
    HistoryView view;
    view.folderPath = HistoryFolderPath(hostsPath);
    HistoryFolder::Opened opened = HistoryFolder::Open(hostsPath, trust);
    if (!opened.folder) {
        view.damage = opened.damage;
        return view;
    }
    HistoryFolder::Content content = opened.folder->Read(LogName);
    if (content.damage || !content.bytes) {
        view.damage = content.damage ? content.damage
                                     : HistoryDamage{HistoryFault::Format, "its log is missing"};
        return view;
    }
    HistoryLog log;
    try {
        // A frame cut short is one being appended now, or one whose change was never written.
        log = ParseHistoryLog(*content.bytes);
    } catch (const HistoryFormatError& error) {
        view.damage = HistoryDamage{HistoryFault::Format, error.what()};
        return view;
    }
    if (log.headerEnd == 0) {
        view.damage = HistoryDamage{HistoryFault::Format, "its log is cut before its first change"};
        return view;
    }
    if (log.cutShort && !CutByCrash(log, current)) {
        view.damage = HistoryDamage{HistoryFault::Format, "its last change is cut short"};
        return view;
    }
    if (NewestNeverWritten(log, current)) {
        log.records.pop_back();
        log.ends.pop_back();
    }
    const std::size_t first = FirstKept(log, &view.keptBytes);
    view.droppedThrough = first > 0 ? log.records[first - 1].number : log.droppedThrough;
    for (std::size_t i = first; i < log.records.size(); ++i) {
        const bool outside = i > 0 && After(log.records[i - 1]) != Before(log.records[i]);
        view.entries.push_back({std::move(log.records[i]), outside});
    }
    view.changedOutsideSince =
        !view.entries.empty() && After(view.entries.back().record) != current;
    view.folder = std::move(opened.folder);
    return view;
}

std::u16string HistoryDamageText(const HistoryDamage& damage) {
    switch (damage.fault) {
        case HistoryFault::NotAFolder:
            return Tr("a link or a file lies in its place");
        case HistoryFault::ForeignOwner:
            return Tr("it belongs to another user");
        case HistoryFault::OpenToOthers:
            return Tr("others than its owner may write to it");
        case HistoryFault::OddFile:
            return Filled(Tr("%1$s in it is a link, a second name or no regular file"),
                          {InQuotes(FromUtf8(damage.detail))});
        case HistoryFault::Unreadable:
            return Filled(Tr("it cannot be read: %1$s"), {FromUtf8(damage.detail)});
        case HistoryFault::Format:
            break;
    }
    return Filled(Tr("it is no history of this program: %1$s"), {FromUtf8(damage.detail)});
}

std::optional<std::vector<TextHunk>> UndoHunksOf(const HistoryView& view,
                                                 const ChangeRecord& record) {
    try {
        if (record.undoPlace == UndoPlace::Inline) {
            return DecodeHunks(record.undo);
        }
        if (record.undoPlace == UndoPlace::Attached && view.folder) {
            HistoryFolder::Content content = view.folder->Read(AttachedUndoName(record.number));
            if (content.bytes && content.bytes->size() == record.undoSize &&
                HashOf(*content.bytes) == record.undoHash) {
                return DecodeHunks(*content.bytes);
            }
        }
    } catch (const HistoryFormatError&) {
    }
    return std::nullopt;
}

std::u16string NoSuchChangeMessage(const HistoryView& view, std::uint64_t number) {
    const std::u16string folder = InQuotes(view.folderPath);
    if (number <= view.droppedThrough) {
        return Filled(Tr("Change %1$s is no longer in the history %2$s, which keeps the last 100 "
                         "changes and at most 64 MiB."),
                      {Number(number), folder});
    }
    return Filled(Tr("The history %1$s holds no change %2$s."), {folder, Number(number)});
}

UndoPlan PlanUndo(const HistoryView& view, std::optional<std::uint64_t> number,
                  std::string_view current) {
    const std::u16string folder = InQuotes(view.folderPath);
    if (view.damage) {
        return Refusal(OutcomeCode::HistoryDamaged, 0,
                       Filled(Tr("The history %1$s cannot be used (%2$s). Nothing was changed."),
                              {folder, HistoryDamageText(*view.damage)}));
    }
    const auto& entries = view.entries;
    if (entries.empty() && !number) {
        return Refusal(OutcomeCode::NoSuchChange, 0,
                       Filled(Tr("The history %1$s holds no change to undo."), {folder}));
    }
    const std::uint64_t target = number ? *number : entries.back().record.number;
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const HistoryEntry& entry) {
        return entry.record.number == target;
    });
    if (found == entries.end()) {
        return Refusal(OutcomeCode::NoSuchChange, target, NoSuchChangeMessage(view, target));
    }
    const std::optional<std::vector<TextHunk>> undo = UndoHunksOf(view, found->record);
    if (!undo) {
        return Refusal(OutcomeCode::NoSuchChange, target,
                       Filled(Tr("What undoes change %1$s was larger than the history keeps, so "
                                 "it cannot be undone."),
                              {Number(target)}));
    }
    // Nothing that this program did not make may be written over.
    for (auto later = found + 1; later != entries.end(); ++later) {
        if (later->changedOutsideBefore) {
            return Refusal(
                OutcomeCode::UndoRefused, target,
                Filled(Tr("Change %1$s was not undone: the file was changed outside Torvane "
                          "after change %2$s, and undoing could write over that. Nothing was "
                          "changed."),
                       {Number(target), Number((later - 1)->record.number)}));
        }
    }
    if (view.changedOutsideSince) {
        return Refusal(OutcomeCode::UndoRefused, target,
                       Filled(Tr("Change %1$s was not undone: the file was changed outside "
                                 "Torvane after change %2$s, and undoing could write over that. "
                                 "Nothing was changed."),
                              {Number(target), Number(entries.back().record.number)}));
    }

    // Where each place that the change made stands now: after it, then moved by each later
    // change. A later change that touched such a place leaves it as the change did not.
    struct Place {
        std::size_t begin;
        std::size_t end;
        const TextHunk* hunk;
        std::uint64_t line;  // as the change left it
    };
    std::vector<Place> places;
    std::ptrdiff_t shift = 0;
    std::int64_t lineShift = 0;
    for (const TextHunk& hunk : *undo) {
        const auto begin =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(hunk.offset) + shift);
        places.push_back(
            {begin, begin + hunk.added.size(), &hunk,
             static_cast<std::uint64_t>(static_cast<std::int64_t>(hunk.line) + lineShift)});
        shift += static_cast<std::ptrdiff_t>(hunk.added.size()) -
                 static_cast<std::ptrdiff_t>(hunk.removed.size());
        lineShift += static_cast<std::int64_t>(LineCount(hunk.added)) -
                     static_cast<std::int64_t>(LineCount(hunk.removed));
    }
    const auto lines = [](const Place& place) {
        return LinesText(place.line, LineCount(place.hunk->added));
    };
    for (auto later = found + 1; later != entries.end(); ++later) {
        const std::optional<std::vector<TextHunk>> hunks = UndoHunksOf(view, later->record);
        if (!hunks) {
            return Refusal(OutcomeCode::UndoRefused, target,
                           Filled(Tr("Change %1$s was not undone: the history no longer keeps "
                                     "what change %2$s changed after it. Nothing was changed."),
                                  {Number(target), Number(later->record.number)}));
        }
        for (Place& place : places) {
            std::ptrdiff_t moved = 0;
            for (const TextHunk& hunk : *hunks) {
                const std::size_t start = hunk.offset;
                const std::size_t stop = hunk.offset + hunk.removed.size();
                // Lines that a later change put where this one took lines away (the same
                // lines again, as its undo puts them) leave the place as it did not: putting
                // them back once more would write them twice.
                const bool intoEmptyPlace =
                    start == stop && place.begin == place.end && start == place.begin;
                if (!intoEmptyPlace && stop <= place.begin) {
                    moved += static_cast<std::ptrdiff_t>(hunk.added.size()) -
                             static_cast<std::ptrdiff_t>(hunk.removed.size());
                    continue;
                }
                if (!intoEmptyPlace && start >= place.end) {
                    break;
                }
                return Refusal(
                    OutcomeCode::UndoRefused, target,
                    Filled(Tr("Change %1$s was not undone: change %2$s changed %3$s "
                              "after it. Nothing was changed."),
                           {Number(target), Number(later->record.number), lines(place)}));
            }
            place.begin =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(place.begin) + moved);
            place.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(place.end) + moved);
        }
    }
    UndoPlan plan{
        OutcomeCode::Undone, target, {}, Filled(Tr("Change %1$s was undone."), {Number(target)})};
    for (const Place& place : places) {
        if (place.end > current.size() ||
            current.substr(place.begin, place.end - place.begin) != place.hunk->added) {
            return Refusal(OutcomeCode::UndoRefused, target,
                           Filled(Tr("Change %1$s was not undone: the file no longer holds what "
                                     "it wrote at %2$s. Nothing was changed."),
                                  {Number(target), lines(place)}));
        }
        const std::string_view before = current.substr(0, place.begin);
        plan.hunks.push_back(
            {static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1,
             place.begin, place.hunk->added, place.hunk->removed});
        // A last line that lacked its break got one from the change; where later lines follow
        // it now, it keeps that break, so that no line runs into the next.
        std::string& restored = plan.hunks.back().added;
        if (!restored.empty() && restored.back() != '\n' && place.end < current.size()) {
            restored += BreakAfterFirstLine(place.hunk->added);
        }
    }
    return plan;
}

std::string ApplyHunks(std::string_view content, const std::vector<TextHunk>& hunks) {
    std::string out;
    std::size_t at = 0;
    for (const TextHunk& hunk : hunks) {
        out += content.substr(at, hunk.offset - at);
        out += hunk.added;
        at = hunk.offset + hunk.removed.size();
    }
    out += content.substr(at);
    return out;
}

std::uint64_t LinesAddedBy(const std::vector<TextHunk>& hunks) {
    std::uint64_t lines = 0;
    for (const TextHunk& hunk : hunks) {
        lines += LineCount(hunk.added);
    }
    return lines;
}

std::uint64_t LinesRemovedBy(const std::vector<TextHunk>& hunks) {
    std::uint64_t lines = 0;
    for (const TextHunk& hunk : hunks) {
        lines += LineCount(hunk.removed);
    }
    return lines;
}

}  // namespace torvane
