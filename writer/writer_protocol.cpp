#include "writer_protocol.h"

#include <limits>
#include <optional>
#include <vector>

#include "hosts_sets.h"
#include "netstring.h"
#include "strict_utf8.h"

namespace torvane {

namespace {

constexpr std::string_view AddVerb = "add";
constexpr std::string_view EnsureVerb = "ensure";
constexpr std::string_view ResetVerb = "reset";
constexpr std::string_view RemoveVerb = "remove";
constexpr std::string_view RestoreVerb = "restore";
constexpr std::string_view UndoVerb = "undo";
constexpr std::string_view SetVerbField = "set";
constexpr std::string_view KnownVerbs =
    "\"add\", \"ensure\", \"reset\", \"remove\", \"restore\", \"undo\" or \"set\"";

constexpr std::string_view LanguageField = "language";
constexpr std::string_view EnglishName = "en";
constexpr std::string_view ChineseName = "zh";

constexpr std::string_view MessageKind = "message";
constexpr std::string_view WriteErrorKind = "write-error";
constexpr std::string_view ErrorKind = "error";
constexpr std::string_view RequestErrorKind = "request-error";

constexpr std::string_view GenericCategory = "generic";
constexpr std::string_view SystemCategory = "system";

// A field as it may appear in a message: printable ASCII kept, other bytes as \xHH, long
// fields cut, so that a hostile request cannot put control characters into a log.
std::string Quoted(std::string_view bytes) {
    constexpr std::size_t Shown = 40;
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < Shown; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        }
    }
    out += bytes.size() > Shown ? "\"..." : "\"";
    return out;
}

std::string CheckedUtf8(std::string_view field, std::string_view name) {
    if (const auto fault = FindUtf8Fault(field)) {
        throw ProtocolError("the " + std::string(name) +
                            " is not valid UTF-8: " + std::string(fault->reason) + " at byte " +
                            std::to_string(fault->offset) + " of the field");
    }
    return std::string(field);
}

// Reads exactly the named fields after the kind or verb, then insists on the end of input.
// Extra whole fields and stray bytes get different messages, as they point at different
// mistakes in the sender.
std::vector<std::string_view> ReadFields(NetstringReader& reader, std::string_view what,
                                         const std::vector<std::string_view>& names) {
    std::vector<std::string_view> fields;
    for (const auto name : names) {
        if (reader.AtEnd()) {
            throw ProtocolError(std::string(what) + " needs " + std::to_string(names.size()) +
                                " field(s) after it, but the input ends before the " +
                                std::string(name));
        }
        fields.push_back(reader.Next());
    }
    if (reader.AtEnd()) {
        return fields;
    }
    const std::size_t rest = reader.Remaining();
    std::size_t extra = 0;
    try {
        while (!reader.AtEnd()) {
            reader.Next();
            ++extra;
        }
    } catch (const ProtocolError&) {
        throw ProtocolError(std::to_string(rest) + " byte(s) follow the last field of " +
                            std::string(what) + " and are not whole fields");
    }
    throw ProtocolError(std::string(what) + " takes " + std::to_string(names.size()) +
                        " field(s) after it, but " + std::to_string(names.size() + extra) +
                        " follow");
}

// True when a whole field follows the next one.
bool FollowedByAField(NetstringReader reader) {
    try {
        reader.Next();
        reader.Next();
        return true;
    } catch (const ProtocolError&) {
        return false;
    }
}

int ParseErrorValue(std::string_view digits) {
    const bool wellFormed = !digits.empty() && (digits.size() == 1 || digits[0] != '0') &&
                            digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!wellFormed) {
        throw ProtocolError("the error value " + Quoted(digits) + " is not a decimal number");
    }
    long long value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max()) {
            throw ProtocolError("the error value " + Quoted(digits) + " is too large");
        }
    }
    return static_cast<int>(value);
}

}  // namespace

std::string EncodeRequest(const WriterRequest& request, std::optional<MessageLanguage> language) {
    std::string out;
    if (language) {
        AppendNetstring(out, LanguageField);
        AppendNetstring(out, *language == MessageLanguage::Chinese ? ChineseName : EnglishName);
    }
    if (const auto* add = std::get_if<AddRequest>(&request)) {
        AppendNetstring(out, add->unlessInEffect ? EnsureVerb : AddVerb);
        AppendNetstring(out, add->domain);
        AppendNetstring(out, add->address);
    } else if (const auto* reset = std::get_if<ResetRequest>(&request)) {
        AppendNetstring(out, ResetVerb);
        AppendNetstring(out, reset->text);
    } else if (const auto* remove = std::get_if<RemoveRequest>(&request)) {
        AppendNetstring(out, RemoveVerb);
        AppendNetstring(out, remove->domain);
    } else if (const auto* set = std::get_if<SetRequest>(&request)) {
        AppendNetstring(out, SetVerbField);
        AppendNetstring(out, set->verb);
        AppendNetstring(out, set->set);
        AppendNetstring(out, set->domain);
        AppendNetstring(out, set->address);
        AppendNetstring(out, set->lines);
        AppendNetstring(out, set->source);
    } else if (const auto* undo = std::get_if<UndoRequest>(&request)) {
        AppendNetstring(out, UndoVerb);
        AppendNetstring(out, undo->number ? std::to_string(*undo->number) : std::string());
    } else {
        AppendNetstring(out, RestoreVerb);
    }
    return out;
}

WriterRequest DecodeRequest(std::string_view bytes, MessageLanguage* language) {
    if (bytes.size() > MaxRequestBytes) {
        throw ProtocolError("the request is larger than " + std::to_string(MaxRequestBytes) +
                            " bytes");
    }
    if (bytes.empty()) {
        throw ProtocolError("the request is empty; it must start with the verb " +
                            std::string(KnownVerbs));
    }
    NetstringReader reader(bytes);
    std::string_view verb = reader.Next();
    MessageLanguage asked = MessageLanguage::Chinese;
    if (verb == LanguageField) {
        if (reader.AtEnd()) {
            throw ProtocolError("the request ends after \"language\", before its value");
        }
        const std::string_view name = reader.Next();
        if (name == EnglishName) {
            asked = MessageLanguage::English;
        } else if (name != ChineseName) {
            throw ProtocolError("unknown language " + Quoted(name) + "; it must be \"" +
                                std::string(EnglishName) + "\" or \"" + std::string(ChineseName) +
                                "\"");
        }
        if (reader.AtEnd()) {
            throw ProtocolError("the request ends after its language, before the verb " +
                                std::string(KnownVerbs));
        }
        verb = reader.Next();
    }
    if (language != nullptr) {
        *language = asked;
    }
    if (verb == AddVerb || verb == EnsureVerb) {
        const bool ensure = verb == EnsureVerb;
        const auto fields =
            ReadFields(reader, ensure ? "\"ensure\"" : "\"add\"", {"domain", "address"});
        return AddRequest{CheckedUtf8(fields[0], "domain"), CheckedUtf8(fields[1], "address"),
                          ensure};
    }
    if (verb == ResetVerb) {
        const auto fields = ReadFields(reader, "\"reset\"", {"text"});
        return ResetRequest{CheckedUtf8(fields[0], "text")};
    }
    if (verb == RemoveVerb) {
        const auto fields = ReadFields(reader, "\"remove\"", {"domain"});
        return RemoveRequest{CheckedUtf8(fields[0], "domain")};
    }
    if (verb == RestoreVerb) {
        ReadFields(reader, "\"restore\"", {});
        return RestoreRequest{};
    }
    if (verb == SetVerbField) {
        const auto fields = ReadFields(
            reader, "\"set\"", {"set verb", "set name", "domain", "address", "lines", "source"});
        if (!SetVerbNamed(fields[0])) {
            throw ProtocolError("unknown set verb " + Quoted(fields[0]));
        }
        return SetRequest{std::string(fields[0]),           CheckedUtf8(fields[1], "set name"),
                          CheckedUtf8(fields[2], "domain"), CheckedUtf8(fields[3], "address"),
                          CheckedUtf8(fields[4], "lines"),  CheckedUtf8(fields[5], "source")};
    }
    if (verb == UndoVerb) {
        const std::string_view number = ReadFields(reader, "\"undo\"", {"change number"})[0];
        if (number.empty()) {
            return UndoRequest{};
        }
        const bool wellFormed = (number.size() == 1 || number[0] != '0') && number != "0" &&
                                number.size() <= 18 &&
                                number.find_first_not_of("0123456789") == std::string_view::npos;
        if (!wellFormed) {
            throw ProtocolError("the change number " + Quoted(number) +
                                " is not a decimal number from 1");
        }
        return UndoRequest{std::stoull(std::string(number))};
    }
    throw ProtocolError("unknown verb " + Quoted(verb) + "; the verb must be " +
                        std::string(KnownVerbs));
}

std::string EncodeAnswer(const WriterAnswer& answer) {
    std::string out;
    switch (answer.kind) {
        case AnswerKind::Message:
            AppendNetstring(out, MessageKind);
            break;
        case AnswerKind::WriteError:
            AppendNetstring(out, WriteErrorKind);
            break;
        case AnswerKind::Error:
            AppendNetstring(out, ErrorKind);
            break;
        case AnswerKind::RequestError:
            AppendNetstring(out, RequestErrorKind);
            break;
    }
    AppendNetstring(out, CodeName(answer.code));
    AppendNetstring(out, answer.text);
    if (!answer.note.empty()) {
        if (answer.kind != AnswerKind::Message) {
            throw ProtocolError("only a message can carry a note");
        }
        AppendNetstring(out, answer.note);
    }
    if (answer.kind == AnswerKind::WriteError) {
        const auto& category = answer.reason.category();
        if (category != std::generic_category() && category != std::system_category()) {
            throw ProtocolError(std::string("a write error of category \"") + category.name() +
                                "\" cannot be sent; only generic and system can");
        }
        if (answer.reason.value() < 0) {
            throw ProtocolError("a write error with the negative value " +
                                std::to_string(answer.reason.value()) + " cannot be sent");
        }
        AppendNetstring(out, std::to_string(answer.reason.value()));
        AppendNetstring(out,
                        category == std::generic_category() ? GenericCategory : SystemCategory);
    }
    return out;
}

WriterAnswer DecodeAnswer(std::string_view bytes) {
    if (bytes.empty()) {
        throw ProtocolError("the answer is empty");
    }
    NetstringReader reader(bytes);
    const std::string_view kind = reader.Next();
    WriterAnswer answer;
    if (reader.AtEnd()) {
        throw ProtocolError("the answer " + Quoted(kind) + " ends before its code");
    }
    const std::string_view code = reader.Next();
    if (const std::optional<OutcomeCode> known = CodeNamed(code)) {
        answer.code = *known;
    } else {
        throw ProtocolError("unknown outcome code " + Quoted(code));
    }
    if (kind == WriteErrorKind) {
        const auto fields =
            ReadFields(reader, "\"write-error\"", {"text", "error value", "category"});
        answer.kind = AnswerKind::WriteError;
        answer.text = CheckedUtf8(fields[0], "text");
        const int value = ParseErrorValue(fields[1]);
        if (fields[2] == GenericCategory) {
            answer.reason = {value, std::generic_category()};
        } else if (fields[2] == SystemCategory) {
            answer.reason = {value, std::system_category()};
        } else {
            throw ProtocolError("unknown error category " + Quoted(fields[2]) +
                                "; it must be \"generic\" or \"system\"");
        }
        return answer;
    }
    if (kind == MessageKind) {
        answer.kind = AnswerKind::Message;
    } else if (kind == ErrorKind) {
        answer.kind = AnswerKind::Error;
    } else if (kind == RequestErrorKind) {
        answer.kind = AnswerKind::RequestError;
    } else {
        throw ProtocolError("unknown kind of answer " + Quoted(kind));
    }
    // A message's note follows its text only when there is one.
    if (answer.kind == AnswerKind::Message && FollowedByAField(reader)) {
        const auto fields = ReadFields(reader, Quoted(kind), {"text", "note"});
        if (fields[1].empty()) {
            throw ProtocolError(
                "the note of a message is empty; a message without one ends "
                "after its text");
        }
        answer.text = CheckedUtf8(fields[0], "text");
        answer.note = CheckedUtf8(fields[1], "note");
        return answer;
    }
    const auto fields = ReadFields(reader, Quoted(kind), {"text"});
    answer.text = CheckedUtf8(fields[0], "text");
    return answer;
}

int ExitStatusOf(AnswerKind kind) {
    switch (kind) {
        case AnswerKind::Message:
            return 0;
        case AnswerKind::WriteError:
            return 1;
        case AnswerKind::Error:
            return 2;
        case AnswerKind::RequestError:
            return 3;
    }
    return 3;
}

}  // namespace torvane
