#include "hosts_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "code_page.h"
#include "errors.h"
#include "file_access.h"
#include "hosts_constants.h"
#include "hosts_lines.h"
#include "ip_address.h"
#include "line_break.h"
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

// Appends the mapping line. The resolver takes the first line that names the domain, so under
// the same lock the file is read, and where an earlier line maps the domain to another IPv4
// address, the name comes off that line and the line is appended, all in one replacement
// (EditFileContent), so that a crash leaves the old file or the new one. Most adds change no
// line and stay a pure append: the earlier bytes untouched, the same file.
void AppendMappingLine(std::u16string_view hostsPath, const std::string& line,
                       const std::string& domain, std::uint32_t address) {
    {
        AppendableFile file(hostsPath);
        const std::string_view content = file.Content();
        if (!TakeNameFromOtherIpv4Lines(content, domain, address)) {
            file.Append(BreakBefore(content) + line);
            file.Close();
            return;
        }
    }
    // Read again under the lock of the replacement: an add or a remove made between the two
    // locks is kept.
    EditFileContent(hostsPath, [&](std::string_view old) -> std::optional<std::string> {
        std::optional<NameRemoval> taken = TakeNameFromOtherIpv4Lines(old, domain, address);
        std::string bytes = taken ? std::move(taken->content) : std::string(old);
        bytes += BreakBefore(bytes);
        bytes += line;
        return bytes;
    });
}

}  // namespace

std::u16string AddMapping(std::u16string_view domain, std::u16string_view address,
                          std::u16string_view hostsPath) {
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
    if (!TestPattern(AddressPattern, address)) {
        return std::u16string(AddressInvalidMessage);
    }
    const std::u16string plainAddress = PlainDecimalAddress(address);
    std::u16string line = plainAddress;
    line += u'\t';
    line += domain;
    AppendMappingLine(hostsPath, TextFileLine(line), ToSystemCodePage(domain),
                      ParseIpv4Address(ToUtf8(plainAddress)).value());
    FlushResolverCache();
    return std::u16string(MappingAddedMessage);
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
