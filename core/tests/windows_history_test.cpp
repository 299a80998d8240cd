// The history beside a hosts file as Windows keeps it: what is not taken for one, and a run of
// changes listed and undone through it. (Wine gives every file of the Unix user one owner and
// keeps no other that a program sets, so a history of another owner is not shown here.)
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "change_record.h"
#include "code_page.h"
#include "hosts_file.h"
#include "hosts_history.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr std::string_view Original = "127.0.0.1 localhost\r\n";

std::string HistoryOf(const std::string& hosts) {
    return hosts + ".torvane-history";
}

// The names that a set-aside in the coming seconds would take first.
void TakeTheNextSetAsideNames(const std::string& hosts) {
    using namespace std::chrono;
    for (int ahead = 0; ahead < 3; ++ahead) {
        const auto now = floor<seconds>(system_clock::now()) + seconds(ahead);
        const auto day = floor<days>(now);
        const year_month_day date{day};
        const hh_mm_ss time{now - day};
        char when[32];
        std::snprintf(when, sizeof when, "%04d%02u%02uT%02d%02d%02dZ",
                      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count()));
        fs::create_directory(HistoryOf(hosts) + ".set-aside-" + when);
    }
}

// What lies under the history's name, and what the history makes of it.
struct DamageCase {
    const char* name;
    void (*lay)(const std::string& hosts);
    HistoryFault fault;
    const char* kept;  // a file whose bytes the set-aside keeps: in the history, or "" for itself
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

void AddFirst(const std::string& hosts) {
    ASSERT_EQ(AddIpv4OrIpv6Mapping(u"first.test", u"10.0.0.1", U16(hosts)).code,
              OutcomeCode::Added);
}

const DamageCase DamageCases[] = {
    {"AFile", [](const std::string& hosts) { WriteBytes(HistoryOf(hosts), "not a history\r\n"); },
     HistoryFault::NotAFolder, ""},
    {"ALogThatIsAFolder",
     [](const std::string& hosts) {
         fs::create_directories(HistoryOf(hosts) + "\\log");
         WriteBytes(HistoryOf(hosts) + "\\log\\inside", "x");
     },
     HistoryFault::OddFile, "\\log\\inside"},
    {"ALogWithASecondName",
     [](const std::string& hosts) {
         AddFirst(hosts);
         fs::create_hard_link(HistoryOf(hosts) + "\\log", hosts + "-second-name");
     },
     HistoryFault::OddFile, "\\log"},
    // A set-aside of the same second is not written over.
    {"AFileWhereTheSetAsideNamesAreTaken",
     [](const std::string& hosts) {
         WriteBytes(HistoryOf(hosts), "not a history\r\n");
         TakeTheNextSetAsideNames(hosts);
     },
     HistoryFault::NotAFolder, ""},
};

class WindowsDamagedHistoryTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(WindowsDamagedHistoryTest, IsNotReadAndTheNextChangeSetsItAsideAndStartsAnew) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    const std::string history = HistoryOf(hosts);
    WriteBytes(hosts, Original);
    GetParam().lay(hosts);
    const std::string content = ReadBytes(hosts);
    const std::string kept = ReadBytes(history + GetParam().kept);
    std::set<std::string> before;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        before.insert(entry.path().filename().string());
    }

    const HistoryView view = LookAtHistory(U16(hosts));
    ASSERT_TRUE(view.damage);
    EXPECT_EQ(view.damage->fault, GetParam().fault);
    EXPECT_TRUE(view.entries.empty());
    EXPECT_EQ(UndoChange(std::nullopt, U16(hosts)).code, OutcomeCode::HistoryDamaged);
    EXPECT_EQ(ReadBytes(hosts), content);

    const ChangeOutcome added = AddIpv4OrIpv6Mapping(u"abc.test", u"1.2.3.4", U16(hosts));
    EXPECT_EQ(added.code, OutcomeCode::Added);
    std::vector<std::string> asides;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (!before.contains(name)) {
            asides.push_back(name);
        }
    }
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_TRUE(asides[0].starts_with("hosts.torvane-history.set-aside-")) << asides[0];
    const std::string aside = dir.File(asides[0]);
    EXPECT_EQ(ReadBytes(aside + GetParam().kept), kept);
    EXPECT_NE(added.note.find(FromSystemCodePage(aside)), std::u16string::npos)
        << ToUtf8(added.note);

    const HistoryView fresh = LookAtHistory(U16(hosts));
    EXPECT_FALSE(fresh.damage);
    ASSERT_EQ(fresh.entries.size(), 1u);
    EXPECT_EQ(fresh.entries[0].record.number, 1u);
    EXPECT_EQ(fresh.entries[0].record.operands, (std::vector<std::string>{"abc.test", "1.2.3.4"}));
}

INSTANTIATE_TEST_SUITE_P(Histories, WindowsDamagedHistoryTest, ::testing::ValuesIn(DamageCases),
                         [](const auto& param) { return std::string(param.param.name); });

std::vector<std::string> VerbsOf(const HistoryView& view) {
    std::vector<std::string> verbs;
    for (const HistoryEntry& entry : view.entries) {
        verbs.push_back(entry.record.verb);
        for (const std::string& operand : entry.record.operands) {
            verbs.back() += " " + operand;
        }
    }
    return verbs;
}

// A reset of a large file keeps what undoes it in a file of its own beside the log; undoing
// the add after it and then the reset gives back the file byte for byte, and every undo is
// listed as a change of its own.
TEST(WindowsHistoryTest, AResetAndAnAddAreListedAndUndoneBackToTheFirstByte) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    std::string original(Original);
    for (int i = 0; i < 300; ++i) {
        original +=
            "10.0.0." + std::to_string(i % 250) + "\thost" + std::to_string(i) + ".test\r\n";
    }
    WriteBytes(hosts, original);

    ResetHostsFile(u"# stock", U16(hosts));
    ASSERT_EQ(AddIpv4OrIpv6Mapping(u"abc.test", u"1.2.3.4", U16(hosts)).code, OutcomeCode::Added);
    HistoryView view = LookAtHistory(U16(hosts));
    ASSERT_FALSE(view.damage);
    EXPECT_EQ(VerbsOf(view), (std::vector<std::string>{"reset", "add abc.test 1.2.3.4"}));
    EXPECT_EQ(view.entries[0].record.undoPlace, UndoPlace::Attached);
    EXPECT_TRUE(fs::is_regular_file(HistoryOf(hosts) + "\\1.undo"));
    wchar_t user[256];
    DWORD size = 256;
    ASSERT_TRUE(::GetUserNameW(user, &size));
    EXPECT_EQ(FromUtf8(view.entries[1].record.user), std::u16string(user, user + size - 1));

    EXPECT_EQ(UndoChange(std::nullopt, U16(hosts)).code, OutcomeCode::Undone);
    EXPECT_EQ(ReadBytes(hosts), "# stock\r\n");
    EXPECT_EQ(UndoChange(1, U16(hosts)).code, OutcomeCode::Undone);
    EXPECT_EQ(ReadBytes(hosts), original);

    view = LookAtHistory(U16(hosts));
    EXPECT_EQ(VerbsOf(view),
              (std::vector<std::string>{"reset", "add abc.test 1.2.3.4", "undo 2", "undo 1"}));
    EXPECT_FALSE(view.changedOutsideSince);
    // The hosts file and the copy of the reset; no temporary file in the history.
    EXPECT_EQ(EntryCount(dir.path()), 2u);
}

// The log is written anew, over the old one, once it holds twice the changes that the history
// keeps; the oldest go, with the files that undid them, and the newest still undoes.
TEST(WindowsHistoryTest, TheLogIsWrittenAnewKeepingTheNewestChanges) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, Original);
    const std::string padding(InlineUndoLimit, '#');
    ResetHostsFile(FromUtf8(padding), U16(hosts));
    ASSERT_TRUE(fs::is_regular_file(HistoryOf(hosts) + "\\1.undo"));
    for (std::size_t i = 2; i <= 2 * HistoryKeepsChanges; ++i) {
        ASSERT_EQ(AddIpv4OrIpv6Mapping(FromUtf8("host" + std::to_string(i) + ".test"), u"10.0.0.1",
                                       U16(hosts))
                      .code,
                  OutcomeCode::Added);
    }

    const HistoryView view = LookAtHistory(U16(hosts));
    ASSERT_FALSE(view.damage);
    EXPECT_EQ(view.droppedThrough, HistoryKeepsChanges);
    ASSERT_EQ(view.entries.size(), HistoryKeepsChanges);
    EXPECT_EQ(view.entries.front().record.number, HistoryKeepsChanges + 1);
    EXPECT_EQ(ParseHistoryLog(ReadBytes(HistoryOf(hosts) + "\\log")).records.size(),
              HistoryKeepsChanges);
    EXPECT_FALSE(fs::exists(HistoryOf(hosts) + "\\1.undo"));
    EXPECT_EQ(EntryCount(dir.path()), 2u);
    const std::string before = ReadBytes(hosts);
    EXPECT_EQ(UndoChange(std::nullopt, U16(hosts)).code, OutcomeCode::Undone);
    EXPECT_EQ(before.substr(0, before.rfind("10.0.0.1\thost200.test")), ReadBytes(hosts));
}

}  // namespace
}  // namespace torvane
