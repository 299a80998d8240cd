#include "writer_protocol.h"

#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <string>
#include <system_error>

namespace torvane {
namespace {

using namespace std::string_literals;

TEST(WriterProtocolTest, RequestsComeBackAsSent) {
    const WriterRequest requests[] = {
        AddRequest{"abcd.com", "127.0.0.1"},
        AddRequest{"", ""},
        AddRequest{"\xE4\xB8\xAD.example", "1.2.3.4,5:x,"},
        AddRequest{"abcd.com", "127.0.0.1", true},
        ResetRequest{""},
        ResetRequest{"# hosts\r\n127.0.0.1\tlocalhost\n\0\xE4\xB8\xAD\xF0\x9F\x98\x80"s},
        RemoveRequest{"abcd.com"},
        RemoveRequest{""},
        RemoveRequest{"\xE4\xB8\xAD.example,6:remove,"},
        RestoreRequest{},
        UndoRequest{},
        UndoRequest{7},
        UndoRequest{999999999999999999},
        SetRequest{"add", "staging", "www.test", "10.0.0.5", ""},
        SetRequest{"load", "dev", "", "", "10.0.0.1 a.test\r\n# x,3:on,\n"},
    };
    for (const auto& request : requests) {
        EXPECT_EQ(DecodeRequest(EncodeRequest(request)), request);
    }
}

TEST(WriterProtocolTest, RequestEncodingIsTheDocumentedOne) {
    EXPECT_EQ(EncodeRequest(AddRequest{"abcd.com", "127.0.0.1"}), "3:add,8:abcd.com,9:127.0.0.1,");
    EXPECT_EQ(EncodeRequest(AddRequest{"abcd.com", "127.0.0.1", true}),
              "6:ensure,8:abcd.com,9:127.0.0.1,");
    EXPECT_EQ(EncodeRequest(ResetRequest{"a\r\nb"}), "5:reset,4:a\r\nb,");
    EXPECT_EQ(EncodeRequest(RemoveRequest{"abcd.com"}), "6:remove,8:abcd.com,");
    EXPECT_EQ(EncodeRequest(RestoreRequest{}), "7:restore,");
    EXPECT_EQ(EncodeRequest(UndoRequest{}), "4:undo,0:,");
    EXPECT_EQ(EncodeRequest(UndoRequest{12}), "4:undo,2:12,");
}

// A valid reset request of exactly total bytes, its text being 'x's.
std::string ResetRequestOfSize(std::size_t total) {
    const std::size_t framing = std::string("5:reset,:,").size() + 8;  // an 8-digit length
    return EncodeRequest(ResetRequest{std::string(total - framing, 'x')});
}

TEST(WriterProtocolTest, RequestSizeLimitIsExact) {
    const std::string atLimit = ResetRequestOfSize(MaxRequestBytes);
    ASSERT_EQ(atLimit.size(), MaxRequestBytes);
    EXPECT_NO_THROW(DecodeRequest(atLimit));

    const std::string over = ResetRequestOfSize(MaxRequestBytes + 1);
    ASSERT_EQ(over.size(), MaxRequestBytes + 1);
    EXPECT_THROW(DecodeRequest(over), ProtocolError);
}

struct BadInput {
    const char* name;
    std::string bytes;
    const char* diagnosis;  // part of the message
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class BadRequestTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadRequestTest, IsRefusedWithAClearMessage) {
    try {
        DecodeRequest(GetParam().bytes);
        FAIL() << "accepted";
    } catch (const ProtocolError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().diagnosis), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRequestTest,
    ::testing::Values(
        BadInput{"Empty", "", "the request is empty"},
        BadInput{"UnknownVerb", "6:delete,8:abcd.com,",
                 "unknown verb \"delete\"; the verb must be \"add\", \"ensure\", \"reset\", "
                 "\"remove\", \"restore\", \"undo\" or \"set\""},
        BadInput{"UnknownSetVerb", "3:set,4:swap,1:a,0:,0:,0:,0:,", "unknown set verb \"swap\""},
        BadInput{"SetWithoutItsFields", "3:set,2:on,1:a,", "\"set\" needs 6 field(s)"},
        BadInput{"UndoOfNoNumber", "4:undo,2:07,", "the change number \"07\" is not a decimal"},
        BadInput{"UndoOfZero", "4:undo,1:0,", "the change number \"0\" is not a decimal"},
        BadInput{"UndoOfTooLarge", "4:undo,19:1000000000000000000,", "is not a decimal"},
        BadInput{"UndoWithoutItsField", "4:undo,", "\"undo\" needs 1 field(s)"},
        BadInput{"VerbIsCaseSensitive", "3:ADD,8:abcd.com,7:1.2.3.4,", "unknown verb \"ADD\""},
        BadInput{"ControlCharsInVerbAreEscaped", "4:a\x1b[m,", "unknown verb \"a\\x1B[m\""},
        BadInput{"AddWithoutFields", "3:add,", "before the domain"},
        BadInput{"AddWithoutAddress", "3:add,8:abcd.com,", "before the address"},
        BadInput{"AddWithExtraField", "3:add,8:abcd.com,7:1.2.3.4,0:,",
                 "takes 2 field(s) after it, but 3"},
        BadInput{"ResetWithoutText", "5:reset,", "before the text"},
        BadInput{"ResetWithTwoTexts", "5:reset,1:a,1:b,", "takes 1 field(s) after it, but 2"},
        BadInput{"RemoveWithoutDomain", "6:remove,", "before the domain"},
        BadInput{"RemoveWithTwoDomains", "6:remove,1:a,1:b,", "takes 1 field(s) after it, but 2"},
        BadInput{"RestoreWithAField", "7:restore,0:,", "takes 0 field(s) after it, but 1"},
        BadInput{"RestoreWithJunk", "7:restore,x", "1 byte(s) follow the last field"},
        BadInput{"TrailingNewline", "3:add,8:abcd.com,7:1.2.3.4,\n",
                 "1 byte(s) follow the last field"},
        BadInput{"TrailingFieldAndJunk", "5:reset,1:a,1:b,zz", "6 byte(s) follow the last field"},
        BadInput{"BadLength", "3:add,x:abcd.com,7:1.2.3.4,",
                 "field 2 (at byte offset 6): expected a decimal length"},
        BadInput{"LeadingZeroLength", "3:add,08:abcd.com,7:1.2.3.4,", "leading zero"},
        BadInput{"MissingComma", "3:add,8:abcd.com7:1.2.3.4,", "expected ','"},
        BadInput{"DomainNotUtf8",
                 "3:add,9:ab\xC0\xAF"
                 "d.com,7:1.2.3.4,",
                 "the domain is not valid UTF-8: an overlong encoding at byte 2"},
        BadInput{"AddressNotUtf8", "3:add,8:abcd.com,3:1\xED\xA0,",
                 "the address is not valid UTF-8: a sequence cut short at byte 1"},
        BadInput{"TextNotUtf8", "5:reset,4:\xF4\x90\x80\x80,",
                 "the text is not valid UTF-8: a code point above U+10FFFF at byte 0"},
        BadInput{"RemovedDomainNotUtf8", "6:remove,2:\xC3(,", "the domain is not valid UTF-8"}),
    [](const auto& test) { return test.param.name; });

TEST(WriterProtocolTest, AnswersComeBackAsSent) {
    const WriterAnswer answers[] = {
        {AnswerKind::Message,
         "\xE5\xA2\x9E\xE5\x8A\xA0\xE5\x9F\x9F\xE5\x90\x8D\xE6\x88\x90\xE5\x8A\x9F!",
         {},
         {},
         OutcomeCode::Added},
        {AnswerKind::Message, "", {}, {}, OutcomeCode::Restored},
        {AnswerKind::Message, "added", {}, "note\non lines", OutcomeCode::InEffect},
        {AnswerKind::WriteError,
         "cannot write\r\n",
         std::make_error_code(std::errc::read_only_file_system),
         {},
         OutcomeCode::WriteFailed},
        {AnswerKind::WriteError, "", {0, std::generic_category()}, {}, OutcomeCode::Locked},
        {AnswerKind::WriteError,
         "denied",
         {13, std::system_category()},
         {},
         OutcomeCode::ReadFailed},
        {AnswerKind::Error, "pattern", {}, {}, OutcomeCode::NothingKept},
        {AnswerKind::RequestError, "unknown verb", {}, {}, OutcomeCode::BadRequest},
    };
    for (const auto& answer : answers) {
        const WriterAnswer decoded = DecodeAnswer(EncodeAnswer(answer));
        EXPECT_EQ(decoded, answer) << EncodeAnswer(answer);
        EXPECT_EQ(&decoded.reason.category(), &answer.reason.category());
    }
}

TEST(WriterProtocolTest, AnswerEncodingIsTheDocumentedOne) {
    EXPECT_EQ(EncodeAnswer({AnswerKind::WriteError,
                            "no",
                            {30, std::generic_category()},
                            {},
                            OutcomeCode::WriteFailed}),
              "11:write-error,12:write_failed,2:no,2:30,7:generic,");
    EXPECT_EQ(EncodeAnswer({AnswerKind::RequestError, "bad", {}, {}, OutcomeCode::BadRequest}),
              "13:request-error,11:bad_request,3:bad,");
    EXPECT_EQ(EncodeAnswer({AnswerKind::Message, "ok", {}, {}, OutcomeCode::Added}),
              "7:message,5:added,2:ok,");
    EXPECT_EQ(EncodeAnswer({AnswerKind::Message, "ok", {}, "see", OutcomeCode::InEffect}),
              "7:message,9:in_effect,2:ok,3:see,");
    EXPECT_THROW(EncodeAnswer({AnswerKind::Error, "x", {}, "see"}), ProtocolError);
}

TEST(WriterProtocolTest, WriteErrorsOutsideTheStandardCategoriesAreNotSent) {
    const std::error_code foreign = std::make_error_code(std::future_errc::no_state);
    EXPECT_THROW(EncodeAnswer({AnswerKind::WriteError, "x", foreign}), ProtocolError);
    EXPECT_THROW(EncodeAnswer({AnswerKind::WriteError, "x", {-1, std::generic_category()}}),
                 ProtocolError);
}

class BadAnswerTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadAnswerTest, IsRefusedWithAClearMessage) {
    try {
        DecodeAnswer(GetParam().bytes);
        FAIL() << "accepted";
    } catch (const ProtocolError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().diagnosis), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAnswerTest,
    ::testing::Values(
        BadInput{"Empty", "", "the answer is empty"},
        BadInput{"WithoutCode", "7:message,", "ends before its code"},
        BadInput{"UnknownCode", "7:message,4:done,0:,", "unknown outcome code \"done\""},
        BadInput{"UnknownKind", "4:done,5:added,0:,", "unknown kind of answer \"done\""},
        BadInput{"MessageWithoutText", "7:message,5:added,", "before the text"},
        BadInput{"MessageWithExtraField", "7:message,5:added,0:,1:x,1:y,", "but 3 follow"},
        BadInput{"MessageWithEmptyNote", "7:message,5:added,0:,0:,",
                 "the note of a message is empty"},
        BadInput{"NoteNotUtf8", "7:message,5:added,0:,1:\xFF,", "the note is not valid UTF-8"},
        BadInput{"ErrorWithANote", "5:error,6:failed,1:x,1:y,", "but 2 follow"},
        BadInput{"WriteErrorWithoutCategory", "11:write-error,12:write_failed,1:x,2:30,",
                 "before the category"},
        BadInput{"ErrorValueNotANumber", "11:write-error,12:write_failed,1:x,2:3a,7:generic,",
                 "not a decimal number"},
        BadInput{"ErrorValueEmpty", "11:write-error,12:write_failed,1:x,0:,7:generic,",
                 "not a decimal number"},
        BadInput{"ErrorValueNegative", "11:write-error,12:write_failed,1:x,2:-5,7:generic,",
                 "not a decimal number"},
        BadInput{"ErrorValueLeadingZero", "11:write-error,12:write_failed,1:x,2:05,7:generic,",
                 "not a decimal number"},
        BadInput{"ErrorValueTooLarge",
                 "11:write-error,12:write_failed,1:x,10:2147483648,7:generic,", "too large"},
        BadInput{"ErrorValueFarTooLarge",
                 "11:write-error,12:write_failed,1:x,20:99999999999999999999,7:generic,",
                 "too large"},
        BadInput{"UnknownCategory", "11:write-error,12:write_failed,1:x,2:30,8:iostream,",
                 "unknown error category"},
        BadInput{"TextNotUtf8", "5:error,6:failed,1:\xFF,", "the text is not valid UTF-8"},
        BadInput{"TrailingBytes", "7:message,5:added,0:,\n", "follow the last field"}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace torvane
