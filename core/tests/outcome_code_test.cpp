#include "outcome_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace torvane {
namespace {

// Programs read the names: each code has one of its own, in the documented spelling, and
// reads back as itself.
TEST(OutcomeCodeTest, EachCodeHasANameOfItsOwnThatReadsBack) {
    std::set<std::string_view> names;
    for (int value = 0; value <= static_cast<int>(OutcomeCode::Failed); ++value) {
        const auto code = static_cast<OutcomeCode>(value);
        const std::string_view name = CodeName(code);
        EXPECT_TRUE(names.insert(name).second) << name << " names two codes";
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos)
            << name;
        EXPECT_EQ(CodeNamed(name), code) << name;
    }
    EXPECT_EQ(CodeName(OutcomeCode::InEffect), "in_effect");
    EXPECT_EQ(CodeNamed("In_Effect"), std::nullopt);
    EXPECT_EQ(CodeNamed(""), std::nullopt);
}

}  // namespace
}  // namespace torvane
