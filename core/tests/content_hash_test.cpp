#include "content_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {
namespace {

using namespace std::string_literals;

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
