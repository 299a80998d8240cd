// Sets as the system's resolver meets them: after each switch, glibc's answers for the names
// that a set maps, per family, from a file of the test's own mounted over /etc/hosts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "code_page.h"
#include "hosts_file.h"
#include "hosts_path.h"
#include "outcome_messages.h"
#include "resolver_test.h"
#include "temp_folder.h"

namespace torvane {
namespace {

// A file as a user keeps it: CR LF, a comment and a blank line outside and inside a set, two
// sets that are off, and after them a last line without a break that maps a name again.
const std::string Hosts =
    "# hosts\r\n127.0.0.1\tlocalhost\r\n\r\n"
    "10.0.0.1\twww.test api.test  # web\r\n"
    "2001:db8::9\twww.test\r\n"
    "#[torvane-set staging off]\r\n"
    "#[off]# staging servers\r\n"
    "#[off]10.0.0.5 www.test\r\n"
    "#[off]\r\n"
    "#[off]2001:db8::5 api.test\r\n"
    "#[torvane-set-end staging]\r\n"
    "#[torvane-set dev off]\r\n"
    "#[off]10.0.0.7\twww.test api.test\r\n"
    "#[torvane-set-end dev]\r\n"
    "fe80::7 api.test";

// What getaddrinfo answers for each name the sets map, a line for each family: every address
// in its order, or "none".
std::string Seen(std::initializer_list<const char*> names = {"www.test", "api.test"}) {
    std::string seen;
    for (const char* name : names) {
        for (const auto& [family, label] : {std::pair{AF_INET, " v4"}, {AF_INET6, " v6"}}) {
            seen += name;
            seen += label;
            for (const std::string& answer : Answers(name, family)) {
                seen += answer.starts_with("(not found") ? " none" : " " + answer;
            }
            seen += "\n";
        }
    }
    return seen;
}

// The lines outside the sets.
const std::string Before =
    "www.test v4 10.0.0.1\nwww.test v6 2001:db8::9\n"
    "api.test v4 10.0.0.1\napi.test v6 fe80::7\n";
// staging maps www.test for IPv4 only, so the IPv6 line outside keeps answering for it, and
// api.test for IPv6 only.
const std::string StagingOn =
    "www.test v4 10.0.0.5\nwww.test v6 2001:db8::9\n"
    "api.test v4 10.0.0.1\napi.test v6 2001:db8::5\n";
// dev maps both names for IPv4 only.
const std::string DevOn =
    "www.test v4 10.0.0.7\nwww.test v6 2001:db8::9\n"
    "api.test v4 10.0.0.7\napi.test v6 fe80::7\n";

class SetsResolverTest : public ResolverTest {
  protected:
    void SetUp() override {
        ResolverTest::SetUp();
        if (IsSkipped() || HasFailure()) {
            return;
        }
        const std::string hosts = dir_.File("hosts");
        testsupport::WriteBytes(hosts, Hosts);
        mounts_.Bind(hosts, "/etc/hosts");
    }

    // The set verb on /etc/hosts, as the command line makes it, with the code it must give.
    static void Run(SetVerb verb, const char* set, OutcomeCode code,
                    std::u16string_view domain = {}) {
        SetCommand command;
        command.verb = verb;
        command.set = set;
        command.domain = domain;
        const ChangeOutcome outcome = ChangeSets(command, HostsFilePath);
        ASSERT_EQ(outcome.code, code) << ToUtf8(outcome.message);
    }
    static std::string File() { return testsupport::ReadBytes("/etc/hosts"); }
};

TEST_F(SetsResolverTest, ASetThatIsOnAnswersForItsFamiliesAndOffBringsBackWhatAnsweredBefore) {
    ASSERT_EQ(Seen(), Before);

    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::On, "staging", OutcomeCode::SwitchedOn));
    EXPECT_EQ(Seen(), StagingOn);
    // A program of its own asks as curl would.
    EXPECT_EQ(Getent("ahostsv4", "www.test"), "10.0.0.5");
    EXPECT_EQ(Getent("ahostsv6", "www.test"), "2001:db8::9");
    EXPECT_EQ(Getent("ahostsv6", "api.test"), "2001:db8::5");
    const std::string on = File();
    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::On, "staging", OutcomeCode::InEffect));
    EXPECT_EQ(File(), on);

    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Off, "staging", OutcomeCode::SwitchedOff));
    EXPECT_EQ(Seen(), Before);
    EXPECT_EQ(File(), Hosts);
}

// Both sets on, in either order: the one switched on last answers where both map a name for
// a family, and switching it off gives the name back to the other.
TEST_F(SetsResolverTest, TheSetSwitchedOnLastAnswersAndOffGivesTheOthersAnswerBack) {
    struct Order {
        const char* first;
        const char* last;
        const std::string& firstOn;
        std::string bothOn;
    };
    const Order orders[] = {
        {"staging", "dev", StagingOn,
         // staging keeps api.test for IPv6, which dev does not map.
         "www.test v4 10.0.0.7\nwww.test v6 2001:db8::9\n"
         "api.test v4 10.0.0.7\napi.test v6 2001:db8::5\n"},
        {"dev", "staging", DevOn,
         // dev keeps api.test for IPv4, which staging does not map.
         "www.test v4 10.0.0.5\nwww.test v6 2001:db8::9\n"
         "api.test v4 10.0.0.7\napi.test v6 2001:db8::5\n"},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(std::string(order.first) + " on, then " + order.last);
        ASSERT_NO_FATAL_FAILURE(Run(SetVerb::On, order.first, OutcomeCode::SwitchedOn));
        ASSERT_EQ(Seen(), order.firstOn);
        const std::string firstOn = File();

        ASSERT_NO_FATAL_FAILURE(Run(SetVerb::On, order.last, OutcomeCode::SwitchedOn));
        EXPECT_EQ(Seen(), order.bothOn);

        ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Off, order.last, OutcomeCode::SwitchedOff));
        EXPECT_EQ(Seen(), order.firstOn);
        EXPECT_EQ(File(), firstOn);
        ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Off, order.first, OutcomeCode::SwitchedOff));
        EXPECT_EQ(Seen(), Before);
        EXPECT_EQ(File(), Hosts);
    }
}

TEST_F(SetsResolverTest, UseSwitchesTheOtherSetOffAndUsingTheFirstAgainGivesItsAnswersBack) {
    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::On, "staging", OutcomeCode::SwitchedOn));
    const std::string stagingOn = File();

    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Use, "dev", OutcomeCode::SwitchedOn));
    EXPECT_EQ(Seen(), DevOn);
    EXPECT_EQ(Getent("ahostsv6", "api.test"), "fe80::7");

    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Use, "staging", OutcomeCode::SwitchedOn));
    EXPECT_EQ(Seen(), StagingOn);
    EXPECT_EQ(File(), stagingOn);
    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Use, "staging", OutcomeCode::InEffect));

    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Off, "staging", OutcomeCode::SwitchedOff));
    EXPECT_EQ(Seen(), Before);
    EXPECT_EQ(File(), Hosts);
}

// A name turned off answers nothing from the file, neither from the lines outside the sets nor
// from a set that is on; enable gives back what answered, byte for byte.
TEST_F(SetsResolverTest, DisableLeavesTheNameUnansweredAndEnableBringsItBack) {
    const std::string none = "www.test v4 none\nwww.test v6 none\n";
    for (const bool stagingOn : {false, true}) {
        SCOPED_TRACE(stagingOn ? "staging on" : "every set off");
        if (stagingOn) {
            ASSERT_NO_FATAL_FAILURE(Run(SetVerb::On, "staging", OutcomeCode::SwitchedOn));
        }
        const std::string seen = Seen();
        const std::string file = File();

        ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Disable, "", OutcomeCode::Disabled, u"www.test"));
        EXPECT_EQ(Seen({"www.test"}), none);
        EXPECT_EQ(Getent("-s files ahosts", "www.test"), "(not found: getent status 512)");
        EXPECT_EQ(Seen({"api.test"}), seen.substr(seen.find("api.test")));
        ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Disable, "", OutcomeCode::NotPresent, u"www.test"));

        ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Enable, "", OutcomeCode::Enabled, u"www.test"));
        EXPECT_EQ(Seen(), seen);
        EXPECT_EQ(File(), file);
    }
}

// The window's add, which knows nothing of sets, beside a set that is on: its mapping answers
// at once, and a name that no set maps keeps it when the set goes off.
TEST_F(SetsResolverTest, TheWindowsAddBesideASetThatIsOnAnswers) {
    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::On, "staging", OutcomeCode::SwitchedOn));

    ASSERT_EQ(AddMapping(u"www.test", u"10.0.0.9", HostsFilePath), MappingAddedMessage());
    ASSERT_EQ(AddMapping(u"new.test", u"10.0.0.10", HostsFilePath), MappingAddedMessage());
    EXPECT_EQ(Seen(),
              "www.test v4 10.0.0.9\nwww.test v6 2001:db8::9\n"
              "api.test v4 10.0.0.1\napi.test v6 2001:db8::5\n");
    EXPECT_EQ(Seen({"new.test"}), "new.test v4 10.0.0.10\nnew.test v6 none\n");

    ASSERT_NO_FATAL_FAILURE(Run(SetVerb::Off, "staging", OutcomeCode::SwitchedOff));
    EXPECT_EQ(
        Seen({"api.test", "new.test"}),
        "api.test v4 10.0.0.1\napi.test v6 fe80::7\nnew.test v4 10.0.0.10\nnew.test v6 none\n");
}

}  // namespace
}  // namespace torvane
