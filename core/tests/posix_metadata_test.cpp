// What a reset, and an add that changes an earlier line, keep of the file on POSIX systems: its
// mode, its owner, and a symbolic link that leads to it; an add that changes no line keeps the
// file itself; a file of two names is rewritten in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "hosts_constants.h"
#include "hosts_file.h"
#include "hosts_sets.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

TEST(PosixMetadataTest, ResetKeepsModeOwnerAndReplacesTheTargetOfASymlink) {
    TempFolder dir;
    const std::string file = dir.File("hosts");
    const std::string target = dir.File("real-hosts");
    WriteBytes(target, "old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;  // only root can give the file away
    const uid_t owner = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);

    ResetHostsFile(u"new", U16(file));

    EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the link was replaced by a file";
    EXPECT_EQ(ReadBytes(target), "new\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
}

TEST(PosixMetadataTest, AddKeepsTheFileUnlessALineChanges) {
    TempFolder dir;
    const std::string file = dir.File("hosts");
    const std::string before =
        "127.0.0.1 localhost\n10.0.0.1 dev.example.test\n2001:db8::1 v6.example.test\n";
    WriteBytes(file, before);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 65534 : ::geteuid();
    ASSERT_EQ(::chown(file.c_str(), owner, static_cast<gid_t>(-1)), 0);
    struct stat first {};
    ASSERT_EQ(::stat(file.c_str(), &first), 0);

    // Nothing names it elsewhere, only at this address, or only for the other family: the same
    // file, only appended to.
    ASSERT_EQ(AddMapping(u"www.example.test", u"10.0.0.1", U16(file)), MappingAddedMessage());
    ASSERT_EQ(AddMapping(u"dev.example.test", u"10.0.0.1", U16(file)), MappingAddedMessage());
    ASSERT_EQ(AddIpv4OrIpv6Mapping(u"v6.example.test", u"2001:DB8::1", U16(file)).message,
              MappingAddedMessage());
    ASSERT_EQ(AddMapping(u"v6.example.test", u"10.0.0.1", U16(file)), MappingAddedMessage());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, first.st_ino);
    EXPECT_EQ(ReadBytes(file).substr(0, before.size()), before);

    // A new address for it: one replacement, with the file's mode and owner.
    ASSERT_EQ(AddMapping(u"dev.example.test", u"10.0.0.2", U16(file)), MappingAddedMessage());
    EXPECT_EQ(ReadBytes(file),
              "127.0.0.1 localhost\n2001:db8::1 v6.example.test\n10.0.0.1\twww.example.test\n"
              "2001:db8::1\tv6.example.test\n10.0.0.1\tv6.example.test\n"
              "10.0.0.2\tdev.example.test\n");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(EntryCount(dir.path()), 1u) << "a temporary file was left behind";
}

// A set switched in a file that has a second name: the file is rewritten in place from the
// pieces of its new content, to the last byte of the new content, whether it shrinks or grows.
TEST(PosixMetadataTest, ASetSwitchedInAFileOfTwoNamesIsRewrittenInPlace) {
    TempFolder dir;
    const std::string file = dir.File("hosts");
    std::string before;
    for (int i = 0; i < 2000; ++i) {
        before += "10.1.0.1\tfill-" + std::to_string(i) + ".test\n";
        if (i % 500 == 0) {
            before += "10.0.0.1 www.test api.test\n10.0.0.2 www.test\n";
        }
    }
    before += "#[torvane-set s off]\n#[off]10.0.0.5 www.test\n#[torvane-set-end s]\n";
    WriteBytes(file, before);
    ASSERT_EQ(::link(file.c_str(), dir.File("second-name").c_str()), 0);
    struct stat first {};
    ASSERT_EQ(::stat(file.c_str(), &first), 0);
    const SetChange on = PlanSetSwitch(before, "s", SetSwitch::On);
    ASSERT_GT(on.content.size(), before.size());

    ASSERT_EQ(ChangeSets({SetVerb::On, "s", {}, {}, {}}, U16(file)).code, OutcomeCode::SwitchedOn);
    EXPECT_EQ(ReadBytes(dir.File("second-name")), on.content);
    ASSERT_EQ(ChangeSets({SetVerb::Off, "s", {}, {}, {}}, U16(file)).code,
              OutcomeCode::SwitchedOff);
    EXPECT_EQ(ReadBytes(dir.File("second-name")), before);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, first.st_ino);
}

}  // namespace
}  // namespace torvane
