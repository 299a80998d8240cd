#include "hosts_command.h"

#include <exception>
#include <functional>
#include <string_view>

#include "code_page.h"
#include "command_line.h"
#include "elevation.h"
#include "errors.h"
#include "file_access.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "hosts_lines.h"

namespace torvane {

namespace {

constexpr std::u16string_view ResetDoneMessage = u"初始化解析成功!";
constexpr std::u16string_view RestoreDoneMessage = u"已恢复初始化之前的 hosts 文件。";

CommandResult Succeeded(std::u16string_view message) {
    return {Done, std::u16string(message) + u"\n", {}};
}

CommandResult FailedWith(int status, std::u16string_view message) {
    return {status, {}, std::u16string(message) + u"\n"};
}

// The result of a change from the message that the core, or the privileged writer running
// it, gave: the add's and the remove's refusals are input errors; a reset and a restore give
// none and say nothing. An add's note goes to standard error beside its success.
CommandResult ResultOf(Command command, const AddOutcome& said) {
    const std::u16string_view message = said.message;
    switch (command) {
        case Command::Add: {
            if (message != MappingAddedMessage) {
                return FailedWith(Refused, message);
            }
            CommandResult result = Succeeded(message);
            if (!said.note.empty()) {
                result.err = said.note + u"\n";
            }
            return result;
        }
        case Command::Remove:
            return message == DomainEmptyMessage || message == DomainInvalidMessage
                       ? FailedWith(Refused, message)
                       : Succeeded(message);
        case Command::Reset:
            return Succeeded(ResetDoneMessage);
        default:
            return Succeeded(RestoreDoneMessage);
    }
}

// Makes a change; where it fails for lack of rights, the request goes to elevation.h.
CommandResult Change(const Invocation& invocation, const WriterRequest& request,
                     const std::function<AddOutcome()>& change) {
    try {
        return ResultOf(invocation.command, change());
    } catch (const WriteError& error) {
        if (!error.NeedsAdminRights()) {
            return FailedWith(Failed, error.Message());
        }
        const ElevatedOutcome outcome = WriteWithRights(request, invocation.hostsPath, error);
        if (outcome.kind == ElevatedOutcome::Kind::Error) {
            return FailedWith(Failed, outcome.text);
        }
        return ResultOf(invocation.command, {outcome.text, outcome.note});
    } catch (const Error& error) {
        return FailedWith(Failed, error.Message());
    } catch (const std::exception& error) {  // such as running out of memory: nothing written
        return FailedWith(Failed, FromUtf8(error.what()));
    }
}

CommandResult List(const std::u16string& hostsPath) {
    try {
        return {Done, FromSystemCodePage(MappingList(ReadFileContent(hostsPath))), {}, true};
    } catch (const Error& error) {
        return FailedWith(Failed, error.Message());
    } catch (const std::exception& error) {
        return FailedWith(Failed, FromUtf8(error.what()));
    }
}

}  // namespace

CommandResult RunCommandLine(const std::vector<std::u16string>& arguments) {
    Invocation invocation;
    try {
        invocation = ParseCommandLine(arguments);
    } catch (const UsageError& error) {
        return {UsageFault, {}, error.Message() + u"\n" + UsageHint()};
    }
    const std::u16string& path = invocation.hostsPath;
    const auto& operands = invocation.operands;
    switch (invocation.command) {
        case Command::Help:
            return {Done, HelpText(), {}, true};
        case Command::Version:
            return {Done, VersionText(), {}, true};
        case Command::List:
            return List(path);
        case Command::Add:
            return Change(invocation, AddRequest{ToUtf8(operands[0]), ToUtf8(operands[1])},
                          [&] { return AddIpv4OrIpv6Mapping(operands[0], operands[1], path); });
        case Command::Remove:
            return Change(invocation, RemoveRequest{ToUtf8(operands[0])}, [&] {
                return AddOutcome{RemoveMapping(operands[0], path), {}};
            });
        case Command::Reset:
            return Change(invocation, ResetRequest{ToUtf8(StockHostsText())}, [&] {
                ResetHostsFile(StockHostsText(), path);
                return AddOutcome();
            });
        case Command::Restore:
            return Change(invocation, RestoreRequest{}, [&] {
                RestoreHostsFile(path);
                return AddOutcome();
            });
    }
    return {UsageFault, {}, UsageHint()};
}

}  // namespace torvane
