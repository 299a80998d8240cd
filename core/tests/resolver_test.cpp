// The written line as the system's own resolver reads it: glibc's hosts parser, in a private
// mount namespace with a file of the test's own mounted over /etc/hosts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "code_page.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "hosts_path.h"
#include "resolver_test.h"
#include "temp_folder.h"

namespace torvane {
namespace {

// The IPv4 address that getaddrinfo finds for the name, or an empty text with the reason.
std::string ResolveV4(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        return std::string("(not found: ") + ::gai_strerror(rc) + ")";
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return text;
}

// The IPv6 address that getaddrinfo finds for the name, or an empty text with the reason.
std::string ResolveV6(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        return std::string("(not found: ") + ::gai_strerror(rc) + ")";
    }
    char text[INET6_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
    ::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return text;
}

// The canonical name, as `hostname --fqdn` asks for it.
std::string CanonicalName(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        return std::string("(not found: ") + ::gai_strerror(rc) + ")";
    }
    std::string canonical = found->ai_canonname != nullptr ? found->ai_canonname : "";
    ::freeaddrinfo(found);
    return canonical;
}

TEST_F(ResolverTest, NameAddedWithLeadingZerosResolvesToTheIntendedAddress) {
    const std::string hosts = dir_.File("hosts");
    testsupport::WriteBytes(hosts, "127.0.0.1\tlocalhost\n");
    mounts_.Bind(hosts, "/etc/hosts");

    ASSERT_EQ(AddMapping(u"site.example.test", u"001.2.3.4", HostsFilePath), MappingAddedMessage());
    ASSERT_EQ(AddMapping(u"octal.example.test", u"010.001.000.255", HostsFilePath),
              MappingAddedMessage());
    ASSERT_EQ(AddMapping(u"plain.example.test", u"192.0.2.7", HostsFilePath),
              MappingAddedMessage());

    EXPECT_EQ(ResolveV4("site.example.test"), "1.2.3.4");
    EXPECT_EQ(ResolveV4("octal.example.test"), "10.1.0.255");
    EXPECT_EQ(ResolveV4("plain.example.test"), "192.0.2.7");
}

// The address that gethostbyname finds for the name.
std::string HostByNameV4(const char* name) {
    const hostent* host = ::gethostbyname(name);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr) {
        return "(not found)";
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, host->h_addr_list[0], text, sizeof text);
    return text;
}

struct EarlierLineCase {
    const char* name;
    std::string earlier;  // the lines that map the name before the add
    std::string domain;
    std::string before;  // the address that they give it
};

void PrintTo(const EarlierLineCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondAddTest : public ResolverTest, public ::testing::WithParamInterface<EarlierLineCase> {};

// Each resolver takes the first line that names the domain; after a second add at a new
// address, all of them answer with the new one.
TEST_P(SecondAddTest, TheNameResolvesToTheNewAddress) {
    const auto& [caseName, earlier, domain, before] = GetParam();
    const std::string hosts = dir_.File("hosts");
    testsupport::WriteBytes(hosts, "127.0.0.1\tlocalhost\n" + earlier + "10.9.9.9\tother.test\n");
    mounts_.Bind(hosts, "/etc/hosts");
    ASSERT_EQ(ResolveV4(domain.c_str()), before) << "the earlier line counts";

    ASSERT_EQ(AddMapping(testsupport::U16(domain), u"10.0.0.2", HostsFilePath),
              MappingAddedMessage());

    EXPECT_EQ(ResolveV4(domain.c_str()), "10.0.0.2");
    EXPECT_EQ(HostByNameV4(domain.c_str()), "10.0.0.2");
    EXPECT_EQ(Getent("ahostsv4", domain), "10.0.0.2");
    EXPECT_EQ(Getent("ahostsv4", "other.test"), "10.9.9.9");
    EXPECT_EQ(Getent("ahostsv4", "localhost"), "127.0.0.1");
}

INSTANTIATE_TEST_SUITE_P(
    EarlierLines, SecondAddTest,
    ::testing::Values(
        EarlierLineCase{"Alone", "10.0.0.1\tdev.example.test\n", "dev.example.test", "10.0.0.1"},
        EarlierLineCase{"AmongOtherNames", "10.0.0.1 www.test dev.example.test mail.test\n",
                        "dev.example.test", "10.0.0.1"},
        EarlierLineCase{"OtherCase", "10.0.0.1\tDEV.Example.TEST\n", "dev.example.test",
                        "10.0.0.1"},
        EarlierLineCase{"CrLfLine", "10.0.0.1\tdev.example.test\r\n", "dev.example.test",
                        "10.0.0.1"},
        EarlierLineCase{"TheMachinesOwnLine", "127.0.1.1\tdev.example.test\tdev\n",
                        "dev.example.test", "127.0.1.1"},
        EarlierLineCase{"TwoEarlierLines", "10.0.0.1 dev.example.test\n10.0.0.3 dev.example.test\n",
                        "dev.example.test", "10.0.0.1"},
        // CR is a blank to the resolver: the line names bbb.test, not "bbb.test\r".
        EarlierLineCase{"CrBeforeCrLf", "192.0.2.65 aaa.test bbb.test\r\r\n", "bbb.test",
                        "192.0.2.65"},
        // glibc answers a question about IPv4 from these as from 127.0.0.1 and 192.0.2.7.
        EarlierLineCase{"LoopbackIpv6Line", "::1 localhost dev.example.test\r\n",
                        "dev.example.test", "127.0.0.1"},
        EarlierLineCase{"Ipv4MappedLine", "::ffff:192.0.2.7\tdev.example.test\n",
                        "dev.example.test", "192.0.2.7"}),
    [](const auto& test) { return test.param.name; });

// After a reset the machine still resolves its own names without asking DNS: sudo and anything
// else that looks up the host name keep working.
TEST_F(ResolverTest, ResetKeepsLocalhostAndTheMachinesOwnNames) {
    ASSERT_EQ(testsupport::MountSandbox::SetHostName("torvane-box"), "");
    const std::string hosts = dir_.File("hosts");
    testsupport::WriteBytes(hosts,
                            "127.0.0.1\tlocalhost\n"
                            "127.0.1.1\ttorvane-box.example.test\ttorvane-box\n"
                            "10.1.2.3\told-mapping.test\n");
    mounts_.Bind(hosts, "/etc/hosts");
    ASSERT_EQ(CanonicalName("torvane-box"), "torvane-box.example.test");

    const std::u16string stock = StockHostsText();
    ResetHostsFile(stock, HostsFilePath);

    EXPECT_EQ(testsupport::ReadBytes(hosts), ToUtf8(stock) + "\n");
    EXPECT_EQ(ResolveV4("localhost"), "127.0.0.1");
    EXPECT_EQ(ResolveV6("localhost"), "::1");
    EXPECT_EQ(ResolveV6("ip6-loopback"), "::1");
    EXPECT_EQ(ResolveV4("torvane-box"), "127.0.1.1");
    EXPECT_EQ(ResolveV4("torvane-box.example.test"), "127.0.1.1");
    EXPECT_EQ(CanonicalName("torvane-box"), "torvane-box.example.test");
}

std::string FirstAnswer(const char* name, int family) {
    return Answers(name, family).front();
}

// The first address that gethostbyname2 finds for the name in the family.
std::string HostByName2(const char* name, int family) {
    const hostent* host = ::gethostbyname2(name, family);
    if (host == nullptr || host->h_addrtype != family || host->h_addr_list[0] == nullptr) {
        return "(not found)";
    }
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(family, host->h_addr_list[0], text, sizeof text);
    return text;
}

// The earlier lines of the resolver's table that map dev.test to an IPv6 address: glibc answers
// a question about IPv4 from the first two (as 127.0.0.1 and 192.0.2.7), so an IPv4 add takes
// the name off them; the other two keep it for questions about IPv6.
struct Ipv6LineCase {
    const char* name;
    std::string address;
    std::string ipv4Before;  // what a question about IPv4 finds before the add
    bool keptByAnIpv4Add;
};

const Ipv6LineCase Ipv6Lines[] = {
    {"Loopback", "::1", "127.0.0.1", false},
    {"Ipv4Mapped", "::ffff:192.0.2.7", "192.0.2.7", false},
    {"LinkLocal", "fe80::5", "(not found: Name or service not known)", true},
    {"Global", "2001:db8::9", "(not found: Name or service not known)", true},
};

// The file's line ends: CR LF on every line, or the earlier line last without a break.
enum class Ends { CrLf, NoFinalBreak };

class EarlierIpv6LineTest : public ResolverTest,
                            public ::testing::WithParamInterface<std::tuple<Ipv6LineCase, Ends>> {
  protected:
    void UseHosts() {
        const auto& [line, ends] = GetParam();
        const std::string hosts = dir_.File("hosts");
        std::string bytes =
            "127.0.0.1\tlocalhost\r\n10.9.9.9 other.test\r\n" + line.address + " www.test dev.test";
        bytes += ends == Ends::CrLf ? "\r\n" : "";
        testsupport::WriteBytes(hosts, bytes);
        mounts_.Bind(hosts, "/etc/hosts");
    }
};

TEST_P(EarlierIpv6LineTest, AnIpv4AddCountsForEveryQuestionAboutIpv4) {
    const Ipv6LineCase& line = std::get<0>(GetParam());
    UseHosts();
    ASSERT_EQ(FirstAnswer("dev.test", AF_INET), line.ipv4Before) << "the earlier line counts";

    const ChangeOutcome added = AddIpv4OrIpv6Mapping(u"dev.test", u"10.0.0.5", HostsFilePath);
    ASSERT_EQ(added.message, MappingAddedMessage());

    EXPECT_EQ(Answers("dev.test", AF_INET), std::vector<std::string>{"10.0.0.5"});
    EXPECT_EQ(HostByName2("dev.test", AF_INET), "10.0.0.5");
    EXPECT_EQ(Getent("ahostsv4", "dev.test"), "10.0.0.5");
    if (line.keptByAnIpv4Add) {
        // The IPv6 line answers questions about IPv6, and the add said so. Which of the two a
        // question about both gives first is the machine's choice (RFC 6724).
        EXPECT_NE(added.note.find(testsupport::U16(line.address)), std::u16string::npos);
        EXPECT_EQ(FirstAnswer("dev.test", AF_INET6), line.address);
        EXPECT_EQ(HostByName2("dev.test", AF_INET6), line.address);
        std::vector<std::string> both = Answers("dev.test", AF_UNSPEC);
        std::sort(both.begin(), both.end());
        EXPECT_EQ(both, (std::vector<std::string>{"10.0.0.5", line.address}));
    } else {
        EXPECT_EQ(added.note, u"");
        EXPECT_EQ(Answers("dev.test", AF_UNSPEC), std::vector<std::string>{"10.0.0.5"});
        EXPECT_EQ(Getent("ahosts", "dev.test"), "10.0.0.5");
        EXPECT_EQ(Getent("hosts", "dev.test"), "10.0.0.5");
        EXPECT_EQ(HostByName2("dev.test", AF_INET6), "(not found)");
    }
    EXPECT_EQ(FirstAnswer("www.test", AF_UNSPEC), line.address) << "the line's other name";
    EXPECT_EQ(FirstAnswer("other.test", AF_INET), "10.9.9.9");
    EXPECT_EQ(FirstAnswer("localhost", AF_INET), "127.0.0.1");
}

// An IPv6 add takes the name off every line of another IPv6 address, so that it answers the
// questions about IPv6 and about both.
TEST_P(EarlierIpv6LineTest, AnIpv6AddCountsForEveryQuestionAboutIpv6) {
    UseHosts();
    const ChangeOutcome added = AddIpv4OrIpv6Mapping(u"dev.test", u"2001:DB8::1", HostsFilePath);
    ASSERT_EQ(added.message, MappingAddedMessage());
    EXPECT_EQ(added.note, u"");

    EXPECT_EQ(Answers("dev.test", AF_INET6), std::vector<std::string>{"2001:db8::1"});
    EXPECT_EQ(Answers("dev.test", AF_UNSPEC), std::vector<std::string>{"2001:db8::1"});
    EXPECT_EQ(HostByName2("dev.test", AF_INET6), "2001:db8::1");
    EXPECT_EQ(Getent("ahosts", "dev.test"), "2001:db8::1");
    EXPECT_EQ(Getent("hosts", "dev.test"), "2001:db8::1");
    EXPECT_EQ(HostByName2("dev.test", AF_INET), "(not found)");
    EXPECT_EQ(FirstAnswer("www.test", AF_UNSPEC), std::get<0>(GetParam()).address);
}

// An IPv6 add of an address that glibc also reads as IPv4 answers both families.
TEST_P(EarlierIpv6LineTest, AnIpv4MappedAddCountsForBothFamilies) {
    UseHosts();
    const ChangeOutcome added =
        AddIpv4OrIpv6Mapping(u"dev.test", u"::ffff:10.0.0.5", HostsFilePath);
    ASSERT_EQ(added.message, MappingAddedMessage());

    EXPECT_EQ(Answers("dev.test", AF_INET), std::vector<std::string>{"10.0.0.5"});
    EXPECT_EQ(HostByName2("dev.test", AF_INET), "10.0.0.5");
    EXPECT_EQ(Answers("dev.test", AF_INET6), std::vector<std::string>{"::ffff:10.0.0.5"});
    EXPECT_EQ(Answers("dev.test", AF_UNSPEC), std::vector<std::string>{"::ffff:10.0.0.5"});
}

INSTANTIATE_TEST_SUITE_P(IssueTable, EarlierIpv6LineTest,
                         ::testing::Combine(::testing::ValuesIn(Ipv6Lines),
                                            ::testing::Values(Ends::CrLf, Ends::NoFinalBreak)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) == Ends::CrLf ? "CrLf"
                                                                           : "NoFinalBreak");
                         });

}  // namespace
}  // namespace torvane
