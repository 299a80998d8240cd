#pragma once

// The lines that a change removes from a text and adds to it, and the unified diff that shows
// them (the format of `diff -u`, three lines of context), so that a dry run says what a change
// would do in a form that people and `patch` read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "line_diff.h"

namespace torvane {

struct DiffLine {
    std::size_t number = 0;  // from 1: in the text before for a removed line, after for an added
    std::string_view text;   // without its line ending
};

struct TextDiff {
    std::vector<DiffLine> removed;
    std::vector<DiffLine> added;
    std::string unified;  // empty when the texts are the same
};

// Lines end at LF; a line's ending (CR LF, LF or none) belongs to it, so that a changed ending
// shows as a changed line. `name` heads both sides of the unified diff. The lines view the
// texts' bytes.
TextDiff DiffTexts(std::string_view before, std::string_view after, std::string_view name);

// The same for a change known only by its places (line_diff.h), as the history keeps it: the
// changed lines without context, each place a hunk. `name` heads both sides.
TextDiff DiffOfHunks(const std::vector<TextHunk>& hunks, std::string_view name);

}  // namespace torvane
