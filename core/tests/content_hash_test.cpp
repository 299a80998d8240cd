#include "content_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane {
namespace {

// Values of the reference implementation (xxhsum -H64).
TEST(ContentHashTest, MatchesXxh64) {
    const struct {
        std::string input;
        std::uint64_t hash;
    } cases[] = {
        {std::string(), 0xef46db3751d8e999},
        {"a", 0xd24ec4f1a98c6e5b},
        {"abc", 0x44bc2cf5ad770999},
        {"0123456789abcdef0123456789abcdef0", 0xe87684f08d6d0816},
        {std::string(100, 'x'), 0x92f0de5a88a3c094},
        {"hello\nworld\n", 0xd1d8db7d17870eb5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HashOf(c.input), c.hash) << c.input;
    }
    EXPECT_EQ(HashOf(std::string_view()), 0xef46db3751d8e999) << "a view of no bytes at all";
}

// A streaming read hashes the file piece by piece: every split gives the hash of the whole.
TEST(ContentHashTest, PiecesGiveTheHashOfTheWhole) {
    std::string text;
    for (int i = 0; i < 150; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    const std::uint64_t whole = HashOf(text);
    for (std::size_t first = 0; first <= text.size(); ++first) {
        for (std::size_t second = first; second <= text.size(); second += 7) {
            ContentHash hash;
            hash.Update(std::string_view(text).substr(0, first));
            hash.Update(std::string_view(text).substr(first, second - first));
            hash.Update(std::string_view(text).substr(second));
            ASSERT_EQ(hash.Digest(), whole) << first << " " << second;
            ASSERT_EQ(hash.Size(), text.size());
        }
    }
}

TEST(ContentHashTest, TextReadsBack) {
    std::uint64_t hash = 0;
    EXPECT_EQ(HashText(0x0123456789abcdef), "0123456789abcdef");
    EXPECT_TRUE(ParseHashText("ef46db3751d8e999", hash));
    EXPECT_EQ(hash, 0xef46db3751d8e999);
    for (const char* wrong : {"", "ef46db3751d8e99", "EF46DB3751D8E999", "ef46db3751d8e999 "}) {
        EXPECT_FALSE(ParseHashText(wrong, hash)) << wrong;
    }
}

}  // namespace
}  // namespace torvane
