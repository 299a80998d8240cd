#include "hosts_command.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "code_page.h"
#include "command_line.h"
#include "console.h"
#include "elevation.h"
#include "errors.h"
#include "file_access.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "hosts_history.h"
#include "hosts_lines.h"
#include "hosts_sets.h"
#include "json_text.h"
#include "message_language.h"
#include "outcome_messages.h"
#include "unified_diff.h"

namespace torvane {

namespace {

enum class Outcome { Changed, Unchanged, Refused, Failed };

// What a change did or, with --check, would do, and the file's content before and after it
// where it is known.
struct ChangeReport {
    Outcome outcome = Outcome::Failed;
    OutcomeCode code = OutcomeCode::Failed;
    std::u16string message;
    std::optional<ChangePreview> contents;
    std::u16string note{};  // an add's, on lines that keep the domain for the other family
};

ChangeReport FailedWith(OutcomeCode code, std::u16string message) {
    return {Outcome::Failed, code, std::move(message), std::nullopt};
}

// What a code means for the command line's status: a change, none needed, or refused input.
Outcome OutcomeOf(OutcomeCode code) {
    switch (code) {
        case OutcomeCode::Added:
        case OutcomeCode::Removed:
        case OutcomeCode::Reset:
        case OutcomeCode::Restored:
        case OutcomeCode::Undone:
        case OutcomeCode::SetAdded:
        case OutcomeCode::SetRemoved:
        case OutcomeCode::SetLoaded:
        case OutcomeCode::SwitchedOn:
        case OutcomeCode::SwitchedOff:
        case OutcomeCode::SetDeleted:
        case OutcomeCode::Disabled:
        case OutcomeCode::Enabled:
            return Outcome::Changed;
        case OutcomeCode::InEffect:
        case OutcomeCode::NotPresent:
        case OutcomeCode::AlreadyStock:
        case OutcomeCode::AlreadyRestored:
        case OutcomeCode::Listed:
            return Outcome::Unchanged;
        case OutcomeCode::EmptyDomain:
        case OutcomeCode::EmptyAddress:
        case OutcomeCode::RefusedDomain:
        case OutcomeCode::RefusedAddress:
        case OutcomeCode::UndoRefused:
        case OutcomeCode::NoSuchChange:
        case OutcomeCode::HistoryDamaged:
        case OutcomeCode::NoSuchSet:
        case OutcomeCode::RefusedSetName:
        case OutcomeCode::BrokenSets:
        case OutcomeCode::RefusedLine:
        case OutcomeCode::SetConflict:
            return Outcome::Refused;
        default:
            return Outcome::Failed;
    }
}

// The report of a change from its outcome as the core, or the privileged writer running it,
// gave it: decided by its code alone. A reset and a restore give no message of their own.
ChangeReport ReportOf(const ChangeOutcome& said) {
    const Outcome outcome = OutcomeOf(said.code);
    std::u16string message = said.message;
    if (said.code == OutcomeCode::Reset) {
        message = ResetDoneMessage();
    } else if (said.code == OutcomeCode::Restored) {
        message = RestoreDoneMessage();
    }
    return {outcome, said.code, std::move(message), std::nullopt,
            outcome == Outcome::Refused ? std::u16string() : said.note};
}

// Runs the body; a failure of the core, or any other (such as running out of memory), is the
// report's message, nothing having been written.
ChangeReport Guarded(const std::function<ChangeReport()>& body) {
    try {
        return body();
    } catch (const Error& error) {
        return FailedWith(error.Code(), error.Message());
    } catch (const std::exception& error) {
        return FailedWith(OutcomeCode::Failed, FromUtf8(error.what()));
    }
}

bool IsSetCommand(Command command) {
    return command == Command::Set || command == Command::Disable || command == Command::Enable;
}

SetVerb SetCommandVerb(const Invocation& invocation) {
    if (invocation.command != Command::Set) {
        return invocation.command == Command::Disable ? SetVerb::Disable : SetVerb::Enable;
    }
    // The command line took only the words of the verbs that change the file (command_line.cpp).
    return SetVerbNamed(ToUtf8(invocation.setVerb)).value_or(SetVerb::On);
}

// The set verb of the command line; a load reads its file (or standard input) here, as the
// user who runs the program, so that the privileged writer never opens a file that a user names.
SetCommand SetCommandOf(const Invocation& invocation) {
    const auto& operands = invocation.operands;
    SetCommand command;
    command.verb = SetCommandVerb(invocation);
    if (invocation.command != Command::Set) {
        command.domain = operands[0];
        return command;
    }
    command.set = ToUtf8(operands[0]);
    if (command.verb == SetVerb::Add || command.verb == SetVerb::Remove) {
        command.domain = operands[1];
    }
    if (command.verb == SetVerb::Add) {
        command.address = operands[2];
    }
    if (command.verb == SetVerb::Load) {
        if (operands[1] != u"-") {
            command.lines = ReadFileContent(operands[1]);
        } else if (const std::optional<std::string> input = ReadStandardInput()) {
            command.lines = *input;  // the same bytes for the dry run and the change after it
        } else {
            throw Error(Tr("Standard input could not be read."), OutcomeCode::ReadFailed);
        }
    }
    return command;
}

// The dry run of the change: what it would make of the file, decided by the core as the change
// decides it.
ChangeReport Preview(const Invocation& invocation) {
    return Guarded([&] {
        const std::u16string& path = invocation.hostsPath;
        const auto& operands = invocation.operands;
        ChangePreview preview;
        switch (invocation.command) {
            case Command::Add:
                preview = PreviewAddMapping(operands[0], operands[1], path);
                break;
            case Command::Remove:
                preview = PreviewRemoveMapping(operands[0], path);
                break;
            case Command::Reset:
                preview = PreviewReset(StockHostsText(), path);
                break;
            case Command::Undo:
                preview = PreviewUndo(invocation.change, path);
                break;
            case Command::Set:
            case Command::Disable:
            case Command::Enable:
                preview = PreviewSets(SetCommandOf(invocation), path);
                break;
            default:
                preview = PreviewRestore(path);
                break;
        }
        ChangeReport report = ReportOf({preview.code, preview.message, preview.note});
        if (report.outcome == Outcome::Refused) {
            return report;
        }
        if (preview.before == preview.after) {
            report.outcome = Outcome::Unchanged;
            if (invocation.command == Command::Reset) {
                report.code = OutcomeCode::AlreadyStock;
                report.message = ResetNothingMessage();
            } else if (invocation.command == Command::Restore) {
                report.code = OutcomeCode::AlreadyRestored;
                report.message = RestoreNothingMessage();
            }
        } else {
            report.outcome = Outcome::Changed;
            report.message = WouldChangeMessage();
        }
        report.contents = std::move(preview);
        return report;
    });
}

// Makes a change; where it fails for lack of rights, the request goes to elevation.h.
ChangeReport Change(const Invocation& invocation, const WriterRequest& request,
                    const std::function<ChangeOutcome()>& change) {
    return Guarded([&] {
        try {
            return ReportOf(change());
        } catch (const WriteError& error) {
            if (!error.NeedsAdminRights()) {
                throw;
            }
            const ElevatedOutcome outcome = WriteWithRights(request, invocation.hostsPath, error);
            if (outcome.kind == ElevatedOutcome::Kind::Error) {
                return FailedWith(outcome.code, outcome.text);
            }
            return ReportOf({outcome.code, outcome.text, outcome.note});
        }
    });
}

ChangeReport MakeChange(const Invocation& invocation) {
    const std::u16string& path = invocation.hostsPath;
    const auto& operands = invocation.operands;
    switch (invocation.command) {
        case Command::Add:
            return Change(invocation, AddRequest{ToUtf8(operands[0]), ToUtf8(operands[1]), true},
                          [&] {
                              return AddIpv4OrIpv6Mapping(operands[0], operands[1], path,
                                                          AddMode::UnlessInEffect);
                          });
        case Command::Remove:
            return Change(invocation, RemoveRequest{ToUtf8(operands[0])},
                          [&] { return RemoveMapping(operands[0], path); });
        case Command::Reset:
            return Change(invocation, ResetRequest{ToUtf8(StockHostsText())}, [&] {
                return ChangeOutcome{
                    OutcomeCode::Reset, {}, ResetHostsFile(StockHostsText(), path)};
            });
        case Command::Undo:
            return Change(invocation, UndoRequest{invocation.change},
                          [&] { return UndoChange(invocation.change, path); });
        case Command::Set:
        case Command::Disable:
        case Command::Enable:
            return Guarded([&] {
                const SetCommand command = SetCommandOf(invocation);
                const std::string source =
                    command.verb == SetVerb::Load ? ToUtf8(operands[1]) : std::string();
                const SetRequest request{std::string(SetVerbWord(command.verb)),
                                         command.set,
                                         ToUtf8(command.domain),
                                         ToUtf8(command.address),
                                         ToUtf8(FromSystemCodePage(command.lines)),
                                         source};
                return Change(invocation, request,
                              [&] { return ChangeSets(command, path, source); });
            });
        default:
            return Change(invocation, RestoreRequest{}, [&] {
                return ChangeOutcome{OutcomeCode::Restored, {}, RestoreHostsFile(path)};
            });
    }
}

int StatusOf(const ChangeReport& report, bool check) {
    switch (report.outcome) {
        case Outcome::Changed:
            return check ? WouldChange : Done;
        case Outcome::Unchanged:
            return Done;
        case Outcome::Refused:
            return Refused;
        case Outcome::Failed:
            break;
    }
    return Failed;
}

std::u16string_view CommandName(Command command) {
    switch (command) {
        case Command::Add:
            return u"add";
        case Command::Remove:
            return u"remove";
        case Command::Reset:
            return u"reset";
        case Command::Undo:
            return u"undo";
        case Command::Set:
        case Command::Disable:
        case Command::Enable:
            return {};
        default:
            return u"restore";
    }
}

Json JsonLines(const std::vector<DiffLine>& lines) {
    Json values = Json::array();
    for (const DiffLine& line : lines) {
        values.push_back(Json::object(
            {{"line", line.number}, {"text", JsonString(FromSystemCodePage(line.text))}}));
    }
    return values;
}

std::u16string JsonReport(const Invocation& invocation, const ChangeReport& report, int status,
                          const TextDiff& diff) {
    const std::string json = JsonText(Json::object({
        {"command", JsonString(IsSetCommand(invocation.command)
                                   ? FromUtf8(SetVerbName(SetCommandVerb(invocation)))
                                   : std::u16string(CommandName(invocation.command)))},
        {"file", JsonString(invocation.hostsPath)},
        {"check", invocation.check},
        {"changed", report.outcome == Outcome::Changed},
        {"status", status},
        {"code", std::string(CodeName(report.code))},
        {"message", JsonString(report.message)},
        {"note", JsonString(report.note)},
        {"before", JsonLines(diff.removed)},
        {"after", JsonLines(diff.added)},
        {"diff", JsonString(FromSystemCodePage(diff.unified))},
    }));
    return FromUtf8(json) + u"\n";
}

CommandResult RunChange(const Invocation& invocation) {
    ChangeReport report;
    if (invocation.check) {
        report = Preview(invocation);
    } else {
        // The lines that change, for --json, as read just before the change; the change itself
        // reads the file again under its lock and decides anew.
        std::optional<ChangePreview> seen;
        if (invocation.json) {
            ChangeReport look = Preview(invocation);
            if (look.outcome == Outcome::Changed) {
                seen = std::move(look.contents);
            }
        }
        report = MakeChange(invocation);
        if (report.outcome == Outcome::Changed) {
            report.contents = std::move(seen);
        }
    }
    if (report.outcome != Outcome::Changed) {
        report.contents.reset();
    }
    const int status = StatusOf(report, invocation.check);
    const bool failed = report.outcome == Outcome::Refused || report.outcome == Outcome::Failed;
    CommandResult result{status, {}, {}, invocation.check || invocation.json};
    if (failed) {
        result.err = report.message + u"\n";
    } else if (!report.note.empty()) {
        result.err = report.note + u"\n";
    }
    TextDiff diff;
    if (report.contents) {
        diff = DiffTexts(report.contents->before, report.contents->after,
                         ToSystemCodePage(invocation.hostsPath));
    }
    if (invocation.json) {
        result.out = JsonReport(invocation, report, status, diff);
        // A change that was made is reported as done, whether its report reached the output.
        result.outputIsTheResult = invocation.check;
    } else if (!failed) {
        result.out = invocation.check && report.outcome == Outcome::Changed
                         ? FromSystemCodePage(diff.unified)
                         : report.message + u"\n";
    }
    return result;
}

CommandResult List(const Invocation& invocation) {
    const std::u16string& path = invocation.hostsPath;
    std::string content;
    try {
        content = ReadFileContent(path);
    } catch (const Error& error) {
        const std::u16string message = error.Message() + u"\n";
        if (!invocation.json) {
            return {Failed, {}, message};
        }
        const std::string json =
            JsonText(Json::object({{"file", JsonString(path)},
                                   {"status", Failed},
                                   {"code", std::string(CodeName(error.Code()))},
                                   {"message", JsonString(error.Message())},
                                   {"mappings", Json::array()}}));
        return {Failed, FromUtf8(json) + u"\n", message, true};
    }
    // Lines outside the sets as they always were; those in a set say which, and whether it is on.
    const std::vector<ListedMapping> listed = MappingsWithSets(content);
    if (!invocation.json) {
        std::string list;
        for (const ListedMapping& mapping : listed) {
            list += mapping.address;
            for (std::size_t i = 0; i < mapping.names.size(); ++i) {
                list += i == 0 ? '\t' : ' ';
                list += mapping.names[i];
            }
            if (mapping.set) {
                list += "\t[set " + *mapping.set + (mapping.on ? " on]" : " off]");
            }
            list += '\n';
        }
        return {Done, FromSystemCodePage(list), {}, true};
    }
    Json mappings = Json::array();
    for (const ListedMapping& mapping : listed) {
        Json names = Json::array();
        for (const std::string& name : mapping.names) {
            names.push_back(JsonString(FromSystemCodePage(name)));
        }
        Json entry = Json::object({{"line", mapping.line},
                                   {"address", JsonString(FromSystemCodePage(mapping.address))},
                                   {"names", names}});
        if (mapping.set) {
            entry["set"] = JsonString(FromUtf8(*mapping.set));
            entry["on"] = mapping.on;
        }
        mappings.push_back(std::move(entry));
    }
    const std::string json =
        JsonText(Json::object({{"file", JsonString(path)},
                               {"status", Done},
                               {"code", std::string(CodeName(OutcomeCode::Listed))},
                               {"mappings", mappings}}));
    return {Done, FromUtf8(json) + u"\n", {}, true};
}

// A history that cannot be read, as the history commands report it.
CommandResult HistoryFailure(const Invocation& invocation, OutcomeCode code,
                             const std::u16string& message, int status) {
    if (!invocation.json) {
        return {status, {}, message + u"\n"};
    }
    const std::string json = JsonText(Json::object({{"file", JsonString(invocation.hostsPath)},
                                                    {"status", status},
                                                    {"code", std::string(CodeName(code))},
                                                    {"message", JsonString(message)}}));
    return {status, FromUtf8(json) + u"\n", message + u"\n", true};
}

std::u16string DamagedHistoryMessage(const HistoryView& view) {
    return Filled(Tr("The history %1$s cannot be read (%2$s); the next change sets it aside and "
                     "starts a new one."),
                  {InQuotes(view.folderPath), HistoryDamageText(*view.damage)});
}

std::u16string Decimal(std::uint64_t number) {
    return FromUtf8(std::to_string(number));
}

// The command of a change as typed: the verb and its operands.
std::u16string CommandOf(const ChangeRecord& record) {
    std::u16string text = FromUtf8(record.verb);
    for (const std::string& operand : record.operands) {
        text += u' ';
        text += FromUtf8(operand);
    }
    return text;
}

Json ChangeJson(const HistoryEntry& entry) {
    const ChangeRecord& record = entry.record;
    Json operands = Json::array();
    for (const std::string& operand : record.operands) {
        operands.push_back(JsonString(FromUtf8(operand)));
    }
    return Json::object({{"number", record.number},
                         {"time", record.time},
                         {"user", JsonString(FromUtf8(record.user))},
                         {"verb", record.verb},
                         {"operands", operands},
                         {"before", HashText(record.beforeHash)},
                         {"after", HashText(record.afterHash)},
                         {"lines_added", record.linesAdded},
                         {"lines_removed", record.linesRemoved},
                         {"changed_outside_before", entry.changedOutsideBefore}});
}

// The history of the command's file, or what `history` and `history show` report when it cannot
// be read.
std::variant<HistoryView, CommandResult> HistoryOf(const Invocation& invocation) {
    HistoryView view;
    try {
        view = LookAtHistory(invocation.hostsPath);
    } catch (const Error& error) {
        return HistoryFailure(invocation, error.Code(), error.Message(), Failed);
    }
    if (view.damage) {
        return HistoryFailure(invocation, OutcomeCode::HistoryDamaged, DamagedHistoryMessage(view),
                              Failed);
    }
    return view;
}

CommandResult ListHistory(const Invocation& invocation) {
    std::variant<HistoryView, CommandResult> read = HistoryOf(invocation);
    if (auto* failure = std::get_if<CommandResult>(&read)) {
        return std::move(*failure);
    }
    HistoryView& view = std::get<HistoryView>(read);
    const std::u16string retention = Filled(
        Tr("Kept in %1$s: the last %2$s changes, at most %3$s MiB; now %4$s changes, "
           "%5$s bytes."),
        {InQuotes(view.folderPath), Decimal(HistoryKeepsChanges), Decimal(HistoryKeepsBytes >> 20),
         Decimal(view.entries.size()), Decimal(view.keptBytes)});
    const std::u16string dropped =
        view.droppedThrough == 0
            ? std::u16string()
            : Filled(Tr("Changes 1 to %1$s are no longer kept."), {Decimal(view.droppedThrough)});
    if (invocation.json) {
        Json changes = Json::array();
        for (auto entry = view.entries.rbegin(); entry != view.entries.rend(); ++entry) {
            changes.push_back(ChangeJson(*entry));
        }
        const std::string json = JsonText(Json::object({
            {"file", JsonString(invocation.hostsPath)},
            {"history", JsonString(view.folderPath)},
            {"status", Done},
            {"code", std::string(CodeName(OutcomeCode::Listed))},
            {"keeps_changes", HistoryKeepsChanges},
            {"keeps_bytes", HistoryKeepsBytes},
            {"kept_bytes", view.keptBytes},
            {"dropped_through", view.droppedThrough},
            {"changed_outside", view.changedOutsideSince},
            {"changes", changes},
        }));
        return {Done, FromUtf8(json) + u"\n", {}, true};
    }
    // Newest first, each place where the file was changed outside Torvane on a line of its own.
    const std::u16string outside = Tr("changed outside Torvane") + u"\n";
    std::u16string out =
        Filled(Tr("Changes to %1$s, newest first:"), {InQuotes(invocation.hostsPath)});
    out += u"\n";
    if (view.changedOutsideSince) {
        out += outside;
    }
    for (auto entry = view.entries.rbegin(); entry != view.entries.rend(); ++entry) {
        const ChangeRecord& record = entry->record;
        out += Decimal(record.number) + u"\t" + FromUtf8(record.time) + u"\t" +
               FromUtf8(record.user) + u"\t" + CommandOf(record) + u"\t+" +
               Decimal(record.linesAdded) + u" -" + Decimal(record.linesRemoved) + u"\n";
        if (entry->changedOutsideBefore) {
            out += outside;
        }
    }
    if (view.entries.empty()) {
        out += Tr("No change is recorded yet.") + u"\n";
    }
    out += retention + u"\n";
    if (!dropped.empty()) {
        out += dropped + u"\n";
    }
    return {Done, out, {}, true};
}

CommandResult ShowChange(const Invocation& invocation) {
    std::variant<HistoryView, CommandResult> read = HistoryOf(invocation);
    if (auto* failure = std::get_if<CommandResult>(&read)) {
        return std::move(*failure);
    }
    HistoryView& view = std::get<HistoryView>(read);
    const std::uint64_t number = invocation.change.value_or(0);
    const auto found =
        std::find_if(view.entries.begin(), view.entries.end(),
                     [&](const HistoryEntry& entry) { return entry.record.number == number; });
    if (found == view.entries.end()) {
        return HistoryFailure(invocation, OutcomeCode::NoSuchChange,
                              NoSuchChangeMessage(view, number), Refused);
    }
    const std::optional<std::vector<TextHunk>> hunks = UndoHunksOf(view, found->record);
    if (!hunks) {
        return HistoryFailure(
            invocation, OutcomeCode::NoSuchChange,
            Filled(Tr("What change %1$s changed was larger than the history keeps."),
                   {Decimal(number)}),
            Refused);
    }
    const TextDiff diff = DiffOfHunks(*hunks, ToSystemCodePage(invocation.hostsPath));
    if (invocation.json) {
        const std::string json = JsonText(Json::object({
            {"file", JsonString(invocation.hostsPath)},
            {"status", Done},
            {"code", std::string(CodeName(OutcomeCode::Shown))},
            {"change", ChangeJson(*found)},
            {"before", JsonLines(diff.removed)},
            {"after", JsonLines(diff.added)},
            {"diff", JsonString(FromSystemCodePage(diff.unified))},
        }));
        return {Done, FromUtf8(json) + u"\n", {}, true};
    }
    const ChangeRecord& record = found->record;
    std::u16string out = Filled(
        Tr("Change %1$s, %2$s, by %3$s: %4$s"),
        {Decimal(record.number), FromUtf8(record.time), FromUtf8(record.user), CommandOf(record)});
    out += u"\n";
    if (found->changedOutsideBefore) {
        out += Tr("changed outside Torvane") + u"\n";
    }
    out += FromSystemCodePage(diff.unified);
    return {Done, out, {}, true};
}

// `set list` and `set show NAME`: read without a lock and without rights.
CommandResult LookAtSets(const Invocation& invocation) {
    const bool show = invocation.command == Command::SetShow;
    std::string content;
    std::u16string refusal;
    OutcomeCode code = show ? OutcomeCode::Shown : OutcomeCode::Listed;
    int status = Done;
    try {
        content = ReadFileContent(invocation.hostsPath);
    } catch (const Error& error) {
        return HistoryFailure(invocation, error.Code(), error.Message(), Failed);
    }
    const SetLayout layout = ReadSets(content);
    if (layout.brokenLine) {
        // The same refusal as the verbs that change sets give.
        const SetChange refused = PlanSetSwitch(content, "-", SetSwitch::On);
        return HistoryFailure(invocation, refused.code, refused.message, Refused);
    }
    std::optional<std::string> lines;
    const SetBlock* shown = nullptr;
    if (show) {
        const std::string name = ToUtf8(invocation.operands[0]);
        for (const SetBlock& set : layout.sets) {
            if (set.name == name) {
                shown = &set;
            }
        }
        lines = SetLines(content, name);
        if (!shown || !lines) {
            const SetChange refused = PlanSetSwitch(content, name, SetSwitch::On);
            return HistoryFailure(invocation, refused.code, refused.message, Refused);
        }
    }
    const auto setJson = [](const SetBlock& set) {
        return Json::object({{"name", JsonString(FromUtf8(set.name))},
                             {"on", set.on},
                             {"mappings", set.mappings},
                             {"line", set.beginLine}});
    };
    if (invocation.json) {
        Json result = Json::object({{"file", JsonString(invocation.hostsPath)},
                                    {"status", status},
                                    {"code", std::string(CodeName(code))}});
        if (show) {
            result["set"] = setJson(*shown);
            result["text"] = JsonString(FromSystemCodePage(*lines));
        } else {
            Json sets = Json::array();
            for (const SetBlock& set : layout.sets) {
                sets.push_back(setJson(set));
            }
            result["sets"] = sets;
        }
        return {Done, FromUtf8(JsonText(result)) + u"\n", {}, true};
    }
    if (show) {
        return {Done, FromSystemCodePage(*lines), {}, true};
    }
    std::string out;
    for (const SetBlock& set : layout.sets) {
        out += set.name + (set.on ? "\ton\t" : "\toff\t") + std::to_string(set.mappings) + "\n";
    }
    (void)refusal;
    return {Done, FromUtf8(out), {}, true};
}

}  // namespace

CommandResult RunCommandLine(const std::vector<std::u16string>& arguments) {
    Invocation invocation;
    try {
        invocation = ParseCommandLine(arguments);
    } catch (const UsageError& error) {
        return {UsageFault, {}, error.Message() + u"\n" + UsageHint()};
    }
    switch (invocation.command) {
        case Command::Help:
            return {Done, HelpText(), {}, true};
        case Command::Version:
            return {Done, VersionText(), {}, true};
        case Command::List:
            return List(invocation);
        case Command::History:
            return ListHistory(invocation);
        case Command::HistoryShow:
            return ShowChange(invocation);
        case Command::SetList:
        case Command::SetShow:
            return LookAtSets(invocation);
        default:
            return RunChange(invocation);
    }
}

}  // namespace torvane
