/*
 * Checks that the change history survives being written and parsed, and that the parser tells a
 * log cut off in the middle of an append from a damaged one. SampleRecord and SampleLog build the
 * same bytes on every call, so the tests can compare records whole and work out where a frame
 * starts from the size of a shorter log. A cut log is still read up to its last complete frame,
 * while damage throws HistoryFormatError.
 */
#include "change_record.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane {
namespace {

// Only the number differs between samples. The undo text is built with an explicit length because
// it holds a NUL, at which a plain C string would end.
ChangeRecord SampleRecord(std::uint64_t number) {
    ChangeRecord record;
    record.number = number;
    record.time = "2027-01-05T02:30:12Z";
    record.user = "alice";
    record.verb = "add";
    record.operands = {"abc.test", "10.0.0.1"};
    record.beforeHash = 0x0123456789abcdef;
    record.beforeSize = 12;
    record.afterHash = 0xfedcba9876543210;
    record.afterSize = 30;
    record.linesAdded = 1;
    record.undoPlace = UndoPlace::Inline;
    // Any bytes: line breaks, commas, colons and NUL.
    record.undo = EncodeHunks({{3, 12, "", std::string("10.0.0.1\tabc.test,\r\n\0:", 23)}});
    return record;
}

// The header says that changes through 4 were dropped, so the records count on from 5:
// SampleLog(3) holds 5, 6 and 7.
std::string SampleLog(int records) {
    std::string log = EncodeHeader(4);
    for (int i = 0; i < records; ++i) {
        log += EncodeRecord(SampleRecord(5 + static_cast<std::uint64_t>(i)));
    }
    return log;
}

TEST(ChangeRecordTest, ALogReadsBackAsWritten) {
    // Numbered 8 and 9, this record and the next follow on from SampleLog(3) and land at indexes 3
    // and 4.
    ChangeRecord attached = SampleRecord(8);
    attached.undoPlace = UndoPlace::Attached;
    attached.undo.clear();
    attached.undoSize = 70000;
    attached.undoHash = 42;
    ChangeRecord notKept = SampleRecord(9);
    notKept.undoPlace = UndoPlace::NotKept;
    notKept.undo.clear();
    notKept.operands.clear();
    const std::string bytes = SampleLog(3) + EncodeRecord(attached) + EncodeRecord(notKept);
    const HistoryLog log = ParseHistoryLog(bytes);
    EXPECT_EQ(log.droppedThrough, 4u);
    ASSERT_EQ(log.records.size(), 5u);
    EXPECT_EQ(log.records[0], SampleRecord(5));
    EXPECT_EQ(log.records[3], attached);
    EXPECT_EQ(log.records[4], notKept);
    EXPECT_EQ(log.ends.back(), bytes.size());
    EXPECT_EQ(log.whole, bytes.size());
    EXPECT_FALSE(log.cutShort);
    EXPECT_EQ(DecodeHunks(log.records[0].undo), DecodeHunks(SampleRecord(5).undo));

    // What a change reads of the records before it: all but their texts.
    const HistoryLog summary = ParseHistoryLog(bytes, LogDetail::Summary);
    ASSERT_EQ(summary.ends, log.ends);
    // The attached record has no inline undo to lose, so it can be compared whole once its texts
    // are cleared; its undoSize and undoHash must survive. The inline undo is checked on record 0.
    ChangeRecord expected = attached;
    expected.time.clear();
    expected.user.clear();
    expected.verb.clear();
    expected.operands.clear();
    EXPECT_EQ(summary.records[3], expected);
    EXPECT_TRUE(summary.records[0].undo.empty());
    EXPECT_EQ(summary.records[0].afterHash, SampleRecord(5).afterHash);
}

// A crash while a frame was appended leaves it cut at any byte: it is left out, and the frames
// before it stand.
TEST(ChangeRecordTest, AFrameCutShortIsLeftOut) {
    const std::string whole = SampleLog(2);
    // A log of one record is a prefix of the log of two, so its size is where the second frame
    // starts. The loop begins one byte later, because a cut exactly there leaves a whole log.
    const std::size_t lastStart = SampleLog(1).size();
    EXPECT_EQ(ParseHistoryLog("").records.size(), 0u);
    for (std::size_t cut = lastStart + 1; cut < whole.size(); ++cut) {
        const HistoryLog log = ParseHistoryLog(whole.substr(0, cut));
        ASSERT_TRUE(log.cutShort) << cut;
        ASSERT_EQ(log.records.size(), 1u) << cut;
        ASSERT_EQ(log.whole, lastStart) << cut;
    }
    for (std::size_t cut = 1; cut < EncodeHeader(4).size(); ++cut) {
        const HistoryLog log = ParseHistoryLog(whole.substr(0, cut));
        ASSERT_TRUE(log.cutShort) << cut;
        ASSERT_EQ(log.headerEnd, 0u) << cut;
    }
}

// Bytes that no crash leaves are no history.
TEST(ChangeRecordTest, DamageIsRefused) {
    const std::string log = SampleLog(2);
    std::string flipped = log;
    // Flips one bit inside the last record and keeps the length, so only the content can give it
    // away.
    flipped[log.size() - 30] ^= 0x01;
    std::string wrongHeader = log;
    wrongHeader.replace(3, 7, "someone");
    // The log already ends with record 6, so this repeats a number.
    const std::string twice = log + EncodeRecord(SampleRecord(6));
    // Record 5 cannot follow a header that says changes through 9 were dropped.
    const std::string lowNumber = EncodeHeader(9) + EncodeRecord(SampleRecord(5));
    for (const std::string& bytes :
         {flipped, wrongHeader, twice, lowNumber, std::string("garbage\n"), log + "x:"}) {
        EXPECT_THROW(ParseHistoryLog(bytes), HistoryFormatError) << bytes;
    }
    // The last field, 1:x, lacks the comma that closes the others.
    EXPECT_THROW(DecodeHunks("1:2,1:3,1:0,0:,0:,1:x"), HistoryFormatError);
    // The first hunk starts at 5 and its text is two bytes long, so it covers 5 and 6; the second
    // starts at 6.
    EXPECT_THROW(DecodeHunks(EncodeHunks({{2, 5, "a\n", ""}, {3, 6, "b\n", ""}})),
                 HistoryFormatError);  // the second place lies inside the first
}

}  // namespace
}  // namespace torvane
