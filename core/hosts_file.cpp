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
#include "hosts_constants.h"
#include "hosts_lines.h"
#include "ip_address.h"
#include "line_break.h"
#include "line_pieces.h"
#include "module1.h"
#include "resolver_cache.h"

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

// What must come before a line appended to the content: a line break when its last line
// lacks one, so that the new line stands on a line of its own.
std::string BreakBefore(std::string_view content) {
    return !content.empty() && content.back() != '\n' ? ToSystemCodePage(LineBreak) : std::string();
}

// Appends the mapping line "address TAB domain". The resolver takes the first line that names
// the domain for each question, so under the same lock the file is read as a stream of pieces
// and searched for the domain; where an earlier line would answer a question of the new
// address with another one, the name comes off that line and the line is appended, all in one
// replacement (EditFileContent), so that a crash leaves the old file or the new one. Most adds
// change no line and stay a pure append: the earlier bytes untouched, the same file, and the
// file never held whole. Returns what the earlier lines that name the domain hold.
EarlierLines AddMappingLine(std::u16string_view hostsPath, std::u16string_view address,
                            std::u16string_view domain, const ResolverAnswers& answers) {
    std::u16string text(address);
    text += u'\t';
    text += domain;
    const std::string line = TextFileLine(text);
    const std::string name = ToSystemCodePage(domain);
    EarlierLines found;
    {
        AppendableFile file(hostsPath);
        const LinePiecesEnd end = ReadLinePieces(file, [&](std::string_view piece) {
            LookAtEarlierLines(piece, name, answers, found);
            return !found.mustChange;
        });
        if (!end.stopped) {
            const bool lacksBreak = end.lastByte && *end.lastByte != '\n';
            file.Append((lacksBreak ? ToSystemCodePage(LineBreak) : std::string()) + line);
            file.Close();
            FlushResolverCache();
            return found;
        }
    }
    // Read again under the lock of the replacement: an add or a remove made between the two
    // locks is kept.
    EditFileContent(hostsPath, [&](std::string_view old) -> std::optional<std::string> {
        found = {};
        LookAtEarlierLines(old, name, answers, found);
        std::string bytes = found.mustChange
                                ? TakeNameFromLinesElsewhere(old, name, answers).content
                                : std::string(old);
        bytes += BreakBefore(bytes);
        bytes += line;
        return bytes;
    });
    FlushResolverCache();
    return found;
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

// The checks that the window's add and the command line's share, in the window's order, up
// to the address's own: the message of the first that fails.
std::optional<std::u16string> RefusedBeforeTheAddress(std::u16string_view domain,
                                                      std::u16string_view address) {
    // Both emptiness checks come before both pattern checks.
    if (domain.empty()) {
        return std::u16string(DomainEmptyMessage);
    }
    if (address.empty()) {
        return std::u16string(AddressEmptyMessage);
    }
    if (!TestPattern(DomainPattern, domain)) {
        return std::u16string(DomainInvalidMessage);
    }
    return std::nullopt;
}

}  // namespace

std::u16string AddMapping(std::u16string_view domain, std::u16string_view address,
                          std::u16string_view hostsPath) {
    if (std::optional<std::u16string> refused = RefusedBeforeTheAddress(domain, address)) {
        return std::move(*refused);
    }
    if (!TestPattern(AddressPattern, address)) {
        return std::u16string(AddressInvalidMessage);
    }
    const std::u16string plain = PlainDecimalAddress(address);
    AddMappingLine(hostsPath, plain, domain, {ParseIpv4Address(ToUtf8(plain)), std::nullopt});
    return std::u16string(MappingAddedMessage);
}

AddOutcome AddIpv4OrIpv6Mapping(std::u16string_view domain, std::u16string_view address,
                                std::u16string_view hostsPath) {
    if (std::optional<std::u16string> refused = RefusedBeforeTheAddress(domain, address)) {
        return {std::move(*refused), {}};
    }
    std::u16string written;
    ResolverAnswers answers;
    if (TestPattern(AddressPattern, address)) {
        written = PlainDecimalAddress(address);
        answers = {ParseIpv4Address(ToUtf8(written)), std::nullopt};
    } else {
        const std::optional<std::string> ascii = AsciiOf(address);
        const std::optional<Ipv6Bytes> ipv6 = ascii ? ParseIpv6Address(*ascii) : std::nullopt;
        if (!ipv6) {
            return {RefusedAddressMessage(address), {}};
        }
        const std::string canonical = Ipv6Text(*ipv6);
        written = Ascii(canonical);
        answers = ResolverAnswersOf(canonical).value();
    }
    const EarlierLines found = AddMappingLine(hostsPath, written, domain, answers);
    return {std::u16string(MappingAddedMessage),
            OtherFamilyNote(domain, answers, found.otherFamily)};
}

std::u16string NoSuchMappingMessage(std::u16string_view domain) {
    std::u16string message = u"hosts 文件中没有域名“";
    message += domain;
    message += u"”，没有任何改动。";
    return message;
}

std::u16string RemoveMapping(std::u16string_view domain, std::u16string_view hostsPath) {
    if (domain.empty()) {
        return std::u16string(DomainEmptyMessage);
    }
    // A separator, a line break or a comment sign ends a name on a line, so no line names a
    // domain that holds one; nor one that the file's code page cannot spell.
    constexpr std::u16string_view NeverInAName(u" \t\r\n#\0", 6);
    const std::string name = ToSystemCodePage(domain);
    if (domain.find_first_of(NeverInAName) != std::u16string_view::npos ||
        FromSystemCodePage(name) != domain) {
        return std::u16string(DomainInvalidMessage);
    }
    // A first look without the lock, which a user without rights may take: a name that no
    // line has needs no rights to be left out.
    if (RemoveHostName(ReadFileContent(hostsPath), name).linesChanged == 0) {
        return NoSuchMappingMessage(domain);
    }
    bool removed = false;
    EditFileContent(hostsPath, [&](std::string_view content) -> std::optional<std::string> {
        NameRemoval removal = RemoveHostName(content, name);
        removed = removal.linesChanged > 0;
        if (!removed) {
            return std::nullopt;
        }
        return std::move(removal.content);
    });
    if (!removed) {
        return NoSuchMappingMessage(domain);
    }
    FlushResolverCache();
    return std::u16string(MappingRemovedMessage);
}

void ResetHostsFile(std::u16string_view text, std::u16string_view hostsPath) {
    ReplaceFileContentKeepingOld(hostsPath, TextFileLine(text));
    FlushResolverCache();
}

void RestoreHostsFile(std::u16string_view hostsPath) {
    const std::u16string kept = KeptCopyPath(hostsPath);
    const auto nothingKept = [&kept] {
        std::u16string message = u"没有可以恢复的内容：找不到初始化之前保存的“";
        message += kept;
        message += u"”，hosts 文件没有任何改动。";
        return Error(std::move(message));
    };
    // A first look without the lock, which a user without rights may take: with nothing kept
    // there is nothing to ask rights for.
    std::error_code error;
    const auto found = std::filesystem::symlink_status(std::filesystem::path(kept), error);
    if (found.type() == std::filesystem::file_type::not_found || !RestoreKeptContent(hostsPath)) {
        throw nothingKept();
    }
    FlushResolverCache();
}

}  // namespace torvane
