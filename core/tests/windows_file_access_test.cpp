// How the hosts file is shared on Windows, where file locks are mandatory and an open file
// cannot be replaced unless every handle allows it.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "errors.h"
#include "file_access.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

// A reset while another copy of the program appends waits for the append to finish; it must
// neither fail with a sharing violation nor lose the appended line's place in the order.
TEST(WindowsSharingTest, ResetWaitsForAnAppenderInsteadOfFailing) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "old\r\n");

    auto appender = std::make_unique<AppendableFile>(U16(hosts));
    std::atomic<bool> resetDone = false;
    std::string resetError;
    std::thread reset([&] {
        try {
            ResetHostsFile(u"new", U16(hosts));
        } catch (const Error& e) {
            resetError = e.what();
        }
        resetDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(resetDone) << "the reset did not wait for the appender: " << resetError;
    appender->Append("1.2.3.4\tabc.test\r\n");
    appender->Close();
    appender.reset();
    reset.join();

    EXPECT_EQ(resetError, "");
    EXPECT_EQ(ReadBytes(hosts), "new\r\n");
}

// An add that waited for the lock while a reset swapped a new file in writes to the file that
// the path names now, not to the old one that no name leads to any more. (A file removed while
// an add waits is let go when Windows reports it delete-pending; Wine reports no such state,
// so that case is not tested here.)
TEST(AddWaitingForTheLockTest, WritesToTheFileThatAResetSwappedIn) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const std::string replacement = dir.File("replacement");
    WriteBytes(hosts, "old\r\n");
    WriteBytes(replacement, "new\r\n");

    auto holder = std::make_unique<AppendableFile>(U16(hosts));
    std::u16string message;
    std::string addError;
    std::thread add([&] {
        try {
            message = AddMapping(u"abc.test", u"1.2.3.4", U16(hosts));
        } catch (const Error& e) {
            addError = e.what();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the add waits on the lock
    const std::wstring wideHosts(hosts.begin(), hosts.end());
    const std::wstring wideReplacement(replacement.begin(), replacement.end());
    EXPECT_TRUE(::ReplaceFileW(wideHosts.c_str(), wideReplacement.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        << ::GetLastError();
    holder->Close();
    holder.reset();
    add.join();

    EXPECT_EQ(addError, "");
    EXPECT_EQ(message, MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts), "new\r\n1.2.3.4\tabc.test\r\n");
}

// The DNS Client service reads the hosts file at any time; an append must not block it.
TEST(WindowsSharingTest, ReadersAreNotBlockedWhileALineIsAppended) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "127.0.0.1 localhost\r\n");
    AppendableFile appender(U16(hosts));

    const std::wstring wide(hosts.begin(), hosts.end());
    HANDLE reader = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    char buffer[64] = {};
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(reader, buffer, sizeof buffer, &read, nullptr)) << ::GetLastError();
    EXPECT_EQ(std::string(buffer, read), "127.0.0.1 localhost\r\n");
    ::CloseHandle(reader);
    appender.Close();
}

// Any program that can open the hosts file can take the lock and keep it; an add then gives up
// after a few seconds with a message instead of hanging, and writes nothing.
TEST(WindowsLockTest, AnAddGivesUpOnALockThatIsNeverReleased) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "old\r\n");
    AppendableFile holder(U16(hosts));

    const auto start = std::chrono::steady_clock::now();
    try {
        AddMapping(u"abc.test", u"1.2.3.4", U16(hosts));
        ADD_FAILURE() << "the add did not wait for the lock";
    } catch (const WriteError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("\xE9\x94\x81\xE5\xAE\x9A"), std::string::npos) << message;  // 锁定
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(4));
    EXPECT_LT(waited, std::chrono::seconds(30));
    holder.Close();
    EXPECT_EQ(ReadBytes(hosts), "old\r\n");
}

// What an interrupted in-place rewrite leaves beside the file is used only when it is
// certainly the program's own: a recovery copy that cannot be read, or that has a second name,
// stops the add with nothing changed and nothing removed.
struct DoubtfulCopyCase {
    const char* name;
    bool folder;  // a folder at the recovery copy's name, else a file with a second name
};

void PrintTo(const DoubtfulCopyCase& c, std::ostream* out) {
    *out << c.name;
}

class DoubtfulRecoveryCopyTest : public ::testing::TestWithParam<DoubtfulCopyCase> {};

TEST_P(DoubtfulRecoveryCopyTest, StopsTheAddWithNothingChanged) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const std::string recovery = dir.File("hosts.torvane-recovery");
    WriteBytes(hosts, "current\r\n");
    if (GetParam().folder) {
        std::filesystem::create_directory(recovery);
    } else {
        WriteBytes(recovery, "somebody else's\r\n");
        std::filesystem::create_hard_link(recovery, dir.File("other-name"));
    }
    const std::size_t entries = EntryCount(dir.path());

    try {
        AddMapping(u"abc.test", u"1.2.3.4", U16(hosts));
        ADD_FAILURE() << "the add went on";
    } catch (const WriteError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("hosts.torvane-recovery"), std::string::npos) << message;
    }
    EXPECT_EQ(ReadBytes(hosts), "current\r\n");
    EXPECT_EQ(EntryCount(dir.path()), entries);
}

INSTANTIATE_TEST_SUITE_P(Copies, DoubtfulRecoveryCopyTest,
                         ::testing::Values(DoubtfulCopyCase{"AFolder", true},
                                           DoubtfulCopyCase{"ASecondName", false}),
                         [](const auto& param) { return std::string(param.param.name); });

// A reset that must rewrite in place does not write through a file of somebody else's at its
// temporary name; an add never needs that name and goes on.
TEST(WindowsTempFileTest, AForeignFileAtTheTemporaryNameStopsAnInPlaceResetOnly) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const std::string temp = dir.File("hosts.torvane-new");
    WriteBytes(hosts, "current\r\n");
    std::filesystem::create_hard_link(hosts, dir.File("second-name"));
    WriteBytes(temp, "not ours\r\n");
    std::filesystem::create_hard_link(temp, dir.File("temp-second-name"));

    EXPECT_THROW(ResetHostsFile(u"new", U16(hosts)), WriteError);
    EXPECT_EQ(ReadBytes(hosts), "current\r\n");
    EXPECT_EQ(ReadBytes(temp), "not ours\r\n");
    EXPECT_EQ(AddMapping(u"abc.test", u"1.2.3.4", U16(hosts)), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(hosts), "current\r\n1.2.3.4\tabc.test\r\n");
    EXPECT_EQ(ReadBytes(temp), "not ours\r\n");
}

// Only Win32 values may go to FormatMessageW, and the system's sentence ends the reason
// without a stray full stop.
TEST(WindowsErrorTextTest, ReasonsReadAsTheSystemSaysThem) {
    const std::u16string noSpace =
        SystemErrorText(std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(noSpace.find(u"paper"), std::u16string::npos);
    EXPECT_NE(noSpace.find(u"space"), std::u16string::npos);

    TempFolder dir;
    try {
        AddMapping(u"abc.test", u"1.2.3.4", U16(dir.File("no-such-folder\\hosts")));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.Reason(), std::errc::no_such_file_or_directory) << e.what();
        const std::string message = e.what();
        EXPECT_EQ(message.find(".\xEF\xBC\x89"), std::string::npos) << message;  // ".）"
        EXPECT_EQ(message.find("\xEF\xBC\x89\xE3\x80\x82"), message.size() - 6) << message;
    }
}

}  // namespace
}  // namespace torvane
