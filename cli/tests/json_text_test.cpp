#include "json_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace torvane {
namespace {

struct StringCase {
    const char* name;
    std::u16string text;
    std::string json;
};

void PrintTo(const StringCase& c, std::ostream* out) {
    *out << c.name;
}

class JsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, IsPlainAsciiWithTheEscapesItHasAlwaysHad) {
    EXPECT_EQ(JsonText(JsonString(GetParam().text)), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringTest,
    ::testing::Values(StringCase{"Empty", u"", R"("")"},
                      StringCase{"PrintableAsciiAsItIs", u"10.0.0.1 a-b_c.test/~",
                                 R"("10.0.0.1 a-b_c.test/~")"},
                      StringCase{"QuoteAndBackslash", u"a\"b\\c", R"("a\"b\\c")"},
                      StringCase{"LineBreaksAndTabShort", u"\n\r\t", R"("\n\r\t")"},
                      // Not \b and \f, which nlohmann writes.
                      StringCase{"BackspaceAndFormFeedAsUEscapes", u"\b\f", R"("\u0008\u000c")"},
                      StringCase{"BackslashBeforeBAndF", u"\\b\\f\\\b", R"("\\b\\f\\\u0008")"},
                      StringCase{"OtherControlCharacters", std::u16string(u"\0\x01\x1F\x7F", 4),
                                 R"("\u0000\u0001\u001f\u007f")"},
                      StringCase{"NonAscii", u"\u00e9\u57df\u540d", R"("\u00e9\u57df\u540d")"},
                      StringCase{"BeyondTheBmpAsAPair", u"\U0001F600", R"("\ud83d\ude00")"},
                      StringCase{"LoneHighSurrogate", {u'a', 0xD83D, u'b'}, R"("a\ufffdb")"},
                      StringCase{"LoneLowSurrogate", {u'a', 0xDE00, u'b'}, R"("a\ufffdb")"},
                      StringCase{"HighSurrogateAtTheEnd", u"a\xD83D", R"("a\ufffd")"},
                      StringCase{"PairInTheWrongOrder", u"\xDE00\xD83D", R"("\ufffd\ufffd")"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(JsonTextTest, KeepsTheMembersInTheOrderGiven) {
    const Json names = Json::array({JsonString(u"b.test"), JsonString(u"a.test")});
    const Json json =
        Json::object({{"file", JsonString(u"hosts")},
                      {"status", 0},
                      {"mappings", Json::array({Json::object({{"line", 2u}, {"names", names}})})},
                      {"check", false},
                      {"before", Json::array()}});
    EXPECT_EQ(JsonText(json),
              R"({"file":"hosts","status":0,"mappings":[{"line":2,"names":["b.test","a.test"]}],)"
              R"("check":false,"before":[]})");
}

TEST(JsonTextTest, MalformedUtf8IsReplacedNotThrown) {
    std::string json;
    EXPECT_NO_THROW(json = JsonText(Json::object({{"text", std::string{'a', '\xFF', 'b'}}})));
    EXPECT_EQ(json, R"({"text":"a\ufffdb"})");
}

}  // namespace
}  // namespace torvane
