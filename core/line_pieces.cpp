#include "line_pieces.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "file_access.h"

namespace torvane {

LinePiecesEnd ReadLinePieces(AppendableFile& file,
                             const std::function<bool(std::string_view piece)>& visit,
                             std::size_t pieceSize) {
    // Most hosts files are small: a buffer of their size, and a piece once they are large.
    const std::uint64_t size = file.Size();
    std::size_t capacity = size < pieceSize ? static_cast<std::size_t>(size) + 1 : pieceSize;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    LinePiecesEnd end;
    std::uint64_t offset = 0;
    std::size_t carried = 0;  // the start of a line that the last piece did not end
    for (;;) {
        const std::size_t wanted = capacity - carried;
        const std::size_t read = file.Read(offset, buffer.get() + carried, wanted);
        offset += read;
        const std::size_t filled = carried + read;
        if (filled > 0) {
            end.lastByte = buffer[filled - 1];
        }
        if (read < wanted) {
            // The end: what is left is the last line, whole.
            if (filled > 0 && !visit({buffer.get(), filled})) {
                end.stopped = true;
                end.lastByte.reset();
            }
            return end;
        }
        const std::size_t lastBreak = std::string_view(buffer.get(), filled).rfind('\n');
        if (lastBreak == std::string_view::npos) {
            // A line longer than the buffer: it grows until the line fits.
            const std::size_t larger = std::max(capacity * 2, pieceSize);
            auto grown = std::make_unique_for_overwrite<char[]>(larger);
            std::memcpy(grown.get(), buffer.get(), filled);
            buffer = std::move(grown);
            capacity = larger;
            carried = filled;
            continue;
        }
        const std::size_t lines = lastBreak + 1;
        if (!visit({buffer.get(), lines})) {
            end.stopped = true;
            end.lastByte.reset();
            return end;
        }
        carried = filled - lines;
        std::memmove(buffer.get(), buffer.get() + lines, carried);
        if (capacity < pieceSize) {
            // The file grew past the size it had when opened: read on in pieces.
            auto grown = std::make_unique_for_overwrite<char[]>(pieceSize);
            std::memcpy(grown.get(), buffer.get(), carried);
            buffer = std::move(grown);
            capacity = pieceSize;
        }
    }
}

}  // namespace torvane
