/*
 * Writes bytes to a temporary file, reads them back through ReadLinePieces and checks where the
 * pieces are cut, what is reported about the end and that the callback can stop the reading. The
 * tests share one fixture helper, which collects the pieces as copies.
 */
#include "line_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_access.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

struct Read {
    std::vector<std::string> pieces;
    LinePiecesEnd end;
};

class LinePiecesTest : public ::testing::Test {
  protected:
    // The pieces of the file with these bytes, at most `pieceSize` bytes but for longer lines,
    // stopping after `stopAfter` pieces.
    Read PiecesOf(std::string_view bytes, std::size_t pieceSize, std::size_t stopAfter = 1000) {
        WriteBytes(hosts_, bytes);
        AppendableFile file(U16(hosts_));
        Read read;
        read.end = ReadLinePieces(
            file,
            [&read, stopAfter](std::string_view piece) {
                read.pieces.emplace_back(piece);
                // The piece just added counts, so with stopAfter 2 the second call returns false
                // and is the last one kept.
                return read.pieces.size() < stopAfter;
            },
            pieceSize);
        return read;
    }

    // Must stay declared before hosts_, whose initializer asks it for a path.
    TempFolder dir_;
    std::string hosts_ = dir_.File("hosts");
};

TEST_F(LinePiecesTest, SmallFileIsOnePiece) {
    const Read read = PiecesOf("10.0.0.1 a.test\r\n10.0.0.2 b.test", 1 << 20);
    EXPECT_EQ(read.pieces, (std::vector<std::string>{"10.0.0.1 a.test\r\n10.0.0.2 b.test"}));
    EXPECT_FALSE(read.end.stopped);
    EXPECT_EQ(read.end.lastByte, 't');
}

TEST_F(LinePiecesTest, EmptyFileHasNoPiece) {
    const Read read = PiecesOf("", 16);
    EXPECT_TRUE(read.pieces.empty());
    // With no byte read there is no last byte to report, which differs from a file that ends
    // without a break.
    EXPECT_FALSE(read.end.lastByte.has_value());
}

// A piece ends after its last whole line; the line that it cut comes whole in the next.
TEST_F(LinePiecesTest, PiecesEndAtLineBreaks) {
    // The first 12 bytes end in the middle of "cccc", so the piece is cut back to the 10 bytes up
    // to the break before it.
    const Read read = PiecesOf("aaaa\nbbbb\ncccc\ndddd\n", 12);
    EXPECT_EQ(read.pieces, (std::vector<std::string>{"aaaa\nbbbb\n", "cccc\ndddd\n"}));
    EXPECT_EQ(read.end.lastByte, '\n');
}

TEST_F(LinePiecesTest, LineLongerThanAPieceComesWhole) {
    const std::string longLine(40, 'x');
    const Read read = PiecesOf("ab\n" + longLine + "\ncd\n", 8);
    ASSERT_EQ(read.pieces.size(), 2u);
    EXPECT_EQ(read.pieces[0], "ab\n");
    // Checks the start alone, so the piece may also carry the short line that follows.
    EXPECT_TRUE(read.pieces[1].starts_with(longLine + "\n")) << read.pieces[1];
}

TEST_F(LinePiecesTest, StopsWhenAsked) {
    const Read read = PiecesOf("aaaa\nbbbb\ncccc\ndddd\n", 6, 2);
    EXPECT_EQ(read.pieces, (std::vector<std::string>{"aaaa\n", "bbbb\n"}));
    EXPECT_TRUE(read.end.stopped);
}

// Every size of piece gives the same lines, in order, each once.
TEST_F(LinePiecesTest, PiecesJoinToTheContent) {
    std::string content;
    // Lines run from 0 to 22 characters with mixed endings, so piece sizes 1 to 63 fall both below
    // and above the line length, and some cuts land between \r and \n.
    for (int i = 0; i < 200; ++i) {
        content +=
            std::string(static_cast<std::size_t>(i % 23), 'n') + (i % 3 == 0 ? "\r\n" : "\n");
    }
    content += "last";
    for (std::size_t size = 1; size < 64; ++size) {
        const Read read = PiecesOf(content, size);
        std::string joined;
        for (const std::string& piece : read.pieces) {
            // Compared by address, because the last piece alone may lack a break: the content ends
            // in "last".
            EXPECT_TRUE(piece.back() == '\n' || &piece == &read.pieces.back()) << size;
            joined += piece;
        }
        EXPECT_EQ(joined, content) << size;
    }
}

}  // namespace
}  // namespace torvane
