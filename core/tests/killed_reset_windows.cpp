// Windows has no fork: the child is this test program again, started to run only the disabled
// test below, which learns the file, the text and the point from its environment.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "code_page.h"
#include "file_access.h"
#include "hosts_file.h"
#include "killed_reset.h"
#include "temp_folder.h"

namespace torvane {

namespace {

using namespace testsupport;

constexpr UINT KilledExitCode = 137;
constexpr char PointVariable[] = "TORVANE_TEST_KILL_AT";
constexpr char HostsVariable[] = "TORVANE_TEST_KILL_HOSTS";
constexpr char TextVariable[] = "TORVANE_TEST_KILL_TEXT_FILE";
// Set for an add: the file holds the domain and the address on two lines.
constexpr char AddVariable[] = "TORVANE_TEST_KILL_ADD";
constexpr wchar_t ChildTest[] = L"KilledResetChild.DISABLED_ResetsUntilThePoint";

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Sets an environment variable (ASCII) for the child and clears it again on scope exit.
class ChildVariable {
  public:
    ChildVariable(const char* name, const std::string& value) : name_(name) {
        ::SetEnvironmentVariableA(name_, value.c_str());
    }
    ~ChildVariable() { ::SetEnvironmentVariableA(name_, nullptr); }
    ChildVariable(const ChildVariable&) = delete;
    ChildVariable& operator=(const ChildVariable&) = delete;

  private:
    const char* name_;
};

}  // namespace

namespace {

// Runs the child on the file with the text (a reset) or the mapping (an add) until the point.
void KillAt(const std::string& hosts, const std::string& text, bool add, const std::string& point) {
    TempFolder scratch;  // the text, apart from the folder under test
    const std::string textFile = scratch.File("text");
    WriteBytes(textFile, text);
    const ChildVariable pointVariable(PointVariable, point);
    const ChildVariable hostsVariable(HostsVariable, hosts);
    const ChildVariable textVariable(TextVariable, textFile);
    const ChildVariable addVariable(AddVariable, add ? "1" : "");

    wchar_t self[MAX_PATH + 1] = {};
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_brief=1 " +
                               L"--gtest_also_run_disabled_tests --gtest_filter=" + ChildTest;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &child))
        << ::GetLastError();
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    ASSERT_EQ(status, KilledExitCode) << "the change did not stop at " << point;
}

}  // namespace

void KillResetAt(const std::string& hosts, const std::u16string& text, const std::string& point) {
    KillAt(hosts, ToUtf8(text), false, point);
}

void KillAddAt(const std::string& hosts, const std::u16string& domain,
               const std::u16string& address, const std::string& point) {
    KillAt(hosts, ToUtf8(domain) + "\n" + ToUtf8(address), true, point);
}

// Only ever run by KillAt, in the child.
TEST(KilledResetChild, DISABLED_ResetsUntilThePoint) {
    const std::string point = Variable(PointVariable);
    const std::string hosts = Variable(HostsVariable);
    ASSERT_FALSE(point.empty() || hosts.empty()) << "started without a file and a point";
    const std::u16string text = FromUtf8(ReadBytes(Variable(TextVariable)));
    SetFaultPointHookForTesting([&point](std::string_view reached) {
        if (reached == point) {
            ::TerminateProcess(::GetCurrentProcess(), KilledExitCode);
        }
    });
    if (Variable(AddVariable).empty()) {
        ResetHostsFile(text, U16(hosts));
    } else {
        const std::size_t lf = text.find(u'\n');
        AddMapping(text.substr(0, lf), text.substr(lf + 1), U16(hosts));
    }
    FAIL() << "the change never reached " << point;
}

}  // namespace torvane
