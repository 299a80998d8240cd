// The history where POSIX systems put it to the test: a change killed at each step, and a
// history that another user could have made or planted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "code_page.h"
#include "hosts_file.h"
#include "hosts_history.h"
#include "killed_reset.h"
#include "mount_test.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const std::string Start = "127.0.0.1\tlocalhost\n10.0.0.1\tabc.test www.test\n";

using Change = std::function<void(const std::u16string& hosts)>;

struct KillCase {
    const char* name;
    const char* point;
    Change change;
};

class KilledChangeTest : public ::testing::TestWithParam<KillCase> {
  protected:
    // The file with one change in its history already.
    static void Prepare(const std::string& hosts) {
        WriteBytes(hosts, Start);
        AddIpv4OrIpv6Mapping(u"first.test", u"10.0.0.5", U16(hosts), AddMode::UnlessInEffect);
    }
};

// Killed at any step, the change leaves the old file or the new one, and the history agrees:
// it shows the change exactly when the file has it, and the next change follows on without a
// gap.
TEST_P(KilledChangeTest, LeavesFileAndHistoryAgreeing) {
    TempFolder made;
    const std::string done = made.File("hosts");
    Prepare(done);
    GetParam().change(U16(done));
    const std::string after = ReadBytes(done);

    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    Prepare(hosts);
    const std::string before = ReadBytes(hosts);
    KillChangeAt(GetParam().point, [&] { GetParam().change(U16(hosts)); });
    const std::string left = ReadBytes(hosts);
    ASSERT_TRUE(left == before || left == after) << left;

    HistoryView view = LookAtHistory(U16(hosts));
    ASSERT_FALSE(view.damage) << ToUtf8(HistoryDamageText(*view.damage));
    EXPECT_EQ(view.entries.size(), left == after ? 2u : 1u);
    EXPECT_FALSE(view.changedOutsideSince);

    AddIpv4OrIpv6Mapping(u"next.test", u"10.0.0.6", U16(hosts), AddMode::UnlessInEffect);
    view = LookAtHistory(U16(hosts));
    ASSERT_FALSE(view.damage);
    ASSERT_EQ(view.entries.size(), left == after ? 3u : 2u);
    for (std::size_t i = 0; i < view.entries.size(); ++i) {
        EXPECT_EQ(view.entries[i].record.number, i + 1);
        EXPECT_FALSE(view.entries[i].changedOutsideBefore) << i;
    }
    EXPECT_FALSE(view.changedOutsideSince);
    EXPECT_EQ(UndoChange(std::nullopt, U16(hosts)).code, OutcomeCode::Undone);
    EXPECT_EQ(ReadBytes(hosts), left);
}

void Append(const std::u16string& hosts) {
    AddIpv4OrIpv6Mapping(u"new.test", u"10.0.0.9", hosts, AddMode::UnlessInEffect);
}
void TakeOff(const std::u16string& hosts) {
    AddIpv4OrIpv6Mapping(u"abc.test", u"10.0.0.9", hosts, AddMode::UnlessInEffect);
}
void Remove(const std::u16string& hosts) {
    RemoveMapping(u"www.test", hosts);
}
void Reset(const std::u16string& hosts) {
    ResetHostsFile(u"# stock", hosts);
}
void Undo(const std::u16string& hosts) {
    UndoChange(std::nullopt, hosts);
}

INSTANTIATE_TEST_SUITE_P(Points, KilledChangeTest,
                         ::testing::Values(KillCase{"AddRecorded", "history-recorded", Append},
                                           KillCase{"AddAppended", "appended", Append},
                                           KillCase{"TakeOffRecorded", "history-recorded", TakeOff},
                                           KillCase{"TakeOffWritten", "temp-file-written", TakeOff},
                                           KillCase{"RemoveRecorded", "history-recorded", Remove},
                                           KillCase{"ResetKeptItsCopy", "kept-before-reset", Reset},
                                           KillCase{"ResetRecorded", "history-recorded", Reset},
                                           KillCase{"UndoRecorded", "history-recorded", Undo},
                                           KillCase{"UndoWritten", "temp-file-written", Undo}),
                         [](const auto& test) { return std::string(test.param.name); });

// Killed while the log is written anew, before its own record, the history keeps the changes
// before it.
TEST(KilledCompactionTest, KeepsEveryChange) {
    TempFolder dir;
    const std::string hosts = dir.File("hosts");
    WriteBytes(hosts, "");
    for (int i = 1; i < 200; ++i) {
        AddIpv4OrIpv6Mapping(U16("name" + std::to_string(i) + ".test"), u"10.0.0.1", U16(hosts),
                             AddMode::UnlessInEffect);
    }
    KillChangeAt("history-compacting", [&] { Append(U16(hosts)); });
    const HistoryView view = LookAtHistory(U16(hosts));
    ASSERT_FALSE(view.damage);
    ASSERT_EQ(view.entries.size(), 100u);
    EXPECT_EQ(view.entries.back().record.number, 199u);
    EXPECT_FALSE(view.changedOutsideSince);
}

// A history that someone else could have made or planted is never read as one: the change goes
// ahead and the history is set aside. Needs root, to give files away.
class PlantedHistoryTest : public MountTest {
  protected:
    std::string hosts_ = dir_.File("hosts");
    std::string history_ = hosts_ + ".torvane-history";

    void SetUp() override {
        MountTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        WriteBytes(hosts_, Start);
        Append(U16(hosts_));
    }
    // The next change goes ahead, says that the history was set aside, and starts a new one.
    void ExpectSetAside() {
        EXPECT_TRUE(LookAtHistory(U16(hosts_)).damage);
        const ChangeOutcome outcome = RemoveMapping(u"www.test", U16(hosts_));
        EXPECT_EQ(outcome.code, OutcomeCode::Removed);
        EXPECT_NE(outcome.note.find(u"set-aside"), std::u16string::npos) << ToUtf8(outcome.note);
        const HistoryView view = LookAtHistory(U16(hosts_));
        ASSERT_FALSE(view.damage);
        ASSERT_EQ(view.entries.size(), 1u);
        EXPECT_EQ(view.entries[0].record.verb, "remove");
        struct stat st {};
        ASSERT_EQ(::lstat(history_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 022, 0u);
    }
};

TEST_F(PlantedHistoryTest, AnotherUsersFolder) {
    ASSERT_EQ(::chown(history_.c_str(), 65534, 65534), 0);
    ExpectSetAside();
}

TEST_F(PlantedHistoryTest, AnotherUsersLog) {
    ASSERT_EQ(::chown((history_ + "/log").c_str(), 65534, 65534), 0);
    ExpectSetAside();
}

TEST_F(PlantedHistoryTest, AFolderOthersMayWrite) {
    fs::permissions(history_, fs::perms::all);
    ExpectSetAside();
}

TEST_F(PlantedHistoryTest, ALinkInItsPlace) {
    const std::string elsewhere = dir_.File("elsewhere");
    fs::rename(history_, elsewhere);
    fs::create_directory_symlink(elsewhere, history_);
    const std::string kept = ReadBytes(elsewhere + "/log");
    ExpectSetAside();
    EXPECT_EQ(ReadBytes(elsewhere + "/log"), kept) << "what the link led to was left alone";
}

TEST_F(PlantedHistoryTest, ALogWithASecondName) {
    const std::string other = dir_.File("other");
    WriteBytes(other, "another file\n");
    fs::remove(history_ + "/log");
    fs::create_hard_link(other, history_ + "/log");
    ExpectSetAside();
    EXPECT_EQ(ReadBytes(other), "another file\n");
}

// A file changed through a link has its history beside the file that the link leads to.
TEST(HistoryPlaceTest, LivesBesideTheFileThatTheLinksLeadTo) {
    TempFolder dir;
    fs::create_directory(dir.File("etc"));
    const std::string real = dir.File("etc/hosts");
    WriteBytes(real, Start);
    fs::create_symlink(real, dir.File("hosts"));
    Append(U16(dir.File("hosts")));
    EXPECT_TRUE(fs::is_directory(real + ".torvane-history"));
    EXPECT_FALSE(fs::exists(dir.File("hosts.torvane-history")));
    EXPECT_EQ(LookAtHistory(U16(real)).entries.size(), 1u);
}

}  // namespace
}  // namespace torvane
