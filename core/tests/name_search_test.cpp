#include "name_search.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace torvane {
namespace {

constexpr std::size_t None = std::string_view::npos;

// Every place and every length around the block size, against the plain one-by-one search.
TEST(NameSearchTest, FindsWhatAPlainSearchFinds) {
    const std::string name = "Dev.Example.test";
    for (std::size_t size = 0; size < 80; ++size) {
        for (std::size_t at = 0; at + name.size() <= size; ++at) {
            std::string text(size, 'x');
            text.replace(at, name.size(), "dEV.eXAMPLE.TEST");
            EXPECT_EQ(FindHostName(text, name), at) << size << " " << at;
            EXPECT_EQ(FindHostName(text, name, at), at);
            EXPECT_EQ(FindHostName(text, name, at + 1), None);
        }
        EXPECT_EQ(FindHostName(std::string(size, 'x'), name), None);
    }
}

TEST(NameSearchTest, ComparesExactlyButForTheCaseOfLetters) {
    // Same first, second and last bytes everywhere: only the exact comparison decides.
    std::string near;
    for (int i = 0; i < 40; ++i) {
        near += "ab.tesT ab-test AB.TEST_";
    }
    EXPECT_EQ(FindHostName(near, "ab.test"), 0u);
    EXPECT_EQ(FindHostName(near, "ab.test", 1), 16u);
    EXPECT_EQ(FindHostName(near, "ab.test", 17), 24u);
    EXPECT_EQ(FindHostName(near, "ab_test"), None);
    // '_' and DEL, '@' and '`', '[' and '{' differ by the folded bit but are not letters.
    EXPECT_EQ(FindHostName(std::string(40, ' ') + "a\x7F" + "b", "a_b"), None);
    EXPECT_EQ(FindHostName(std::string(40, ' ') + "@[b", "`{b"), None);
    EXPECT_EQ(FindHostName("abc", "abcd"), None);
    EXPECT_EQ(FindHostName("abc", "b"), 1u);
    EXPECT_EQ(FindHostName("abc", "abc", 4), None);
}

}  // namespace
}  // namespace torvane
