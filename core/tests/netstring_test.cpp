#include "netstring.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "protocol_error.h"

namespace torvane {
namespace {

using namespace std::string_literals;

TEST(NetstringTest, FieldsWithAnyBytesComeBackInOrder) {
    const std::vector<std::string> fields = {
        "", "a", "3:a,b,", "\0\r\n\0"s, std::string(1000, ','), "\xE4\xB8\xAD\xFF"};
    std::string encoded;
    for (const auto& field : fields) {
        AppendNetstring(encoded, field);
    }
    NetstringReader reader(encoded);
    for (const auto& field : fields) {
        ASSERT_FALSE(reader.AtEnd());
        EXPECT_EQ(reader.Next(), field);
    }
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.FieldsRead(), fields.size());
}

TEST(NetstringTest, EncodingIsTheCanonicalForm) {
    std::string encoded;
    AppendNetstring(encoded, "");
    AppendNetstring(encoded, "hello world!");
    EXPECT_EQ(encoded, "0:,12:hello world!,");
}

struct Malformed {
    const char* name;
    std::string bytes;
    const char* diagnosis;  // part of the message
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.name;
}

class MalformedNetstringTest : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedNetstringTest, IsRefusedWithItsReason) {
    NetstringReader reader(GetParam().bytes);
    try {
        reader.Next();
        FAIL() << "accepted " << GetParam().name;
    } catch (const ProtocolError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().diagnosis), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedNetstringTest,
    ::testing::Values(
        Malformed{"Empty", "", "expected a decimal length, found the end of the input"},
        Malformed{"NoDigits", ":abc,", "expected a decimal length, found ':'"},
        Malformed{"SignedLength", "+3:abc,", "expected a decimal length, found '+'"},
        Malformed{"SpaceBeforeLength", " 3:abc,", "found byte 0x20"},
        Malformed{"LeadingZero", "03:abc,", "leading zero"},
        Malformed{"ZeroZero", "00:,", "leading zero"},
        Malformed{"MissingColon", "3abc,", "expected ':' after the length, found 'a'"},
        Malformed{"LengthOnly", "3", "expected ':' after the length, found the end"},
        Malformed{"LengthPastEnd", "9:abc,", "the length is 9 but only 4 bytes follow"},
        Malformed{"LengthOverflows", "99999999999999999999999:abc,", "too large"},
        Malformed{"MissingComma", "3:abc",
                  "expected ',' after the 3 bytes of the field, found the end"},
        Malformed{"WrongTerminator", "3:abc;", "found ';'"},
        Malformed{"LengthTooShort", "2:abc,", "found 'c'"}),
    [](const auto& test) { return test.param.name; });

TEST(NetstringTest, MessageNamesTheFieldAndOffset) {
    NetstringReader reader("1:a,x:");
    reader.Next();
    try {
        reader.Next();
        FAIL();
    } catch (const ProtocolError& e) {
        EXPECT_STREQ(e.what(), "field 2 (at byte offset 4): expected a decimal length, found 'x'");
    }
}

}  // namespace
}  // namespace torvane
