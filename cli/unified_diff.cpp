#include "unified_diff.h"

#include <algorithm>
#include <cstdint>

namespace torvane {

namespace {

using Lines = std::vector<std::string_view>;

// Each line with its ending.
Lines SplitLines(std::string_view text) {
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string_view WithoutEnding(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
    }
    return line;
}

enum class Op : std::uint8_t { Keep, Remove, Add };

// The shortest edit script from a to b (Myers' algorithm), in order. The changes of an add, a
// remove or a restore are few, so the search is bounded: past MaxEdits the two are shown as
// one block removed and one added, which is still a true diff.
std::vector<Op> EditScript(const Lines& a, const Lines& b) {
    constexpr std::ptrdiff_t MaxEdits = 1000;
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    const std::ptrdiff_t maxD = std::min(n + m, MaxEdits);
    const std::ptrdiff_t offset = maxD + 1;
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * maxD + 3), 0);
    const auto at = [offset](std::ptrdiff_t k) { return static_cast<std::size_t>(k + offset); };
    std::vector<std::vector<std::ptrdiff_t>> trace;
    for (std::ptrdiff_t d = 0; d <= maxD; ++d) {
        trace.push_back(v);
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = k == -d || (k != d && v[at(k - 1)] < v[at(k + 1)])
                                   ? v[at(k + 1)]
                                   : v[at(k - 1)] + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m &&
                   a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            v[at(k)] = x;
            if (x < n || y < m) {
                continue;
            }
            // Found: walk back through the rounds.
            std::vector<Op> script;
            for (std::ptrdiff_t e = d; e >= 0; --e) {
                const std::vector<std::ptrdiff_t>& before = trace[static_cast<std::size_t>(e)];
                const std::ptrdiff_t kk = x - y;
                const std::ptrdiff_t previousK =
                    kk == -e || (kk != e && before[at(kk - 1)] < before[at(kk + 1)]) ? kk + 1
                                                                                     : kk - 1;
                const std::ptrdiff_t previousX = before[at(previousK)];
                const std::ptrdiff_t previousY = previousX - previousK;
                while (x > previousX && y > previousY) {
                    script.push_back(Op::Keep);
                    --x;
                    --y;
                }
                if (e > 0) {
                    script.push_back(x == previousX ? Op::Add : Op::Remove);
                }
                x = previousX;
                y = previousY;
            }
            std::reverse(script.begin(), script.end());
            return script;
        }
    }
    std::vector<Op> script(a.size(), Op::Remove);
    script.insert(script.end(), b.size(), Op::Add);
    return script;
}

std::string Range(std::size_t start, std::size_t count) {
    // An empty range names the line before it, as diff does.
    std::string text = std::to_string(count == 0 ? start - 1 : start);
    if (count != 1) {
        text += ',' + std::to_string(count);
    }
    return text;
}

void AppendLine(std::string& out, char sign, std::string_view line) {
    out += sign;
    out += line;
    if (!line.ends_with('\n')) {
        out += "\n\\ No newline at end of file\n";
    }
}

}  // namespace

TextDiff DiffTexts(std::string_view before, std::string_view after, std::string_view name) {
    TextDiff diff;
    if (before == after) {
        return diff;
    }
    const Lines a = SplitLines(before);
    const Lines b = SplitLines(after);
    // Most changes touch a few lines: the common start and end need no search.
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    std::vector<Op> script(prefix, Op::Keep);
    const std::vector<Op> middle = EditScript(Lines(a.begin() + static_cast<std::ptrdiff_t>(prefix),
                                                    a.end() - static_cast<std::ptrdiff_t>(suffix)),
                                              Lines(b.begin() + static_cast<std::ptrdiff_t>(prefix),
                                                    b.end() - static_cast<std::ptrdiff_t>(suffix)));
    script.insert(script.end(), middle.begin(), middle.end());
    script.insert(script.end(), suffix, Op::Keep);

    // Where each step stands in both texts.
    struct Step {
        Op op;
        std::size_t oldIndex;
        std::size_t newIndex;
    };
    std::vector<Step> steps;
    steps.reserve(script.size());
    std::size_t i = 0;
    std::size_t j = 0;
    for (const Op op : script) {
        steps.push_back({op, i, j});
        if (op != Op::Add) {
            ++i;
        }
        if (op != Op::Remove) {
            ++j;
        }
        if (op == Op::Remove) {
            diff.removed.push_back({i, WithoutEnding(a[i - 1])});
        } else if (op == Op::Add) {
            diff.added.push_back({j, WithoutEnding(b[j - 1])});
        }
    }

    constexpr std::size_t Context = 3;
    diff.unified = "--- " + std::string(name) + "\n+++ " + std::string(name) + "\n";
    std::size_t s = 0;
    while (s < steps.size()) {
        if (steps[s].op == Op::Keep) {
            ++s;
            continue;
        }
        // A hunk: from Context kept lines before the change to Context after its last change,
        // taking in further changes with at most twice the context between, as diff does.
        const std::size_t first = s >= Context ? s - Context : 0;
        std::size_t last = s;  // the last change in the hunk
        for (std::size_t t = s + 1; t < steps.size() && t <= last + 2 * Context + 1; ++t) {
            if (steps[t].op != Op::Keep) {
                last = t;
            }
        }
        const std::size_t end = std::min(steps.size(), last + 1 + Context);
        std::size_t oldCount = 0;
        std::size_t newCount = 0;
        for (std::size_t t = first; t < end; ++t) {
            oldCount += static_cast<std::size_t>(steps[t].op != Op::Add);
            newCount += static_cast<std::size_t>(steps[t].op != Op::Remove);
        }
        diff.unified += "@@ -" + Range(steps[first].oldIndex + 1, oldCount) + " +" +
                        Range(steps[first].newIndex + 1, newCount) + " @@\n";
        for (std::size_t t = first; t < end; ++t) {
            switch (steps[t].op) {
                case Op::Keep:
                    AppendLine(diff.unified, ' ', a[steps[t].oldIndex]);
                    break;
                case Op::Remove:
                    AppendLine(diff.unified, '-', a[steps[t].oldIndex]);
                    break;
                case Op::Add:
                    AppendLine(diff.unified, '+', b[steps[t].newIndex]);
                    break;
            }
        }
        s = end;
    }
    return diff;
}

}  // namespace torvane
