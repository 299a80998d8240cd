#pragma once

// A file's content read as a stream of pieces of whole lines, so that whoever searches its
// lines holds one piece at a time instead of the file: the memory grows with the longest line,
// never with the file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace torvane {

class AppendableFile;

// The pieces are of at most this size, but for a line that is longer.
inline constexpr std::size_t LinePieceSize = 1 << 20;

struct LinePiecesEnd {
    bool stopped = false;          // `visit` asked to stop; the rest was not read
    std::optional<char> lastByte;  // of the content; nothing for an empty file or when stopped
};

// Calls `visit` with each piece of the content in order: whole lines, each ended by LF but
// the file's last, which may lack it. `visit` returns false to stop the reading.
LinePiecesEnd ReadLinePieces(AppendableFile& file,
                             const std::function<bool(std::string_view piece)>& visit,
                             std::size_t pieceSize = LinePieceSize);

}  // namespace torvane
