#include "hosts_writer.h"

#include <exception>
#include <string>
#include <system_error>

#include "code_page.h"
#include "errors.h"
#include "hosts_file.h"
#include "message_language.h"

namespace torvane {

namespace {

// The protocol carries only the standard categories; any other reason that maps onto the
// generic one is sent as that, and the rest go as a plain error that names the reason.
WriterAnswer AnswerFor(const WriteError& error) {
    const std::error_code reason = error.Reason();
    const std::string text = ToUtf8(error.Message());
    const auto& category = reason.category();
    if ((category == std::generic_category() || category == std::system_category()) &&
        reason.value() >= 0) {
        return {AnswerKind::WriteError, text, reason, {}, error.Code()};
    }
    const std::error_condition condition = reason.default_error_condition();
    if (condition.category() == std::generic_category() && condition.value() >= 0) {
        return {AnswerKind::WriteError,
                text,
                {condition.value(), std::generic_category()},
                {},
                error.Code()};
    }
    return {AnswerKind::Error,
            text + " (" + category.name() + " error " + std::to_string(reason.value()) + ")",
            {},
            {},
            error.Code()};
}

SetCommand SetCommandOf(const SetRequest& request) {
    SetCommand command;
    // DecodeRequest took only the words of the verbs.
    command.verb = SetVerbNamed(request.verb).value_or(SetVerb::On);
    command.set = request.set;
    command.domain = FromUtf8(request.domain);
    command.address = FromUtf8(request.address);
    command.lines = ToSystemCodePage(FromUtf8(request.lines));
    return command;
}

}  // namespace

WriterAnswer HandleRequest(std::string_view requestBytes, std::u16string_view hostsPath) {
    try {
        MessageLanguage language = MessageLanguage::Chinese;
        const WriterRequest request = DecodeRequest(requestBytes, &language);
        UseMessageLanguage(language);
        // The fields are strict UTF-8 by now, so the core's lenient decoding loses nothing
        // and writes exactly the bytes that were sent.
        if (const auto* add = std::get_if<AddRequest>(&request)) {
            const ChangeOutcome outcome = AddIpv4OrIpv6Mapping(
                FromUtf8(add->domain), FromUtf8(add->address), hostsPath,
                add->unlessInEffect ? AddMode::UnlessInEffect : AddMode::Always);
            return {AnswerKind::Message,
                    ToUtf8(outcome.message),
                    {},
                    ToUtf8(outcome.note),
                    outcome.code};
        }
        if (const auto* remove = std::get_if<RemoveRequest>(&request)) {
            const ChangeOutcome outcome = RemoveMapping(FromUtf8(remove->domain), hostsPath);
            return {AnswerKind::Message,
                    ToUtf8(outcome.message),
                    {},
                    ToUtf8(outcome.note),
                    outcome.code};
        }
        if (const auto* set = std::get_if<SetRequest>(&request)) {
            const ChangeOutcome outcome =
                ChangeSets(SetCommandOf(*set), hostsPath, set->verb == "load" ? set->source : "");
            return {AnswerKind::Message,
                    ToUtf8(outcome.message),
                    {},
                    ToUtf8(outcome.note),
                    outcome.code};
        }
        if (const auto* undo = std::get_if<UndoRequest>(&request)) {
            const ChangeOutcome outcome = UndoChange(undo->number, hostsPath);
            return {AnswerKind::Message,
                    ToUtf8(outcome.message),
                    {},
                    ToUtf8(outcome.note),
                    outcome.code};
        }
        if (const auto* reset = std::get_if<ResetRequest>(&request)) {
            const std::u16string note = ResetHostsFile(FromUtf8(reset->text), hostsPath);
            return {AnswerKind::Message, "", {}, ToUtf8(note), OutcomeCode::Reset};
        }
        const std::u16string note = RestoreHostsFile(hostsPath);
        return {AnswerKind::Message, "", {}, ToUtf8(note), OutcomeCode::Restored};
    } catch (const ProtocolError& e) {
        return {AnswerKind::RequestError, e.what(), {}, {}, OutcomeCode::BadRequest};
    } catch (const WriteError& e) {
        return AnswerFor(e);
    } catch (const ReadError& e) {
        return AnswerFor(WriteError(e.Message(), e.Reason(), e.Code()));
    } catch (const Error& e) {
        return {AnswerKind::Error, ToUtf8(e.Message()), {}, {}, e.Code()};
    } catch (const std::exception& e) {
        // what() of a library exception need not be UTF-8; the answer's text must be.
        return {AnswerKind::Error, ToUtf8(FromUtf8(e.what())), {}, {}, OutcomeCode::Failed};
    }
}

}  // namespace torvane
