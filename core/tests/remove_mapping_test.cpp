// RemoveMapping on a file: its checks, what it reads and writes. How a line loses a name is
// pinned byte for byte in hosts_lines_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "code_page.h"
#include "errors.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

class RemoveMappingTest : public ::testing::Test {
  protected:
    std::u16string Remove(std::u16string_view domain) {
        return RemoveMapping(domain, U16(file_)).message;
    }

    TempFolder dir_;
    std::string file_ = dir_.File("hosts");
};

const std::string Hosts = "# comment\r\n127.0.0.1 localhost\r\n10.0.0.1\tabc.test www.test\r\n";

TEST_F(RemoveMappingTest, RemovesTheNameAndSaysSo) {
    WriteBytes(file_, Hosts);
    EXPECT_EQ(Remove(u"ABC.test"), MappingRemovedMessage());
    EXPECT_EQ(ReadBytes(file_), "# comment\r\n127.0.0.1 localhost\r\n10.0.0.1\twww.test\r\n");
    EXPECT_EQ(EntryCount(dir_.path()), 1u) << "a temporary file was left behind";
}

TEST_F(RemoveMappingTest, ANameThatNoLineHasChangesNothing) {
    WriteBytes(file_, Hosts);
    EXPECT_EQ(Remove(u"abc.tes"), NoSuchMappingMessage(u"abc.tes"));
    EXPECT_EQ(Remove(u"comment"), NoSuchMappingMessage(u"comment"));
    EXPECT_EQ(ReadBytes(file_), Hosts);
}

// The domain is checked before the file is opened: a missing file gives the message, not a
// read error.
TEST_F(RemoveMappingTest, ADomainThatNoLineCanNameIsRefusedUnread) {
    const std::u16string refused[] = {u"a b.test",   u"a\tb.test",
                                      u"abc.test\r", u"abc.test\n10.0.0.1",
                                      u"abc#test",   std::u16string(u"abc\0.test", 9),
                                      u"\xD800.test"};
    EXPECT_EQ(Remove(u""), DomainEmptyMessage());
    for (const auto& domain : refused) {
        EXPECT_EQ(Remove(domain), DomainInvalidMessage()) << ToUtf8(domain);
    }
}

// No pattern: a name added by hand, such as "localhost", can be removed too.
TEST_F(RemoveMappingTest, AnyNameOnALineCanBeRemoved) {
    WriteBytes(file_, Hosts + "10.0.0.2 -x_\r\n");
    EXPECT_EQ(Remove(u"localhost"), MappingRemovedMessage());
    EXPECT_EQ(Remove(u"-x_"), MappingRemovedMessage());
    EXPECT_EQ(ReadBytes(file_), "# comment\r\n10.0.0.1\tabc.test www.test\r\n");
}

bool Spelt(std::u16string_view text) {
    return FromSystemCodePage(ToSystemCodePage(text)) == text;
}

// Outside ASCII a name is compared byte for byte in the file's code page; a name that the code
// page cannot spell is on no line.
TEST_F(RemoveMappingTest, NamesOutsideAsciiAreNotFolded) {
    const std::u16string lower = u"\u00E9.test";
    const std::u16string upper = u"\u00C9.test";
    WriteBytes(file_, "10.0.0.1 www.test " + ToSystemCodePage(lower) + "\r\n");
    if (Spelt(upper)) {
        EXPECT_EQ(Remove(upper), NoSuchMappingMessage(upper));
    } else {
        EXPECT_EQ(Remove(upper), DomainInvalidMessage());
    }
    if (Spelt(lower)) {
        EXPECT_EQ(Remove(lower), MappingRemovedMessage());
        EXPECT_EQ(ReadBytes(file_), "10.0.0.1 www.test\r\n");
    } else {
        EXPECT_EQ(Remove(lower), DomainInvalidMessage());
    }
}

TEST_F(RemoveMappingTest, AMissingFileIsAReadErrorAndStaysMissing) {
    try {
        Remove(u"abc.test");
        ADD_FAILURE() << "no error";
    } catch (const ReadError& e) {
        EXPECT_EQ(e.Reason(), std::errc::no_such_file_or_directory) << e.what();
        EXPECT_NE(e.Message().find(U16(file_)), std::u16string::npos) << e.what();
    }
    EXPECT_EQ(EntryCount(dir_.path()), 0u);
}

TEST_F(RemoveMappingTest, AFolderIsAReadError) {
    const std::string folder = dir_.File("folder");
    std::filesystem::create_directory(folder);
    EXPECT_THROW(RemoveMapping(u"abc.test", U16(folder)), ReadError);
}

}  // namespace
}  // namespace torvane
