// The written line as the system's own resolver reads it: glibc's hosts parser, in a private
// mount namespace with a file of the test's own mounted over /etc/hosts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "code_page.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "hosts_path.h"
#include "mount_test.h"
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

// /etc as an overlay: what a reset keeps beside /etc/hosts stays in the namespace.
class ResolverTest : public MountTest {
  protected:
    void SetUp() override {
        MountTest::SetUp();
        if (!IsSkipped() && !HasFailure()) {
            mounts_.Overlay("/etc", dir_.File("etc-layers"));
        }
    }
};

TEST_F(ResolverTest, NameAddedWithLeadingZerosResolvesToTheIntendedAddress) {
    const std::string hosts = dir_.File("hosts");
    testsupport::WriteBytes(hosts, "127.0.0.1\tlocalhost\n");
    mounts_.Bind(hosts, "/etc/hosts");

    ASSERT_EQ(AddMapping(u"site.example.test", u"001.2.3.4", HostsFilePath), MappingAddedMessage);
    ASSERT_EQ(AddMapping(u"octal.example.test", u"010.001.000.255", HostsFilePath),
              MappingAddedMessage);
    ASSERT_EQ(AddMapping(u"plain.example.test", u"192.0.2.7", HostsFilePath), MappingAddedMessage);

    EXPECT_EQ(ResolveV4("site.example.test"), "1.2.3.4");
    EXPECT_EQ(ResolveV4("octal.example.test"), "10.1.0.255");
    EXPECT_EQ(ResolveV4("plain.example.test"), "192.0.2.7");
}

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

}  // namespace
}  // namespace torvane
