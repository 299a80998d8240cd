#include "hosts_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "code_page.h"
#include "errors.h"
#include "file_access.h"
#include "hosts_change.h"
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

// Whether the mapping takes effect in the file as a reader without a lock sees it.
bool TakesEffectAsRead(std::u16string_view hostsPath, const std::string& domain,
                       std::uint32_t address) {
    try {
        return MappingTakesEffect(ReadFileContent(hostsPath), domain, address);
    } catch (const ReadError&) {
        return false;
    }
}

// Appends the mapping line as PlanAdd decides, and returns false when the plan is to write
// nothing. The resolver takes the first line that names the domain, so under the same lock the
// file is read, and where an earlier line maps the domain to another IPv4 address, the name
// comes off that line and the line is appended, all in one replacement (EditFileContent), so
// that a crash leaves the old file or the new one. Most adds change no line and stay a pure
// append: the earlier bytes untouched, the same file.
bool AppendMappingLine(std::u16string_view hostsPath, const std::string& line,
                       const std::string& domain, std::uint32_t address, AddMode mode) {
    try {
        AppendableFile file(hostsPath);
        const std::string_view content = file.Content();
        const AddPlan plan = PlanAdd(content, domain, address, line, mode);
        if (plan.step != AddPlan::Step::Replace) {
            if (plan.step == AddPlan::Step::Append) {
                file.Append(plan.bytes);
            }
            file.Close();
            return plan.step == AddPlan::Step::Append;
        }
    } catch (const WriteError&) {
        // Where the file cannot be written (no rights, a read-only mount), a look without the
        // lock: a mapping that takes effect already needs no write to be left as it is.
        if (mode != AddMode::UnlessInEffect || !TakesEffectAsRead(hostsPath, domain, address)) {
            throw;
        }
        return false;
    }
    // Read again under the lock of the replacement: an add or a remove made between the two
    // locks is kept.
    bool added = true;
    EditFileContent(hostsPath, [&](std::string_view old) -> std::optional<std::string> {
        AddPlan plan = PlanAdd(old, domain, address, line, mode);
        added = plan.step != AddPlan::Step::Nothing;
        if (!added) {
            return std::nullopt;
        }
        return plan.step == AddPlan::Step::Append ? ContentAfter(old, plan) : std::move(plan.bytes);
    });
    return added;
}

// The add's checks of the domain and the address as typed, in their order, and the line that
// it writes when they pass.
struct CheckedAdd {
    std::u16string refusal;  // the first failing check's message, or empty
    std::string line;        // "address TAB domain" and the break, in the file's code page
    std::string name;        // the domain in the file's code page
    std::uint32_t address = 0;
};

CheckedAdd Refused(std::u16string_view message) {
    CheckedAdd add;
    add.refusal = message;
    return add;
}

CheckedAdd CheckAdd(std::u16string_view domain, std::u16string_view address) {
    // Both emptiness checks come before both pattern checks.
    if (domain.empty()) {
        return Refused(DomainEmptyMessage);
    }
    if (address.empty()) {
        return Refused(AddressEmptyMessage);
    }
    if (!TestPattern(DomainPattern, domain)) {
        return Refused(DomainInvalidMessage);
    }
    if (!TestPattern(AddressPattern, address)) {
        return Refused(AddressInvalidMessage);
    }
    const std::u16string plainAddress = PlainDecimalAddress(address);
    std::u16string line = plainAddress;
    line += u'\t';
    line += domain;
    return {{},
            TextFileLine(line),
            ToSystemCodePage(domain),
            ParseIpv4Address(ToUtf8(plainAddress)).value()};
}

// The remove's checks: the first failing check's message, or nothing.
std::optional<std::u16string> RemoveRefusal(std::u16string_view domain) {
    if (domain.empty()) {
        return std::u16string(DomainEmptyMessage);
    }
    // A separator, a line break or a comment sign ends a name on a line, so no line names a
    // domain that holds one; nor one that the file's code page cannot spell.
    constexpr std::u16string_view NeverInAName(u" \t\r\n#\0", 6);
    if (domain.find_first_of(NeverInAName) != std::u16string_view::npos ||
        FromSystemCodePage(ToSystemCodePage(domain)) != domain) {
        return std::u16string(DomainInvalidMessage);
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
    return Error(std::move(message));
}

}  // namespace

std::u16string AddMapping(std::u16string_view domain, std::u16string_view address,
                          std::u16string_view hostsPath, AddMode mode) {
    const CheckedAdd add = CheckAdd(domain, address);
    if (!add.refusal.empty()) {
        return add.refusal;
    }
    if (!AppendMappingLine(hostsPath, add.line, add.name, add.address, mode)) {
        return MappingInEffectMessage(domain, address);
    }
    FlushResolverCache();
    return std::u16string(MappingAddedMessage);
}

std::u16string MappingInEffectMessage(std::u16string_view domain, std::u16string_view address) {
    std::u16string message = u"hosts 文件中域名“";
    message += domain;
    message += u"”已指向 ";
    message += PlainDecimalAddress(address);
    message += u"，没有任何改动。";
    return message;
}

std::u16string NoSuchMappingMessage(std::u16string_view domain) {
    std::u16string message = u"hosts 文件中没有域名“";
    message += domain;
    message += u"”，没有任何改动。";
    return message;
}

std::u16string RemoveMapping(std::u16string_view domain, std::u16string_view hostsPath) {
    if (const std::optional<std::u16string> refusal = RemoveRefusal(domain)) {
        return *refusal;
    }
    const std::string name = ToSystemCodePage(domain);
    // A first look without the lock, which a user without rights may take: a name that no
    // line has needs no rights to be left out.
    if (!PlanRemove(ReadFileContent(hostsPath), name)) {
        return NoSuchMappingMessage(domain);
    }
    bool removed = false;
    EditFileContent(hostsPath, [&](std::string_view content) {
        std::optional<std::string> after = PlanRemove(content, name);
        removed = after.has_value();
        return after;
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
    const CheckedAdd add = CheckAdd(domain, address);
    if (!add.refusal.empty()) {
        return {add.refusal, {}, {}};
    }
    ChangePreview preview{{}, ContentOrNothing(hostsPath), {}};
    const AddPlan plan =
        PlanAdd(preview.before, add.name, add.address, add.line, AddMode::UnlessInEffect);
    preview.message = plan.step == AddPlan::Step::Nothing ? MappingInEffectMessage(domain, address)
                                                          : std::u16string(MappingAddedMessage);
    preview.after = ContentAfter(preview.before, plan);
    return preview;
}

ChangePreview PreviewRemoveMapping(std::u16string_view domain, std::u16string_view hostsPath) {
    if (const std::optional<std::u16string> refusal = RemoveRefusal(domain)) {
        return {*refusal, {}, {}};
    }
    ChangePreview preview{{}, ReadFileContent(hostsPath), {}};
    std::optional<std::string> after = PlanRemove(preview.before, ToSystemCodePage(domain));
    preview.message = after ? std::u16string(MappingRemovedMessage) : NoSuchMappingMessage(domain);
    preview.after = after ? std::move(*after) : preview.before;
    return preview;
}

ChangePreview PreviewReset(std::u16string_view text, std::u16string_view hostsPath) {
    return {{}, ContentOrNothing(hostsPath), TextFileLine(text)};
}

ChangePreview PreviewRestore(std::u16string_view hostsPath) {
    std::optional<std::string> kept = ReadKeptContent(hostsPath);
    if (!kept) {
        throw NothingKept(hostsPath);
    }
    return {{}, ContentOrNothing(hostsPath), std::move(*kept)};
}

}  // namespace torvane
