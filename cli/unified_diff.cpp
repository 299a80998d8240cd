#include "unified_diff.h"

#include <algorithm>

#include "line_diff.h"

namespace torvane {

namespace {

std::string_view WithoutEnding(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
    }
    return line;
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
    const TextLines a = SplitLines(before);
    const TextLines b = SplitLines(after);
    const std::vector<LineOp> script = LineEditScript(a, b);

    // Where each step stands in both texts.
    struct Step {
        LineOp op;
        std::size_t oldIndex;
        std::size_t newIndex;
    };
    std::vector<Step> steps;
    steps.reserve(script.size());
    std::size_t i = 0;
    std::size_t j = 0;
    for (const LineOp op : script) {
        steps.push_back({op, i, j});
        if (op != LineOp::Add) {
            ++i;
        }
        if (op != LineOp::Remove) {
            ++j;
        }
        if (op == LineOp::Remove) {
            diff.removed.push_back({i, WithoutEnding(a[i - 1])});
        } else if (op == LineOp::Add) {
            diff.added.push_back({j, WithoutEnding(b[j - 1])});
        }
    }

    constexpr std::size_t Context = 3;
    diff.unified = "--- " + std::string(name) + "\n+++ " + std::string(name) + "\n";
    std::size_t s = 0;
    while (s < steps.size()) {
        if (steps[s].op == LineOp::Keep) {
            ++s;
            continue;
        }
        // A hunk: from Context kept lines before the change to Context after its last change,
        // taking in further changes with at most twice the context between, as diff does.
        const std::size_t first = s >= Context ? s - Context : 0;
        std::size_t last = s;  // the last change in the hunk
        for (std::size_t t = s + 1; t < steps.size() && t <= last + 2 * Context + 1; ++t) {
            if (steps[t].op != LineOp::Keep) {
                last = t;
            }
        }
        const std::size_t end = std::min(steps.size(), last + 1 + Context);
        std::size_t oldCount = 0;
        std::size_t newCount = 0;
        for (std::size_t t = first; t < end; ++t) {
            oldCount += static_cast<std::size_t>(steps[t].op != LineOp::Add);
            newCount += static_cast<std::size_t>(steps[t].op != LineOp::Remove);
        }
        diff.unified += "@@ -" + Range(steps[first].oldIndex + 1, oldCount) + " +" +
                        Range(steps[first].newIndex + 1, newCount) + " @@\n";
        for (std::size_t t = first; t < end; ++t) {
            switch (steps[t].op) {
                case LineOp::Keep:
                    AppendLine(diff.unified, ' ', a[steps[t].oldIndex]);
                    break;
                case LineOp::Remove:
                    AppendLine(diff.unified, '-', a[steps[t].oldIndex]);
                    break;
                case LineOp::Add:
                    AppendLine(diff.unified, '+', b[steps[t].newIndex]);
                    break;
            }
        }
        s = end;
    }
    return diff;
}

TextDiff DiffOfHunks(const std::vector<TextHunk>& hunks, std::string_view name) {
    TextDiff diff;
    if (hunks.empty()) {
        return diff;
    }
    diff.unified = "--- " + std::string(name) + "\n+++ " + std::string(name) + "\n";
    std::ptrdiff_t shift = 0;  // how far the lines after the places before have moved
    for (const TextHunk& hunk : hunks) {
        const TextLines removed = SplitLines(hunk.removed);
        const TextLines added = SplitLines(hunk.added);
        const std::size_t newStart =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(hunk.line) + shift);
        diff.unified += "@@ -" + Range(hunk.line, removed.size()) + " +" +
                        Range(newStart, added.size()) + " @@\n";
        for (std::size_t i = 0; i < removed.size(); ++i) {
            AppendLine(diff.unified, '-', removed[i]);
            diff.removed.push_back({hunk.line + i, WithoutEnding(removed[i])});
        }
        for (std::size_t i = 0; i < added.size(); ++i) {
            AppendLine(diff.unified, '+', added[i]);
            diff.added.push_back({newStart + i, WithoutEnding(added[i])});
        }
        shift +=
            static_cast<std::ptrdiff_t>(added.size()) - static_cast<std::ptrdiff_t>(removed.size());
    }
    return diff;
}

}  // namespace torvane
