#include "elevated_outcome.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "code_page.h"
#include "message_language.h"
#include "pkexec_failure.h"
#include "writer_location.h"
#include "writer_protocol.h"

namespace torvane {

namespace {

bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    constexpr auto AnyExecute = std::filesystem::perms::owner_exec |
                                std::filesystem::perms::group_exec |
                                std::filesystem::perms::others_exec;
    return !error && std::filesystem::is_regular_file(status) &&
           (status.permissions() & AnyExecute) != std::filesystem::perms::none;
}

std::u16string Number(int value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

OutcomeCode CodeOf(PkexecFailure failure) {
    switch (failure) {
        case PkexecFailure::DismissedOrRefused:
        case PkexecFailure::RefusedAfterPassword:
            return OutcomeCode::RightsRefused;
        case PkexecFailure::NoAgent:
            return OutcomeCode::NoAgent;
        case PkexecFailure::NoPolkit:
            return OutcomeCode::NoPolkit;
        case PkexecFailure::Other:
            break;
    }
    return OutcomeCode::WriterFailed;
}

}  // namespace

ElevatedOutcome OutcomeOfWriterRun(std::optional<int> exitStatus, std::string_view output,
                                   std::string_view standardError, PasswordPrompt prompt) {
    if (exitStatus && IsPkexecFailure(*exitStatus)) {
        return {ElevatedOutcome::Kind::Error,
                PkexecFailureMessage(*exitStatus, standardError, prompt),
                {},
                CodeOf(PkexecFailureOf(*exitStatus, standardError))};
    }
    try {
        const WriterAnswer answer = DecodeAnswer(output);
        return {answer.kind == AnswerKind::Message ? ElevatedOutcome::Kind::Message
                                                   : ElevatedOutcome::Kind::Error,
                FromUtf8(answer.text), FromUtf8(answer.note), answer.code};
    } catch (const std::exception&) {
        const std::u16string how = exitStatus
                                       ? Filled(Tr("exit status %1$s"), {Number(*exitStatus)})
                                       : Tr("ended by a signal");
        const std::u16string text = Filled(Tr("The program that writes the hosts file gave no "
                                              "answer (%1$s); whether the hosts file was "
                                              "changed is not known."),
                                           {how});
        return {ElevatedOutcome::Kind::Error, text, {}, OutcomeCode::WriterFailed};
    }
}

std::string WriterProgramPath(const std::string& callerFolder) {
    const std::filesystem::path installed(InstalledWriterPath);
    if (IsExecutableFile(installed)) {
        return installed.string();
    }
    const std::filesystem::path built =
        std::filesystem::path(callerFolder) / ".." / "writer" / "torvane-hosts-write";
    if (!IsExecutableFile(built)) {
        return {};
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(built, error);
    return error ? std::string() : canonical.string();
}

}  // namespace torvane
