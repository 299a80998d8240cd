// The history through the changes of hosts_file.h: what each change records, what an undo
// puts back and refuses, what the history keeps, and a damaged history set aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "code_page.h"
#include "content_hash.h"
#include "file_access.h"
#include "hosts_file.h"
#include "hosts_history.h"
#include "temp_folder.h"
#include "text_file_write.h"

namespace torvane {
namespace {

using namespace testsupport;

class HostsHistoryTest : public ::testing::Test {
  public:
    std::u16string Path() const { return U16(file_); }
    ChangeOutcome Add(std::u16string_view domain, std::u16string_view address) {
        return AddIpv4OrIpv6Mapping(domain, address, Path(), AddMode::UnlessInEffect);
    }
    ChangeOutcome Undo(std::optional<std::uint64_t> number = std::nullopt) {
        return UndoChange(number, Path());
    }
    HistoryView View() const { return LookAtHistory(Path()); }
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const HistoryEntry& entry : View().entries) {
            std::string command = entry.record.verb;
            for (const std::string& operand : entry.record.operands) {
                command += " " + operand;
            }
            commands.push_back(command);
        }
        return commands;
    }
    std::string History() const { return file_ + ".torvane-history"; }

    TempFolder dir_;
    std::string file_ = dir_.File("hosts");
};

const std::string Start = "127.0.0.1\tlocalhost\r\n10.0.0.1\tabc.test www.test\r\n# end";

// Each change is recorded with who asked, what it was, the file's hash before and after and
// the lines it added and removed; one after the other they chain without a gap.
TEST_F(HostsHistoryTest, EveryChangeIsRecordedAsItWasMade) {
    WriteBytes(file_, Start);
    std::vector<std::string> contents = {Start};
    const std::vector<std::function<void()>> changes = {
        [&] { Add(u"new.test", u"10.0.0.9"); },       // an append
        [&] { Add(u"www.test", u"10.0.0.2"); },       // a line gives the name up
        [&] { RemoveMapping(u"abc.test", Path()); },  // a line goes
        [&] { ResetHostsFile(u"# stock", Path()); },
        [&] { RestoreHostsFile(Path()); },
        [&] { AddMapping(u"win.test", u"10.0.0.3", Path()); },  // the window's add
        [&] { Undo(); },
    };
    for (const auto& change : changes) {
        change();
        contents.push_back(ReadBytes(file_));
    }
    const HistoryView view = View();
    ASSERT_FALSE(view.damage);
    ASSERT_EQ(view.entries.size(), changes.size());
    EXPECT_EQ(Commands(), (std::vector<std::string>{
                              "add new.test 10.0.0.9", "add www.test 10.0.0.2", "remove abc.test",
                              "reset", "restore", "add win.test 10.0.0.3", "undo 6"}));
    const std::uint64_t lines[][2] = {{2, 1}, {2, 1}, {0, 1}, {1, 4}, {4, 1}, {1, 0}, {0, 1}};
    for (std::size_t i = 0; i < view.entries.size(); ++i) {
        const ChangeRecord& record = view.entries[i].record;
        EXPECT_EQ(record.number, i + 1);
        EXPECT_EQ(record.beforeHash, HashOf(contents[i])) << i;
        EXPECT_EQ(record.beforeSize, contents[i].size()) << i;
        EXPECT_EQ(record.afterHash, HashOf(contents[i + 1])) << i;
        EXPECT_EQ(record.linesAdded, lines[i][0]) << i;
        EXPECT_EQ(record.linesRemoved, lines[i][1]) << i;
        EXPECT_FALSE(record.user.empty());
        EXPECT_EQ(record.time.size(), 20u) << record.time;
        EXPECT_FALSE(view.entries[i].changedOutsideBefore) << i;
    }
    EXPECT_FALSE(view.changedOutsideSince);
    EXPECT_EQ(contents.back(), contents[contents.size() - 3]);
}

// What a change keeps grows with the change: an add to a large file keeps a few hundred bytes.
TEST_F(HostsHistoryTest, AnAddKeepsLittle) {
    std::string large;
    for (int i = 0; large.size() < (4u << 20); ++i) {
        large += "10.1." + std::to_string(i % 250) + ".1\thost" + std::to_string(i) + ".test\n";
    }
    WriteBytes(file_, large);
    Add(u"new.test", u"10.0.0.9");
    EXPECT_LT(std::filesystem::file_size(History() + "/log"), 400u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(History()), {}), 1);
}

struct UndoCase {
    const char* name;
    std::string start;
    std::function<void(HostsHistoryTest&)> change;
};

class UndoNewestTest : public HostsHistoryTest, public ::testing::WithParamInterface<UndoCase> {};

// The undo of each kind of change gives the bytes back exactly, and is a change of its own.
TEST_P(UndoNewestTest, PutsTheBytesBack) {
    WriteBytes(file_, GetParam().start);
    GetParam().change(*this);
    ASSERT_NE(ReadBytes(file_), GetParam().start);
    const ChangeOutcome undone = Undo();
    EXPECT_EQ(undone.code, OutcomeCode::Undone) << ToUtf8(undone.message);
    EXPECT_EQ(ReadBytes(file_), GetParam().start);
    EXPECT_EQ(View().entries.back().record.verb, "undo");
    EXPECT_EQ(Undo().code, OutcomeCode::Undone);  // the undo undone
    EXPECT_NE(ReadBytes(file_), GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UndoNewestTest,
    ::testing::Values(
        UndoCase{"Append", Start,
                 [](HostsHistoryTest& test) { test.Add(u"new.test", u"10.0.0.9"); }},
        UndoCase{"AppendAfterALastLineWithoutBreak", "10.0.0.1 a.test",
                 [](HostsHistoryTest& test) { test.Add(u"new.test", u"10.0.0.9"); }},
        UndoCase{"AppendToAnEmptyFile", "",
                 [](HostsHistoryTest& test) { test.Add(u"new.test", u"::1"); }},
        UndoCase{"NameTakenOffLines", "10.0.0.1 abc.test\n::1 x.test abc.test\n10.0.0.2 abc.test",
                 [](HostsHistoryTest& test) { test.Add(u"abc.test", u"10.0.0.9"); }},
        UndoCase{"Remove", Start,
                 [](HostsHistoryTest& test) { RemoveMapping(u"www.test", test.Path()); }},
        UndoCase{"Reset", Start,
                 [](HostsHistoryTest& test) { ResetHostsFile(u"# stock\r\n", test.Path()); }}),
    [](const auto& test) { return std::string(test.param.name); });

// Change N alone is undone where later changes left its lines alone; they stay.
TEST_F(HostsHistoryTest, AnOlderChangeIsUndoneAloneKeepingTheLaterOnes) {
    WriteBytes(file_, Start);
    Add(u"one.test", u"10.0.0.1");
    Add(u"two.test", u"10.0.0.2");
    RemoveMapping(u"abc.test", Path());
    EXPECT_EQ(Undo(1).code, OutcomeCode::Undone);
    const std::string eol = TextFileLine(u"");  // this system's line break
    EXPECT_EQ(ReadBytes(file_), "127.0.0.1\tlocalhost\r\n10.0.0.1\twww.test\r\n# end" + eol +
                                    "10.0.0.2\ttwo.test" + eol);
    EXPECT_EQ(Undo(3).code, OutcomeCode::Undone);
    EXPECT_EQ(ReadBytes(file_), Start + eol + "10.0.0.2\ttwo.test" + eol);
}

// Where a later change touched the lines, or anything but Torvane changed the file since, the
// undo refuses, says why and where, and writes nothing.
TEST_F(HostsHistoryTest, RefusesWhereItsLinesAreNotAsItLeftThem) {
    WriteBytes(file_, Start);
    Add(u"one.test", u"10.0.0.1");
    Add(u"one.test", u"10.0.0.2");  // takes the name off change 1's line, which goes
    std::string before = ReadBytes(file_);
    ChangeOutcome refused = Undo(1);
    EXPECT_EQ(refused.code, OutcomeCode::UndoRefused);
    EXPECT_NE(refused.message.find(u"2"), std::u16string::npos) << ToUtf8(refused.message);
    EXPECT_NE(refused.message.find(u"4"), std::u16string::npos) << "names the line";
    EXPECT_EQ(ReadBytes(file_), before);

    WriteBytes(file_, before + "# an editor's line\n");
    before = ReadBytes(file_);
    const HistoryView view = View();
    EXPECT_TRUE(view.changedOutsideSince);
    EXPECT_EQ(Undo().code, OutcomeCode::UndoRefused);
    EXPECT_EQ(Undo(2).code, OutcomeCode::UndoRefused);
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_EQ(View().entries.size(), 2u);

    // The next change knows the file as it is: it can be undone, the earlier ones not.
    Add(u"three.test", u"10.0.0.3");
    const HistoryView after = View();
    EXPECT_TRUE(after.entries.back().changedOutsideBefore);
    EXPECT_FALSE(after.changedOutsideSince);
    EXPECT_EQ(Undo(2).code, OutcomeCode::UndoRefused);
    EXPECT_EQ(Undo().code, OutcomeCode::Undone);
    EXPECT_EQ(ReadBytes(file_), before);
}

// A change that fails after its record was made takes the record back: the history never
// shows a change that the file lacks.
TEST_F(HostsHistoryTest, AChangeThatFailsLeavesNoRecord) {
    WriteBytes(file_, Start);
    Add(u"one.test", u"10.0.0.1");
    const std::string before = ReadBytes(file_);
    SetFaultPointHookForTesting([](std::string_view point) {
        if (point == "history-recorded") {
            throw std::runtime_error("the write fails here");
        }
    });
    EXPECT_THROW(Add(u"two.test", u"10.0.0.2"), std::runtime_error);
    EXPECT_THROW(RemoveMapping(u"abc.test", Path()), std::runtime_error);
    EXPECT_THROW(ResetHostsFile(u"# stock", Path()), std::runtime_error);
    SetFaultPointHookForTesting({});
    EXPECT_EQ(ReadBytes(file_), before);
    const HistoryView view = View();
    EXPECT_EQ(Commands(), std::vector<std::string>{"add one.test 10.0.0.1"});
    EXPECT_FALSE(view.changedOutsideSince);
    Add(u"two.test", u"10.0.0.2");
    EXPECT_EQ(View().entries.back().record.number, 2u);
}

// A copy that an earlier version kept, with no history beside it, is still put back.
TEST_F(HostsHistoryTest, RestoreTakesACopyThatAnEarlierVersionKept) {
    WriteBytes(file_, "# stock\n");
    WriteBytes(file_ + ".torvane-before-reset", Start);
    RestoreHostsFile(Path());
    EXPECT_EQ(ReadBytes(file_), Start);
    EXPECT_EQ(Commands(), std::vector<std::string>{"restore"});
    EXPECT_EQ(Undo().code, OutcomeCode::Undone);
    EXPECT_EQ(ReadBytes(file_), "# stock\n");
}

// A remove undone puts its lines back; undoing the remove once more would write them twice, so
// it refuses, naming the place.
TEST_F(HostsHistoryTest, ARemoveUndoneIsNotUndoneTwice) {
    WriteBytes(file_, Start + "\n10.0.0.7 last.test\n");
    RemoveMapping(u"last.test", Path());
    EXPECT_EQ(Undo().code, OutcomeCode::Undone);
    const std::string once = ReadBytes(file_);
    EXPECT_EQ(once, Start + "\n10.0.0.7 last.test\n");
    const ChangeOutcome twice = Undo(1);
    EXPECT_EQ(twice.code, OutcomeCode::UndoRefused) << ToUtf8(twice.message);
    EXPECT_NE(twice.message.find(u"2"), std::u16string::npos) << "names the change after it";
    EXPECT_EQ(ReadBytes(file_), once);
}

TEST_F(HostsHistoryTest, SaysWhenThereIsNoSuchChange) {
    WriteBytes(file_, Start);
    EXPECT_EQ(Undo().code, OutcomeCode::NoSuchChange);
    Add(u"one.test", u"10.0.0.1");
    EXPECT_EQ(Undo(2).code, OutcomeCode::NoSuchChange);
    EXPECT_EQ(PreviewUndo(2, Path()).code, OutcomeCode::NoSuchChange);
    const ChangePreview preview = PreviewUndo(std::nullopt, Path());
    EXPECT_EQ(preview.code, OutcomeCode::Undone);
    EXPECT_EQ(preview.before, ReadBytes(file_));
    EXPECT_EQ(preview.after, Start);
    EXPECT_NE(ReadBytes(file_), Start) << "a dry run writes nothing";
}

// The last 100 changes are kept; the oldest go first, and the log is written anew now and then
// so that it does not grow.
TEST_F(HostsHistoryTest, KeepsTheLastHundredChanges) {
    WriteBytes(file_, "");
    for (int i = 1; i <= 205; ++i) {
        Add(U16("name" + std::to_string(i) + ".test"), u"10.0.0.1");
    }
    const HistoryView view = View();
    ASSERT_EQ(view.entries.size(), 100u);
    EXPECT_EQ(view.entries.front().record.number, 106u);
    EXPECT_EQ(view.droppedThrough, 105u);
    EXPECT_LT(std::filesystem::file_size(History() + "/log"), 200u * 130u);
    EXPECT_EQ(Undo(105).code, OutcomeCode::NoSuchChange);
    EXPECT_EQ(Undo(106).code, OutcomeCode::Undone);
    EXPECT_EQ(View().entries.back().record.number, 206u);
}

// A change that keeps its undo beside the log takes it along when it is pushed out; what such a
// change left behind goes when the log is written anew.
TEST_F(HostsHistoryTest, KeepsTheUndoOfTheLastHundredChangesOnly) {
    const std::u16string text(5000, u'x');
    const auto undoFiles = [&] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(History())) {
            count += entry.path().extension() == ".undo" ? 1u : 0u;
        }
        return count;
    };
    for (int i = 1; i <= 120; ++i) {
        WriteBytes(file_, std::string(5000, static_cast<char>('a' + i % 2)));
        ResetHostsFile(text, Path());
    }
    ASSERT_EQ(View().entries.front().record.undoPlace, UndoPlace::Attached);
    EXPECT_EQ(undoFiles(), 100u);
    EXPECT_FALSE(std::filesystem::exists(History() + "/10.undo"));
    WriteBytes(History() + "/10.undo", "left by a change that could not take it along");
    for (int i = 121; i <= 205; ++i) {
        WriteBytes(file_, std::string(5000, static_cast<char>('a' + i % 2)));
        ResetHostsFile(text, Path());
    }
    EXPECT_EQ(undoFiles(), 100u);
    EXPECT_FALSE(std::filesystem::exists(History() + "/10.undo"));
    EXPECT_TRUE(std::filesystem::exists(History() + "/106.undo"));
}

// Whole texts count: a reset keeps the text it replaced, and when the history would hold more
// than 64 MiB the oldest such text goes with its change.
TEST_F(HostsHistoryTest, KeepsAtMost64MiB) {
    const std::string big(24u << 20, 'x');
    for (int i = 0; i < 3; ++i) {
        WriteBytes(file_, big + std::to_string(i) + "\n");
        ResetHostsFile(u"# stock", Path());
    }
    const HistoryView view = View();
    ASSERT_EQ(view.entries.size(), 2u);
    EXPECT_EQ(view.droppedThrough, 1u);
    EXPECT_LE(view.keptBytes, HistoryKeepsBytes);
    EXPECT_FALSE(std::filesystem::exists(History() + "/1.undo"));
    EXPECT_TRUE(std::filesystem::exists(History() + "/3.undo"));
}

struct DamageCase {
    const char* name;
    std::function<void(const std::string& history)> plant;
};

class DamagedHistoryTest : public HostsHistoryTest,
                           public ::testing::WithParamInterface<DamageCase> {};

// A damaged history never stops a change: it is set aside under a name of its own, a new one
// is begun, and the message says so.
TEST_P(DamagedHistoryTest, IsSetAsideAndANewOneBegun) {
    WriteBytes(file_, Start);
    Add(u"one.test", u"10.0.0.1");
    Add(u"two.test", u"10.0.0.2");
    GetParam().plant(History());
    ASSERT_TRUE(View().damage);
    EXPECT_EQ(Undo().code, OutcomeCode::HistoryDamaged);

    const ChangeOutcome added = Add(u"three.test", u"10.0.0.3");
    EXPECT_EQ(added.code, OutcomeCode::Added);
    EXPECT_NE(added.note.find(U16(".torvane-history.set-aside-")), std::u16string::npos)
        << ToUtf8(added.note);
    EXPECT_EQ(Commands(), std::vector<std::string>{"add three.test 10.0.0.3"});
    int asides = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        asides += entry.path().filename().string().starts_with("hosts.torvane-history.set-aside-");
    }
    EXPECT_EQ(asides, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, DamagedHistoryTest,
    ::testing::Values(
        DamageCase{"NotAHistory",
                   [](const std::string& h) { WriteBytes(h + "/log", "these are my notes\n"); }},
        DamageCase{"CutInTheMiddle",  // a crash cuts only the frame being appended
                   [](const std::string& h) {
                       std::filesystem::resize_file(h + "/log",
                                                    std::filesystem::file_size(h + "/log") - 200);
                   }},
        DamageCase{"Emptied",
                   [](const std::string& h) { std::filesystem::resize_file(h + "/log", 0); }},
        DamageCase{"ItsLogTakenAway",
                   [](const std::string& h) { std::filesystem::remove(h + "/log"); }},
        DamageCase{"AFileInItsPlace",
                   [](const std::string& h) {
                       std::filesystem::remove_all(h);
                       WriteBytes(h, "not a folder");
                   }}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace torvane
