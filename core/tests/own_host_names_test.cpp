#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "own_host_names.h"

namespace torvane {
namespace {

using Names = std::vector<std::string>;

// Debian's installer writes the machine's line like this; the commented and the alias lines
// around it must not be taken for it.
constexpr std::string_view DebianHosts =
    "127.0.0.1\tlocalhost\n"
    "# 127.0.1.1\tbox.commented.test\tbox\n"
    "10.0.0.5\tnas.lan box\n"
    "127.0.1.1\tbox.example.org\tbox\n"
    "::1     localhost ip6-localhost ip6-loopback\n";

struct NamesCase {
    std::string hostName;
    std::string hostsText;
    Names names;
};

void PrintTo(const NamesCase& c, std::ostream* out) {
    *out << '"' << c.hostName << "\" with \"" << c.hostsText << '"';
}

class OwnHostNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(OwnHostNamesTest, GivesTheNamesThatCanBeWrittenSafely) {
    const auto& [hostName, hostsText, names] = GetParam();
    EXPECT_EQ(OwnHostNames(hostName, hostsText), names);
}

const std::string Label63(63, 'a');
const std::string Name253 = Label63 + "." + Label63 + "." + Label63 + "." + std::string(61, 'b');

INSTANTIATE_TEST_SUITE_P(
    FullName, OwnHostNamesTest,
    ::testing::Values(
        NamesCase{"box", "", {"box"}},
        NamesCase{"box", std::string(DebianHosts), {"box.example.org", "box"}},
        NamesCase{"BOX", "127.0.1.1 Box.Example.Org box\r\n", {"Box.Example.Org", "BOX"}},
        // The host name holds its domain: nothing is looked up.
        NamesCase{"box.example.org", "127.0.1.1 box.other.test box", {"box.example.org", "box"}},
        // A line that does not name the host, or whose first name is not the host's own.
        NamesCase{"box", "127.0.1.1 boxer.example.org boxer\n", {"box"}},
        NamesCase{"box", "127.0.1.1 boxer.example.org box\n", {"box"}},
        NamesCase{"box", "127.0.1.1 box.example.org\n", {"box"}},
        NamesCase{"box", "127.0.1.1 box. box\n", {"box"}},
        NamesCase{"box", "127.0.1.1 box.exa#mple.org box\n", {"box"}},
        NamesCase{"box", "127.0.1.1 box.ex\xC3\xA4mple.org box\n", {"box"}},
        NamesCase{"box", "127.0.1.1 box.example.123 box\n", {"box"}},
        NamesCase{"box", "box.example.org box\n", {"box"}},
        NamesCase{"box", "127.0.1.1 box." + Name253 + " box\n", {"box"}}));

INSTANTIATE_TEST_SUITE_P(
    OddHostNames, OwnHostNamesTest,
    ::testing::Values(
        NamesCase{"", std::string(DebianHosts), {}},
        NamesCase{"localhost", "127.0.1.1 localhost.example.org localhost\n", {}},
        NamesCase{"LocalHost.localdomain", "", {}}, NamesCase{"ip6-loopback", "", {}},
        NamesCase{"two words", "127.0.1.1 two words\n", {}}, NamesCase{"tab\tbed", "", {}},
        NamesCase{"line\nbreak", "", {}}, NamesCase{"cr\r", "", {}}, NamesCase{"hash#tag", "", {}},
        NamesCase{std::string("nul\0byte", 8), "", {}}, NamesCase{"caf\xC3\xA9", "", {}},
        NamesCase{"-dash", "", {}}, NamesCase{"dash-", "", {}}, NamesCase{"dot.", "", {}},
        NamesCase{".dot", "", {}}, NamesCase{"a..b", "", {}}, NamesCase{"1234", "", {}},
        NamesCase{"10.0.0.1", "", {}}, NamesCase{std::string(64, 'a'), "", {}},
        NamesCase{Name253 + "x", "", {}}, NamesCase{"123.example.org", "", {"123.example.org"}},
        NamesCase{Label63, "", {Label63}}, NamesCase{Name253, "", {Name253, Label63}},
        NamesCase{"web_01-a", "", {"web_01-a"}}, NamesCase{"a", "", {"a"}},
        NamesCase{"4u", "", {"4u"}}));

}  // namespace
}  // namespace torvane
