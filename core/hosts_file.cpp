#include "hosts_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "code_page.h"
#include "errors.h"
#include "file_access.h"
#include "hosts_change.h"
#include "hosts_constants.h"
#include "hosts_lines.h"
#include "ip_address.h"
#include "line_break.h"
#include "line_pieces.h"
#include "pattern_match.h"
#include "resolver_cache.h"
#include "text_file_write.h"

namespace torvane {

namespace {

// The address pattern lets a three-digit number keep leading zeros ("001"). Resolvers read
// such a number as octal (Windows) or skip the whole line (glibc), so every number is written
// in plain decimal: the address the user typed, read as decimal.
std::u16string PlainDecimalAddress(std::u16string_view address) {
    std::u16string plain;
    plain.reserve(address.size());
    bool atNumberStart = true;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char16_t c = address[i];
        const bool lastDigit = i + 1 == address.size() || address[i + 1] == u'.';
        if (c == u'.') {
            atNumberStart = true;
        } else if (atNumberStart && c == u'0' && !lastDigit) {
            continue;
        } else {
            atNumberStart = false;
        }
        plain += c;
    }
    return plain;
}

// What an add wrote, and what it found on the lines that name the domain.
struct LineAdded {
    bool written = false;
    EarlierLines found;
};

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
                         std::u16string_view domain, const ResolverAnswers& answers, AddMode mode) {
    std::u16string text(address);
    text += u'\t';
    text += domain;
    const std::string line = TextFileLine(text);
    const std::string name = ToSystemCodePage(domain);
    LineAdded added;
    try {
        AppendableFile file(hostsPath);
        EarlierLines& found = added.found;
        const LinePiecesEnd end = ReadLinePieces(file, [&](std::string_view piece) {
            LookAtEarlierLines(piece, name, answers, found);
            return !found.mustChange || StepOf(found, answers, mode) == AddPlan::Step::Nothing;
        });
        const AddPlan::Step step = StepOf(found, answers, mode);
        if (!end.stopped && step != AddPlan::Step::Replace) {
            if (step == AddPlan::Step::Append) {
                // The bytes of PlanAdd's append, without the file held whole.
                const bool lacksBreak = end.lastByte && *end.lastByte != '\n';
                file.Append((lacksBreak ? ToSystemCodePage(LineBreak) : std::string()) + line);
                added.written = true;
            }
            file.Close();
            if (added.written) {
                FlushResolverCache();
            }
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
        return plan.step == AddPlan::Step::Append ? ContentAfter(old, plan) : std::move(plan.bytes);
    });
    if (added.written) {
        FlushResolverCache();
    }
    return added;
}

std::u16string Ascii(std::string_view text) {
    return {text.begin(), text.end()};
}

// The text as ASCII, or nothing when it holds another character, which no address does.
std::optional<std::string> AsciiOf(std::u16string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (const char16_t c : text) {
        if (c > 0x7E) {
            return std::nullopt;
        }
        ascii += static_cast<char>(c);
    }
    return ascii;
}

std::u16string Quoted(std::u16string_view text) {
    std::u16string quoted = u"“";
    quoted += text;
    quoted += u"”";
    return quoted;
}

// Why the command line refuses an address that is neither the window's IPv4 address nor an
// IPv6 address. An address without a colon was meant as IPv4 and gets the window's message.
std::u16string RefusedAddressMessage(std::u16string_view address) {
    if (address.find(u':') == std::u16string_view::npos) {
        return std::u16string(AddressInvalidMessage);
    }
    std::u16string message = u"填写IP不正确：";
    const std::string text = AsciiOf(address).value_or(std::string());
    const std::size_t zone = text.find('%');
    const std::size_t prefix = text.find('/');
    if (zone != std::string::npos && IsIpv6Address(text.substr(0, zone))) {
        message += u"IPv6 地址不能带区域索引（";
        message += Quoted(Ascii(text.substr(zone)));
        message += u"），系统的解析器会跳过这样的行。";
    } else if (text.size() > 2 && text.front() == '[' && text.back() == ']' &&
               IsIpv6Address(text.substr(1, text.size() - 2))) {
        message += u"IPv6 地址不带方括号，请写成";
        message += Quoted(Ascii(text.substr(1, text.size() - 2)));
        message += u"。";
    } else if (prefix != std::string::npos && IsIpv6Address(text.substr(0, prefix))) {
        message += u"hosts 文件中的地址不带前缀长度（";
        message += Quoted(Ascii(text.substr(prefix)));
        message += u"）。";
    } else {
        message += Quoted(address);
        message += u"既不是 IPv4 地址（例如 192.0.2.7），也不是 IPv6 地址（例如 2001:db8::1）。";
    }
    return message;
}

// What the command line says of earlier lines that keep the domain for the other family's
// questions: clients that ask those first may still go there.
std::u16string OtherFamilyNote(std::u16string_view domain, const ResolverAnswers& added,
                               const std::vector<std::string>& addresses) {
    if (addresses.empty()) {
        return {};
    }
    const bool ipv6Lines = !added.ipv6;
    std::u16string note = u"注意：hosts 文件中把";
    note += Quoted(domain);
    note += ipv6Lines ? u"指向 IPv6 地址 " : u"指向 IPv4 地址 ";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        note += i == 0 ? u"" : u"、";
        note += FromSystemCodePage(addresses[i]);
    }
    note += u" 的行保持不变，";
    note += ipv6Lines ? u"优先使用 IPv6 的客户端（如浏览器和 curl）可能仍会访问那里。"
                      : u"只用或优先使用 IPv4 的客户端可能仍会访问那里。";
    return note;
}

// A refused input: its code and its message.
struct Refusal {
    OutcomeCode code;
    std::u16string message;
};

// The checks that the window's add and the command line's share, in the window's order, up
// to the address's own: the first that fails.
std::optional<Refusal> RefusedBeforeTheAddress(std::u16string_view domain,
                                               std::u16string_view address) {
    // Both emptiness checks come before both pattern checks.
    if (domain.empty()) {
        return Refusal{OutcomeCode::EmptyDomain, std::u16string(DomainEmptyMessage)};
    }
    if (address.empty()) {
        return Refusal{OutcomeCode::EmptyAddress, std::u16string(AddressEmptyMessage)};
    }
    if (!TestPattern(DomainPattern, domain)) {
        return Refusal{OutcomeCode::RefusedDomain, std::u16string(DomainInvalidMessage)};
    }
    return std::nullopt;
}

// The command line's checks of the domain and the address as typed, and the address as the
// add writes it.
struct CheckedAdd {
    std::optional<Refusal> refusal;  // the first failing check
    std::u16string written;
    ResolverAnswers answers;
};

CheckedAdd CheckCommandLineAdd(std::u16string_view domain, std::u16string_view address) {
    CheckedAdd add;
    if (std::optional<Refusal> refused = RefusedBeforeTheAddress(domain, address)) {
        add.refusal = std::move(refused);
    } else if (TestPattern(AddressPattern, address)) {
        add.written = PlainDecimalAddress(address);
        add.answers = {ParseIpv4Address(ToUtf8(add.written)), std::nullopt};
    } else {
        const std::optional<std::string> ascii = AsciiOf(address);
        const std::optional<Ipv6Bytes> ipv6 = ascii ? ParseIpv6Address(*ascii) : std::nullopt;
        if (!ipv6) {
            add.refusal = Refusal{OutcomeCode::RefusedAddress, RefusedAddressMessage(address)};
        } else {
            const std::string canonical = Ipv6Text(*ipv6);
            add.written = Ascii(canonical);
            add.answers = ResolverAnswersOf(canonical).value();
        }
    }
    return add;
}

// The remove's checks: the first that fails, or nothing.
std::optional<Refusal> RemoveRefusal(std::u16string_view domain) {
    if (domain.empty()) {
        return Refusal{OutcomeCode::EmptyDomain, std::u16string(DomainEmptyMessage)};
    }
    // A separator, a line break or a comment sign ends a name on a line, so no line names a
    // domain that holds one; nor one that the file's code page cannot spell.
    constexpr std::u16string_view NeverInAName(u" \t\r\n#\0", 6);
    if (domain.find_first_of(NeverInAName) != std::u16string_view::npos ||
        FromSystemCodePage(ToSystemCodePage(domain)) != domain) {
        return Refusal{OutcomeCode::RefusedDomain, std::u16string(DomainInvalidMessage)};
    }
    return std::nullopt;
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

Error NothingKept(std::u16string_view hostsPath) {
    std::u16string message = u"没有可以恢复的内容：找不到初始化之前保存的“";
    message += KeptCopyPath(hostsPath);
    message += u"”，hosts 文件没有任何改动。";
    return Error(std::move(message), OutcomeCode::NothingKept);
}

}  // namespace

std::u16string AddMapping(std::u16string_view domain, std::u16string_view address,
                          std::u16string_view hostsPath) {
    if (std::optional<Refusal> refused = RefusedBeforeTheAddress(domain, address)) {
        return std::move(refused->message);
    }
    if (!TestPattern(AddressPattern, address)) {
        return std::u16string(AddressInvalidMessage);
    }
    const std::u16string plain = PlainDecimalAddress(address);
    AddMappingLine(hostsPath, plain, domain, {ParseIpv4Address(ToUtf8(plain)), std::nullopt},
                   AddMode::Always);
    return std::u16string(MappingAddedMessage);
}

ChangeOutcome AddIpv4OrIpv6Mapping(std::u16string_view domain, std::u16string_view address,
                                   std::u16string_view hostsPath, AddMode mode) {
    const CheckedAdd add = CheckCommandLineAdd(domain, address);
    if (add.refusal) {
        return {add.refusal->code, add.refusal->message};
    }
    const LineAdded added = AddMappingLine(hostsPath, add.written, domain, add.answers, mode);
    const std::u16string note = OtherFamilyNote(domain, add.answers, added.found.otherFamily);
    if (added.written) {
        return {OutcomeCode::Added, std::u16string(MappingAddedMessage), note};
    }
    return {OutcomeCode::InEffect, MappingInEffectMessage(domain, address), note};
}

std::u16string MappingInEffectMessage(std::u16string_view domain, std::u16string_view address) {
    const CheckedAdd add = CheckCommandLineAdd(domain, address);
    std::u16string message = u"hosts 文件中域名“";
    message += domain;
    message += u"”已指向 ";
    message += add.refusal ? std::u16string(address) : add.written;
    message += u"，没有任何改动。";
    return message;
}

std::u16string NoSuchMappingMessage(std::u16string_view domain) {
    std::u16string message = u"hosts 文件中没有域名“";
    message += domain;
    message += u"”，没有任何改动。";
    return message;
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
    EditFileContent(hostsPath, [&](std::string_view content) {
        std::optional<std::string> after = PlanRemove(content, name);
        removed = after.has_value();
        return after;
    });
    if (!removed) {
        return {OutcomeCode::NotPresent, NoSuchMappingMessage(domain)};
    }
    FlushResolverCache();
    return {OutcomeCode::Removed, std::u16string(MappingRemovedMessage)};
}

void ResetHostsFile(std::u16string_view text, std::u16string_view hostsPath) {
    ReplaceFileContentKeepingOld(hostsPath, TextFileLine(text));
    FlushResolverCache();
}

void RestoreHostsFile(std::u16string_view hostsPath) {
    // A first look without the lock, which a user without rights may take: with nothing kept
    // there is nothing to ask rights for.
    std::error_code error;
    const auto found =
        std::filesystem::symlink_status(std::filesystem::path(KeptCopyPath(hostsPath)), error);
    if (found.type() == std::filesystem::file_type::not_found || !RestoreKeptContent(hostsPath)) {
        throw NothingKept(hostsPath);
    }
    FlushResolverCache();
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
        preview.message = MappingAddedMessage;
    }
    preview.after = ContentAfter(preview.before, plan);
    preview.note = OtherFamilyNote(domain, add.answers, plan.found.otherFamily);
    return preview;
}

ChangePreview PreviewRemoveMapping(std::u16string_view domain, std::u16string_view hostsPath) {
    if (const std::optional<Refusal> refusal = RemoveRefusal(domain)) {
        return {refusal->code, refusal->message, {}, {}};
    }
    ChangePreview preview{OutcomeCode::Removed, {}, ReadFileContent(hostsPath), {}};
    std::optional<std::string> after = PlanRemove(preview.before, ToSystemCodePage(domain));
    if (after) {
        preview.message = MappingRemovedMessage;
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
