#include "line_diff.h"

#include <algorithm>
#include <cstddef>

namespace torvane {

namespace {

// The script between the lines that differ; the common start and end need no search.
std::vector<LineOp> MyersScript(const TextLines& a, const TextLines& b) {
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
            std::vector<LineOp> script;
            for (std::ptrdiff_t e = d; e >= 0; --e) {
                const std::vector<std::ptrdiff_t>& before = trace[static_cast<std::size_t>(e)];
                const std::ptrdiff_t kk = x - y;
                const std::ptrdiff_t previousK =
                    kk == -e || (kk != e && before[at(kk - 1)] < before[at(kk + 1)]) ? kk + 1
                                                                                     : kk - 1;
                const std::ptrdiff_t previousX = before[at(previousK)];
                const std::ptrdiff_t previousY = previousX - previousK;
                while (x > previousX && y > previousY) {
                    script.push_back(LineOp::Keep);
                    --x;
                    --y;
                }
                if (e > 0) {
                    script.push_back(x == previousX ? LineOp::Add : LineOp::Remove);
                }
                x = previousX;
                y = previousY;
            }
            std::reverse(script.begin(), script.end());
            return script;
        }
    }
    std::vector<LineOp> script(a.size(), LineOp::Remove);
    script.insert(script.end(), b.size(), LineOp::Add);
    return script;
}

}  // namespace

TextLines SplitLines(std::string_view text) {
    TextLines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::vector<LineOp> LineEditScript(const TextLines& a, const TextLines& b) {
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    const auto from = static_cast<std::ptrdiff_t>(prefix);
    const auto to = static_cast<std::ptrdiff_t>(suffix);
    std::vector<LineOp> script(prefix, LineOp::Keep);
    const std::vector<LineOp> middle = MyersScript(TextLines(a.begin() + from, a.end() - to),
                                                   TextLines(b.begin() + from, b.end() - to));
    script.insert(script.end(), middle.begin(), middle.end());
    script.insert(script.end(), suffix, LineOp::Keep);
    return script;
}

std::vector<TextHunk> HunksBetween(std::string_view before, std::string_view after) {
    std::vector<TextHunk> hunks;
    if (before == after) {
        return hunks;
    }
    const TextLines a = SplitLines(before);
    const TextLines b = SplitLines(after);
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t offset = 0;
    bool open = false;
    for (const LineOp op : LineEditScript(a, b)) {
        if (op == LineOp::Keep) {
            open = false;
            offset += a[i].size();
            ++i;
            ++j;
            continue;
        }
        if (!open) {
            hunks.push_back({i + 1, offset, {}, {}});
            open = true;
        }
        if (op == LineOp::Remove) {
            hunks.back().removed += a[i];
            offset += a[i].size();
            ++i;
        } else {
            hunks.back().added += b[j];
            ++j;
        }
    }
    return hunks;
}

std::size_t LineCount(std::string_view lines) {
    const auto breaks = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    return breaks + static_cast<std::size_t>(!lines.empty() && lines.back() != '\n');
}

}  // namespace torvane
