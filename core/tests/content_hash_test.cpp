#include "content_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {
namespace {

using namespace std::string_literals;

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

TEST(ContentHashTest, HashTextReadsBackAsTheHash) {
    for (const std::uint64_t hash : {std::uint64_t{0}, std::uint64_t{0x0123456789abcdef},
                                     ~std::uint64_t{0}, HashOf("hosts")}) {
        std::uint64_t read = 0;
        ASSERT_TRUE(ParseHashText(HashText(hash), read)) << HashText(hash);
        EXPECT_EQ(read, hash);
    }
    EXPECT_EQ(HashText(0xfedcba9876543210ull), "fedcba9876543210");
}

// Only the 16 lowercase digits that HashText writes: a byte beside either run of digits, a
// capital, a byte that is a digit but for its high bit, or another length is no hash, and the
// hash is left as it was.
TEST(ContentHashTest, ParseHashTextRefusesAnyOtherText) {
    for (const std::string& text :
         {"0123456789abcde/"s, "0123456789abcde:"s, "0123456789abcde`"s, "0123456789abcdeg"s,
          "0123456789ABCDEF"s, "0123456789abcde\xB0"s, "0123456789abcde\0"s, "0123456789abcde"s,
          "0123456789abcdef0"s, ""s}) {
        std::uint64_t hash = 7;
        EXPECT_FALSE(ParseHashText(text, hash)) << text;
        EXPECT_EQ(hash, 7u) << text;
    }
}

}  // namespace
}  // namespace torvane
