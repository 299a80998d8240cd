#include "pattern_match.h"

#include <pcre2.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "fixed_patterns.h"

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
// Without the start-up scans for a character that a match needs: on a long text they take
// longer than the match (the domain pattern's "." searched caselessly doubles its time), and
// the anchored patterns that are tested here fail at their first characters anyway.
constexpr uint32_t CompileOptions = PCRE2_CASELESS | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX |
                                    PCRE2_MATCH_UNSET_BACKREF | PCRE2_NO_START_OPTIMIZE;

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

// A compiled pattern is only read while matching, so one copy serves every thread. The add's
// two patterns are compiled once a process; a few more are kept for other callers, and beyond
// those a pattern is compiled for its call alone.
constexpr std::size_t MaxKeptPatterns = 16;

struct CompiledPattern {
    const pcre2_code* code;
    Code ownCopy;  // set only for a pattern compiled for one call
    bool jit;      // machine code for the backtracking matcher is there
};

Code CompileNew(std::u16string_view pattern) {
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
    return code;
}

CompiledPattern Compile(std::u16string_view pattern) {
    static std::mutex mutex;
    struct Kept {
        std::u16string text;
        Code code;
        bool jit;
    };
    static std::vector<Kept> kept;
    const std::lock_guard lock(mutex);
    for (const auto& [text, code, jit] : kept) {
        // memcmp: char16_t's own comparison goes one unit at a time, slower than most matches.
        if (text.size() == pattern.size() &&
            std::memcmp(text.data(), pattern.data(), pattern.size() * sizeof(char16_t)) == 0) {
            return {code.get(), nullptr, jit};
        }
    }
    Code code = CompileNew(pattern);
    if (kept.size() == MaxKeptPatterns) {
        const pcre2_code* raw = code.get();
        return {raw, std::move(code), false};
    }
    const bool jit = pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) == 0;
    kept.push_back({std::u16string(pattern), std::move(code), jit});
    return {kept.back().code.get(), nullptr, jit};
}

// The compiled backtracking matcher answers most texts, short or long, in a fraction of the DFA
// matcher's time, but its work can grow much faster than the text. So it is given a budget that
// grows with the text's length alone; when the budget runs out, the DFA matcher, whose work
// grows with the text alone, gives the answer. Either way the work stays linear in the text.
// Both read the pattern alike.
constexpr uint32_t QuickMatchBaseBudget = 100'000;
constexpr uint32_t QuickMatchBudgetPerCharacter = 16;

uint32_t QuickMatchBudget(std::size_t length) {
    constexpr std::size_t Most = UINT32_MAX;
    const std::size_t perLength =
        length > (Most - QuickMatchBaseBudget) / QuickMatchBudgetPerCharacter
            ? Most - QuickMatchBaseBudget
            : length * QuickMatchBudgetPerCharacter;
    return static_cast<uint32_t>(QuickMatchBaseBudget + perLength);
}

// Memory for one call's match context and match data, on the caller's stack: a test of a short
// text would otherwise spend more time in malloc than in matching. PCRE2 takes what it needs
// through a general context; should the arena run short, the heap serves.
class MatchArena {
  public:
    MatchArena() : context_(pcre2_general_context_create(Allocate, Release, this)) {}
    ~MatchArena() { pcre2_general_context_free(context_); }
    MatchArena(const MatchArena&) = delete;
    MatchArena& operator=(const MatchArena&) = delete;

    pcre2_general_context* Context() const { return context_; }

  private:
    static void* Allocate(PCRE2_SIZE size, void* self) {
        auto& arena = *static_cast<MatchArena*>(self);
        const std::size_t aligned =
            (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        if (aligned > sizeof arena.bytes_ - arena.used_) {
            return std::malloc(size);
        }
        void* block = arena.bytes_ + arena.used_;
        arena.used_ += aligned;
        return block;
    }
    static void Release(void* block, void* self) {
        auto& arena = *static_cast<MatchArena*>(self);
        const auto* bytes = static_cast<unsigned char*>(block);
        if (bytes < arena.bytes_ || bytes >= arena.bytes_ + sizeof arena.bytes_) {
            std::free(block);
        }
    }

    alignas(std::max_align_t) unsigned char bytes_[1024];
    std::size_t used_ = 0;
    pcre2_general_context* context_;
};

std::optional<bool> QuickMatch(const pcre2_code* code, PCRE2_SPTR subject, std::size_t length) {
    struct ContextFree {
        void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
    };
    const MatchArena arena;
    const std::unique_ptr<pcre2_match_context, ContextFree> context(
        pcre2_match_context_create(arena.Context()));
    const MatchData data(pcre2_match_data_create(1, arena.Context()));
    if (!context || !data) {
        return std::nullopt;
    }
    pcre2_set_match_limit(context.get(), QuickMatchBudget(length));
    const int rc = pcre2_jit_match(code, subject, length, 0, 0, data.get(), context.get());
    if (rc >= 0) {
        return true;
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    return std::nullopt;  // out of budget or of stack: the DFA matcher decides
}

}  // namespace

bool TestPattern(std::u16string_view pattern, std::u16string_view text) {
    // The add's own two patterns are read in a pass over the text, as the engine reads them.
    if (const std::optional<bool> fixed = MatchFixedPattern(pattern, text)) {
        return *fixed;
    }
    const CompiledPattern compiled = Compile(pattern);
    static constexpr char16_t Empty[] = u"";
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.empty() ? Empty : text.data());
    if (compiled.jit) {
        if (const auto answer = QuickMatch(compiled.code, subject, text.size())) {
            return *answer;
        }
    }
    // Per call: MinGW's runtime can crash when a thread that kept such objects ends.
    const MatchData data(pcre2_match_data_create(1, nullptr));
    std::vector<int> workspace(FirstWorkspace);
    if (!data) {
        ThrowMatchError(pattern, PCRE2_ERROR_NOMEMORY);
    }
    for (;;) {
        const int rc = pcre2_dfa_match(compiled.code, subject, text.size(), 0, PCRE2_DFA_SHORTEST,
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
            return BacktrackingMatch(pattern, compiled.code, subject, text.size());
        }
        ThrowMatchError(pattern, rc);
    }
}

}  // namespace torvane
