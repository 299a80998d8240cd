#pragma once

// What the system's own resolver makes of the hosts file: glibc, in a private mount namespace
// with /etc as an overlay and a file of the test's own mounted over /etc/hosts.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mount_test.h"

namespace torvane {

// /etc as an overlay: what a change keeps beside /etc/hosts stays in the namespace.
class ResolverTest : public MountTest {
  protected:
    void SetUp() override {
        MountTest::SetUp();
        if (!IsSkipped() && !HasFailure()) {
            mounts_.Overlay("/etc", dir_.File("etc-layers"));
        }
    }
};

// Every address that getaddrinfo gives for the name in the family (AF_INET, AF_INET6 or
// AF_UNSPEC, as curl and browsers ask), in its order, or one text with the reason.
inline std::vector<std::string> Answers(const char* name, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        return {std::string("(not found: ") + ::gai_strerror(rc) + ")"};
    }
    std::vector<std::string> answers;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address =
            at->ai_family == AF_INET
                ? static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr)
                : &reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr;
        ::inet_ntop(at->ai_family, address, text, sizeof text);
        answers.emplace_back(text);
    }
    ::freeaddrinfo(found);
    return answers;
}

// The first address that `getent DATABASE NAME` prints (ahostsv4, ahosts or hosts): the
// resolver as a separate program asks it, in this process's mount namespace.
inline std::string Getent(const std::string& database, const std::string& name) {
    FILE* out = ::popen(("getent " + database + " '" + name + "' 2>&1").c_str(), "r");
    if (out == nullptr) {
        return "(getent did not start)";
    }
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    const int status = ::pclose(out);
    if (!read || status != 0) {
        return "(not found: getent status " + std::to_string(status) + ")";
    }
    const std::string text(line);
    return text.substr(0, text.find_first_of(" \t\n"));
}

}  // namespace torvane
