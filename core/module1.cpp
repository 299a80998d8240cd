#include "module1.h"

#include <pcre2.h>

#include <memory>
#include <string>
#include <vector>

#include "code_page.h"
#include "errors.h"
#include "file_access.h"
#include "line_break.h"

namespace torvane {

namespace {

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// ECMAScript reading: "$" only at the very end, \u escapes, an unset back-reference
// matches the empty string. Without UTF/UCP, "\d" is ASCII and only ASCII letters fold.
constexpr uint32_t CompileOptions =
    PCRE2_CASELESS | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;

// The DFA matcher's workspace depends on the pattern, not the text; grow it if asked.
constexpr std::size_t FirstWorkspace = 1024;
constexpr std::size_t LastWorkspace = 1 << 22;

std::u16string PcreMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    if (length < 0) {
        return u"unknown PCRE2 error";
    }
    return {reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(length)};
}

std::u16string Number(std::size_t value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

[[noreturn]] void ThrowMatchError(std::u16string_view pattern, int code) {
    throw PatternError(u"正则表达式“" + std::u16string(pattern) + u"”无法完成匹配：" +
                       PcreMessage(code));
}

bool IsUnsupportedByDfa(int code) {
    return code == PCRE2_ERROR_DFA_UITEM || code == PCRE2_ERROR_DFA_UCOND ||
           code == PCRE2_ERROR_DFA_UFUNC;
}

// Backtracking fallback for constructs the DFA matcher lacks (back-references). A resource
// limit is an error, never a "no match".
bool BacktrackingMatch(std::u16string_view pattern, const pcre2_code* code, PCRE2_SPTR subject,
                       std::size_t length) {
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) {
        ThrowMatchError(pattern, PCRE2_ERROR_NOMEMORY);
    }
    const int rc = pcre2_match(code, subject, length, 0, 0, data.get(), nullptr);
    if (rc >= 0) {
        return true;
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    ThrowMatchError(pattern, rc);
}

// The new line goes on a line of its own even when the file's last line lacks its break;
// only the last byte is read, never the file.
void AppendLine(std::u16string_view path, const std::string& line) {
    AppendableFile file(path);
    std::string bytes;
    if (file.Size() > 0 && file.LastByte() != '\n') {
        bytes = ToSystemCodePage(LineBreak);
    }
    bytes += line;
    file.Append(bytes);
    file.Close();
}

}  // namespace

bool TestPattern(std::u16string_view pattern, std::u16string_view text) {
    static constexpr char16_t Empty[] = u"";
    const auto* patternData =
        reinterpret_cast<PCRE2_SPTR>(pattern.empty() ? Empty : pattern.data());
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    Code code(pcre2_compile(patternData, pattern.size(), CompileOptions, &errorCode, &errorOffset,
                            nullptr));
    if (!code) {
        throw PatternError(u"正则表达式“" + std::u16string(pattern) + u"”无法编译（第 " +
                           Number(errorOffset) + u" 个字符处）：" + PcreMessage(errorCode));
    }

    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.empty() ? Empty : text.data());
    MatchData data(pcre2_match_data_create(1, nullptr));
    if (!data) {
        ThrowMatchError(pattern, PCRE2_ERROR_NOMEMORY);
    }
    std::vector<int> workspace(FirstWorkspace);
    for (;;) {
        const int rc = pcre2_dfa_match(code.get(), subject, text.size(), 0, PCRE2_DFA_SHORTEST,
                                       data.get(), nullptr, workspace.data(), workspace.size());
        if (rc >= 0) {
            return true;
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            return false;
        }
        if (rc == PCRE2_ERROR_DFA_WSSIZE && workspace.size() < LastWorkspace) {
            workspace.resize(workspace.size() * 4);
            continue;
        }
        if (IsUnsupportedByDfa(rc)) {
            return BacktrackingMatch(pattern, code.get(), subject, text.size());
        }
        ThrowMatchError(pattern, rc);
    }
}

void WriteTextFile(std::u16string_view text, std::u16string_view path, bool append) {
    std::string line = ToSystemCodePage(text);
    line += ToSystemCodePage(LineBreak);
    if (append) {
        AppendLine(path, line);
    } else {
        ReplaceFileContent(path, line);
    }
}

}  // namespace torvane
