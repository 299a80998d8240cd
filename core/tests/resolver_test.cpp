// The written line as the system's own resolver reads it: glibc's hosts parser, in a private
// mount namespace with a file of the test's own mounted over /etc/hosts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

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

class ResolverTest : public MountTest {};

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

}  // namespace
}  // namespace torvane
