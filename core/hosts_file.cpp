#include "hosts_file.h"

#include <algorithm>
#include <cstdint>
#include <experimental/simd>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "code_page.h"
#include "content_hash.h"
#include "errors.h"
#include "file_access.h"
#include "hosts_change.h"
#include "hosts_constants.h"
#include "hosts_history.h"
#include "hosts_lines.h"
#include "ip_address.h"
#include "line_break.h"
#include "line_diff.h"
#include "line_pieces.h"
#include "mapping_checks.h"
#include "outcome_messages.h"
#include "pattern_match.h"
#include "resolver_cache.h"
#include "text_file_write.h"

namespace torvane {

namespace {

// What an add wrote, what it found on the lines that name the domain, and what the history
// says of its record.
struct LineAdded {
    bool written = false;
    EarlierLines found;
    std::u16string historyNote;
};

// The line breaks in a piece, a block of bytes at a time as FindHostName looks: the add counts
// the lines of the whole file for its record, and a byte at a time that cost more than reading
// the file.
std::size_t LineBreaks(std::string_view piece) {
    namespace stdx = std::experimental;
    using Bytes = stdx::native_simd<unsigned char>;
    constexpr std::size_t Width = Bytes::size();
    // A lane counts at most this many blocks before the lanes are added up.
    constexpr std::size_t BlocksInALane = 255;
    const Bytes lineFeed(static_cast<unsigned char>('\n'));
    std::size_t count = 0;
    std::size_t at = 0;
    while (piece.size() - at >= Width) {
        const std::size_t blocks = std::min((piece.size() - at) / Width, BlocksInALane);
        Bytes lanes(0);
        for (std::size_t i = 0; i < blocks; ++i, at += Width) {
            const Bytes block(reinterpret_cast<const unsigned char*>(piece.data() + at),
                              stdx::element_aligned);
            // A lane's own count is the only chain from one block to the next.
            Bytes found(0);
            stdx::where(block == lineFeed, found) = 1;
            lanes += found;
        }
        for (std::size_t lane = 0; lane < Width; ++lane) {
            count += lanes[lane];
        }
    }
    return count + static_cast<std::size_t>(std::count(
                       piece.begin() + static_cast<std::ptrdiff_t>(at), piece.end(), '\n'));
}

// Records a change that replaces the whole content with `after`, under the file's lock.
void RecordReplacement(ChangeRecorder& recorder, std::string_view before, std::string_view after) {
    recorder.Record(ContentId::Of(before), ContentId::Of(after), HunksBetween(before, after));
}

// The history's note after the change's own one.
std::u16string WithNote(std::u16string note, const std::u16string& historyNote) {
    if (historyNote.empty()) {
        return note;
    }
    return note.empty() ? historyNote : note + u"\n" + historyNote;
}

// Whether the add writes nothing to the file as a reader without a lock sees it.
bool NothingToAdd(std::u16string_view hostsPath, const std::string& name,
                  const ResolverAnswers& answers, const std::string& line, AddMode mode) {
    try {
        return PlanAdd(ReadFileContent(hostsPath), name, answers, line, mode).step ==
               AddPlan::Step::Nothing;
    } catch (const ReadError&) {
        return false;
    }
}

// Appends the mapping line "address TAB domain" as PlanAdd decides. The resolver takes the
// first line that names the domain for each question, so under the same lock the file is read
// as a stream of pieces and searched for the domain; where an earlier line would answer a
// question of the new address with another one, the name comes off that line and the line is
// appended, all in one replacement (EditFileContent), so that a crash leaves the old file or
// the new one. Most adds change no line and stay a pure append: the earlier bytes untouched,
// the same file, and the file never held whole.
LineAdded AddMappingLine(std::u16string_view hostsPath, std::u16string_view address,
                         std::u16string_view domain, const ResolverAnswers& answers, AddMode mode,
                         ChangeRequest request) {
    std::u16string text(address);
    text += u'\t';
    text += domain;
    const std::string line = TextFileLine(text);
    const std::string name = ToSystemCodePage(domain);
    LineAdded added;
    ChangeRecorder recorder(hostsPath, std::move(request));
    try {
        AppendableFile file(hostsPath);
        EarlierLines& found = added.found;
        // The history knows the content by its hash, its lines and its last line, taken as the
        // pieces go by.
        ContentHash hash;
        std::size_t lines = 0;
        std::string lastLine;
        const LinePiecesEnd end = ReadLinePieces(file, [&](std::string_view piece) {
            hash.Update(piece);
            lines += LineBreaks(piece);
            if (!piece.empty() && piece.back() != '\n') {
                lastLine = piece.substr(piece.rfind('\n') + 1);  // npos + 1 is 0
            }
            LookAtEarlierLines(piece, name, answers, found);
            return !found.mustChange || StepOf(found, answers, mode) == AddPlan::Step::Nothing;
        });
        const AddPlan::Step step = StepOf(found, answers, mode);
        if (!end.stopped && step != AddPlan::Step::Replace) {
            if (step == AddPlan::Step::Append) {
                // The bytes of PlanAdd's append, without the file held whole.
                const bool lacksBreak = end.lastByte && *end.lastByte != '\n';
                const std::string bytes =
                    (lacksBreak ? ToSystemCodePage(LineBreak) : std::string()) + line;
                const ContentId before = ContentId::Of(hash);
                hash.Update(bytes);
                // A last line without its break gains one: the place is that line.
                recorder.Record(
                    before, ContentId::Of(hash),
                    {{lines + 1, static_cast<std::size_t>(before.size) - lastLine.size(), lastLine,
                      lastLine + bytes}});
                file.Append(bytes);
                added.written = true;
            }
            file.Close();
            if (added.written) {
                FlushResolverCache();
            }
            added.historyNote = recorder.Note();
            return added;
        }
    } catch (const WriteError&) {
        // Where the file cannot be written (no rights, a read-only mount), a look without the
        // lock: a mapping that takes effect already needs no write to be left as it is.
        if (!NothingToAdd(hostsPath, name, answers, line, mode)) {
            throw;
        }
        return added;
    }
    // Read again under the lock of the replacement: an add or a remove made between the two
    // locks is kept.
    EditFileContent(hostsPath, [&](std::string_view old) -> std::optional<std::string> {
        AddPlan plan = PlanAdd(old, name, answers, line, mode);
        added.found = std::move(plan.found);
        added.written = plan.step != AddPlan::Step::Nothing;
        if (!added.written) {
            return std::nullopt;
        }
        std::string after =
            plan.step == AddPlan::Step::Append ? ContentAfter(old, plan) : std::move(plan.bytes);
        RecordReplacement(recorder, old, after);
        return after;
    });
    if (added.written) {
        FlushResolverCache();
    }
    added.historyNote = recorder.Note();
    return added;
}

// What the command line says of earlier lines that keep the domain for the other family's
// questions: clients that ask those first may still go there.
std::u16string NoteOnOtherFamily(std::u16string_view domain, const ResolverAnswers& added,
                                 const std::vector<std::string>& addresses) {
    if (addresses.empty()) {
        return {};
    }
    std::vector<std::u16string> shown;
    shown.reserve(addresses.size());
    for (const std::string& address : addresses) {
        shown.push_back(FromSystemCodePage(address));
    }
    return OtherFamilyNote(domain, !added.ipv6, shown);
}

// The file's content for a dry run: a missing file, which an add or a reset would create, is
// empty.
std::string ContentOrNothing(std::u16string_view hostsPath) {
    try {
        return ReadFileContent(hostsPath);
    } catch (const ReadError& error) {
        if (error.Reason() != std::errc::no_such_file_or_directory) {
            throw;
        }
        return {};
    }
}

// The content with the hunks applied, as ApplyHunks makes it, in pieces that view the content
// and the hunks.
ContentPieces PiecesAfter(std::string_view content, const std::vector<TextHunk>& hunks) {
    ContentPieces pieces;
    std::size_t at = 0;
    for (const TextHunk& hunk : hunks) {
        pieces.push_back(content.substr(at, hunk.offset - at));
        pieces.push_back(hunk.added);
        at = hunk.offset + hunk.removed.size();
    }
    pieces.push_back(content.substr(at));
    return pieces;
}

Error NothingKept(std::u16string_view hostsPath) {
    return Error(NothingKeptMessage(KeptCopyPath(hostsPath)), OutcomeCode::NothingKept);
}

}  // namespace

std::u16string AddMapping(std::u16string_view domain, std::u16string_view address,
                          std::u16string_view hostsPath) {
    if (std::optional<Refusal> refused = RefusedBeforeTheAddress(domain, address)) {
        return std::move(refused->message);
    }
    if (!TestPattern(AddressPattern, address)) {
        return AddressInvalidMessage();
    }
    const std::u16string plain = PlainDecimalAddress(address);
    const LineAdded added =
        AddMappingLine(hostsPath, plain, domain, {ParseIpv4Address(ToUtf8(plain)), std::nullopt},
                       AddMode::Always, {"add", {ToUtf8(domain), ToUtf8(address)}});
    return WithNote(MappingAddedMessage(), added.historyNote);
}

ChangeOutcome AddIpv4OrIpv6Mapping(std::u16string_view domain, std::u16string_view address,
                                   std::u16string_view hostsPath, AddMode mode) {
    const CheckedAdd add = CheckCommandLineAdd(domain, address);
    if (add.refusal) {
        return {add.refusal->code, add.refusal->message};
    }
    const LineAdded added = AddMappingLine(hostsPath, add.written, domain, add.answers, mode,
                                           {"add", {ToUtf8(domain), ToUtf8(address)}});
    const std::u16string note = WithNote(
        NoteOnOtherFamily(domain, add.answers, added.found.otherFamily), added.historyNote);
    if (added.written) {
        return {OutcomeCode::Added, MappingAddedMessage(), note};
    }
    return {OutcomeCode::InEffect, MappingInEffectMessage(domain, address), note};
}

std::u16string MappingInEffectMessage(std::u16string_view domain, std::u16string_view address) {
    const CheckedAdd add = CheckCommandLineAdd(domain, address);
    return InEffectMessage(domain, add.refusal ? std::u16string(address) : add.written);
}

ChangeOutcome RemoveMapping(std::u16string_view domain, std::u16string_view hostsPath) {
    if (const std::optional<Refusal> refusal = RemoveRefusal(domain)) {
        return {refusal->code, refusal->message};
    }
    const std::string name = ToSystemCodePage(domain);
    // A first look without the lock, which a user without rights may take: a name that no
    // line has needs no rights to be left out.
    if (!PlanRemove(ReadFileContent(hostsPath), name)) {
        return {OutcomeCode::NotPresent, NoSuchMappingMessage(domain)};
    }
    bool removed = false;
    ChangeRecorder recorder(hostsPath, {"remove", {ToUtf8(domain)}});
    EditFileContent(hostsPath, [&](std::string_view content) {
        std::optional<std::string> after = PlanRemove(content, name);
        removed = after.has_value();
        if (removed) {
            RecordReplacement(recorder, content, *after);
        }
        return after;
    });
    if (!removed) {
        return {OutcomeCode::NotPresent, NoSuchMappingMessage(domain)};
    }
    FlushResolverCache();
    return {OutcomeCode::Removed, MappingRemovedMessage(), recorder.Note()};
}

std::u16string ResetHostsFile(std::u16string_view text, std::u16string_view hostsPath) {
    ChangeRecorder recorder(hostsPath, {"reset"});
    ReplaceFileContentKeepingOld(hostsPath, TextFileLine(text),
                                 [&](std::string_view old, std::string_view bytes) {
                                     RecordReplacement(recorder, old, bytes);
                                 });
    FlushResolverCache();
    return recorder.Note();
}

std::u16string RestoreHostsFile(std::u16string_view hostsPath) {
    // A first look without the lock, which a user without rights may take: with nothing kept
    // there is nothing to ask rights for.
    std::error_code error;
    const auto found =
        std::filesystem::symlink_status(std::filesystem::path(KeptCopyPath(hostsPath)), error);
    ChangeRecorder recorder(hostsPath, {"restore"});
    const auto record = [&](std::string_view old, std::string_view bytes) {
        RecordReplacement(recorder, old, bytes);
    };
    if (found.type() == std::filesystem::file_type::not_found ||
        !RestoreKeptContent(hostsPath, record)) {
        throw NothingKept(hostsPath);
    }
    FlushResolverCache();
    return recorder.Note();
}

HistoryView LookAtHistory(std::u16string_view hostsPath) {
    return ReadHistory(hostsPath, ContentId::Of(ContentOrNothing(hostsPath)),
                       HistoryTrust::OwnOrAdministrators);
}

ChangeOutcome UndoChange(std::optional<std::uint64_t> number, std::u16string_view hostsPath) {
    // A first look without the lock, which a user without rights may take: an undo that is
    // refused needs no rights to be refused.
    {
        const std::string content = ContentOrNothing(hostsPath);
        const HistoryView view =
            ReadHistory(hostsPath, ContentId::Of(content), HistoryTrust::OwnOrAdministrators);
        const UndoPlan plan = PlanUndo(view, number, content);
        if (plan.code != OutcomeCode::Undone) {
            return {plan.code, plan.message};
        }
    }
    UndoPlan plan;
    std::optional<ChangeRecorder> recorder;
    EditFileContent(hostsPath, [&](std::string_view old) -> std::optional<std::string> {
        const HistoryView view = ReadHistory(hostsPath, ContentId::Of(old), HistoryTrust::Own);
        plan = PlanUndo(view, number, old);
        if (plan.code != OutcomeCode::Undone) {
            return std::nullopt;
        }
        std::string after = ApplyHunks(old, plan.hunks);
        recorder.emplace(hostsPath, ChangeRequest{"undo", {std::to_string(plan.number)}});
        recorder->Record(ContentId::Of(old), ContentId::Of(after), plan.hunks);
        return after;
    });
    if (plan.code != OutcomeCode::Undone) {
        return {plan.code, plan.message};
    }
    FlushResolverCache();
    return {OutcomeCode::Undone, plan.message, recorder->Note()};
}

ChangeOutcome ChangeSets(const SetCommand& command, std::u16string_view hostsPath,
                         std::string_view source) {
    ChangeRequest request{SetVerbName(command.verb), {}};
    if (command.verb != SetVerb::Disable && command.verb != SetVerb::Enable) {
        request.operands.push_back(command.set);
    }
    if (!command.domain.empty()) {
        request.operands.push_back(ToUtf8(command.domain));
    }
    if (!command.address.empty()) {
        request.operands.push_back(ToUtf8(command.address));
    }
    if (command.verb == SetVerb::Load) {
        request.operands.emplace_back(source);
    }
    ChangeRecorder recorder(hostsPath, std::move(request));
    SetChange change;
    try {
        // The new content is written as the old one's bytes between the places changed and
        // what each place adds: a large file is never copied.
        EditFileContentInPieces(
            hostsPath, [&](std::string_view old) -> std::optional<ContentPieces> {
                change = PlanSetCommand(old, command, SetResult::Places);
                if (!change.changed) {
                    return std::nullopt;
                }
                ContentPieces pieces = PiecesAfter(old, change.hunks);
                ContentHash after;
                for (const std::string_view piece : pieces) {
                    after.Update(piece);
                }
                recorder.Record(ContentId::Of(old), ContentId::Of(after), change.hunks);
                return pieces;
            });
    } catch (const WriteError&) {
        // Where the file cannot be written (no rights, a read-only mount), a look without the
        // lock: a verb that changes nothing needs no rights to be refused or found in effect.
        const SetChange look =
            PlanSetCommand(ContentOrNothing(hostsPath), command, SetResult::Places);
        if (look.changed) {
            throw;
        }
        return {look.code, look.message};
    }
    if (change.changed) {
        FlushResolverCache();
    }
    return {change.code, change.message, WithNote(change.note, recorder.Note())};
}

ChangePreview PreviewSets(const SetCommand& command, std::u16string_view hostsPath) {
    std::string content = ContentOrNothing(hostsPath);
    SetChange change = PlanSetCommand(content, command);
    if (!change.changed) {
        const bool refused =
            change.code != OutcomeCode::InEffect && change.code != OutcomeCode::NotPresent;
        return {change.code, change.message, refused ? std::string() : content,
                refused ? std::string() : content, change.note};
    }
    return {change.code, change.message, std::move(content), std::move(change.content),
            change.note};
}

ChangePreview PreviewUndo(std::optional<std::uint64_t> number, std::u16string_view hostsPath) {
    std::string content = ContentOrNothing(hostsPath);
    const HistoryView view =
        ReadHistory(hostsPath, ContentId::Of(content), HistoryTrust::OwnOrAdministrators);
    const UndoPlan plan = PlanUndo(view, number, content);
    if (plan.code != OutcomeCode::Undone) {
        return {plan.code, plan.message, {}, {}};
    }
    std::string after = ApplyHunks(content, plan.hunks);
    return {plan.code, plan.message, std::move(content), std::move(after)};
}

ChangePreview PreviewAddMapping(std::u16string_view domain, std::u16string_view address,
                                std::u16string_view hostsPath) {
    const CheckedAdd add = CheckCommandLineAdd(domain, address);
    if (add.refusal) {
        return {add.refusal->code, add.refusal->message, {}, {}};
    }
    std::u16string text = add.written;
    text += u'\t';
    text += domain;
    ChangePreview preview{OutcomeCode::Added, {}, ContentOrNothing(hostsPath), {}};
    const AddPlan plan = PlanAdd(preview.before, ToSystemCodePage(domain), add.answers,
                                 TextFileLine(text), AddMode::UnlessInEffect);
    if (plan.step == AddPlan::Step::Nothing) {
        preview.code = OutcomeCode::InEffect;
        preview.message = MappingInEffectMessage(domain, address);
    } else {
        preview.message = MappingAddedMessage();
    }
    preview.after = ContentAfter(preview.before, plan);
    preview.note = NoteOnOtherFamily(domain, add.answers, plan.found.otherFamily);
    return preview;
}

ChangePreview PreviewRemoveMapping(std::u16string_view domain, std::u16string_view hostsPath) {
    if (const std::optional<Refusal> refusal = RemoveRefusal(domain)) {
        return {refusal->code, refusal->message, {}, {}};
    }
    ChangePreview preview{OutcomeCode::Removed, {}, ReadFileContent(hostsPath), {}};
    std::optional<std::string> after = PlanRemove(preview.before, ToSystemCodePage(domain));
    if (after) {
        preview.message = MappingRemovedMessage();
    } else {
        preview.code = OutcomeCode::NotPresent;
        preview.message = NoSuchMappingMessage(domain);
    }
    preview.after = after ? std::move(*after) : preview.before;
    return preview;
}

ChangePreview PreviewReset(std::u16string_view text, std::u16string_view hostsPath) {
    return {OutcomeCode::Reset, {}, ContentOrNothing(hostsPath), TextFileLine(text)};
}

ChangePreview PreviewRestore(std::u16string_view hostsPath) {
    std::optional<std::string> kept = ReadKeptContent(hostsPath);
    if (!kept) {
        throw NothingKept(hostsPath);
    }
    return {OutcomeCode::Restored, {}, ContentOrNothing(hostsPath), std::move(*kept)};
}

}  // namespace torvane
