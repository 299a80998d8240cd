// The stock text of a Linux reset, with a host name of the test's own (a UTS namespace) and a
// hosts file of its own mounted over /etc/hosts, where the fully qualified name is looked up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "code_page.h"
#include "hosts_constants.h"
#include "line_break.h"
#include "mount_test.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using namespace testsupport;

// The comment block of the Windows stock file and the empty line after it, with LF.
std::string CommentBlock() {
    std::string block = ToUtf8(DefaultHostsText);
    block.erase(block.find("127.0.0.1"));
    for (std::size_t cr; (cr = block.find('\r')) != std::string::npos;) {
        block.erase(cr, 1);
    }
    return block;
}

std::string Expected(std::string_view ownLine) {
    return CommentBlock() + "127.0.0.1       localhost\n" + std::string(ownLine) +
           "::1             localhost ip6-localhost ip6-loopback\n"
           "ff02::1         ip6-allnodes\n"
           "ff02::2         ip6-allrouters\n";
}

class LinuxStockHostsTextTest : public MountTest {
  protected:
    void UseHostName(std::string_view name, std::string_view hostsText) {
        ASSERT_EQ(MountSandbox::SetHostName(name), "");
        const std::string hosts = dir_.File("hosts");
        WriteBytes(hosts, hostsText);
        mounts_.Bind(hosts, "/etc/hosts");
    }
};

TEST(LinuxLineBreakTest, IsLf) {
    EXPECT_EQ(LineBreak, u"\n");
}

TEST_F(LinuxStockHostsTextTest, KeepsTheFullyQualifiedNameThatTheHostsFileGave) {
    UseHostName("box", "127.0.0.1\tlocalhost\n127.0.1.1\tbox.example.test\tbox\n");
    EXPECT_EQ(ToUtf8(StockHostsText()), Expected("127.0.1.1       box.example.test box\n"));
}

TEST_F(LinuxStockHostsTextTest, NamesAShortHostOnItsOwn) {
    UseHostName("box", "10.1.2.3\tmapped.test\n");
    EXPECT_EQ(ToUtf8(StockHostsText()), Expected("127.0.1.1       box\n"));
}

TEST_F(LinuxStockHostsTextTest, LeavesOutAHostNameThatCannotBeWritten) {
    for (const std::string_view name :
         {"", "localhost", "two words", "evil\n10.0.0.1 bank.test", "x#", "caf\xC3\xA9"}) {
        UseHostName(name, "");
        EXPECT_EQ(ToUtf8(StockHostsText()), Expected("")) << name;
    }
}

// A pipe put over the hosts file must not make the window wait when it starts.
TEST_F(LinuxStockHostsTextTest, DoesNotWaitOnAPipeAtTheHostsPath) {
    UseHostName("box", "");
    const std::string pipe = dir_.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    mounts_.Bind(pipe, "/etc/hosts");
    EXPECT_EQ(ToUtf8(StockHostsText()), Expected("127.0.1.1       box\n"));
}

}  // namespace
}  // namespace torvane
