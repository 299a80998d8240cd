#pragma once

// Where two texts differ, line by line: the shortest edit script between their lines, and the
// places where they differ as whole lines of bytes. The command line's diffs show them and the
// history keeps them, so that both see the same change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

using TextLines = std::vector<std::string_view>;

// Each line with its ending; lines end at LF, and a last line may lack it.
TextLines SplitLines(std::string_view text);

enum class LineOp : std::uint8_t { Keep, Remove, Add };

// The shortest edit script that makes b of a (Myers' algorithm), in order. The changes that
// this program makes are few, so the search is bounded: past 1,000 edits the lines between the
// common start and end are one block removed and one added, which is still a true script.
std::vector<LineOp> LineEditScript(const TextLines& a, const TextLines& b);

// One place where the texts differ: in the text before, from byte `offset`, the start of line
// `line` (from 1), the lines `removed` gave way to the lines `added`, each with its ending.
struct TextHunk {
    std::size_t line = 0;
    std::size_t offset = 0;
    std::string removed;
    std::string added;
    bool operator==(const TextHunk&) const = default;
};

// The places in order, none touching the next.
std::vector<TextHunk> HunksBetween(std::string_view before, std::string_view after);

// How many lines a run of whole lines holds: a last line without its ending counts.
std::size_t LineCount(std::string_view lines);

}  // namespace torvane
