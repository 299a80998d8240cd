#include "change_author.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace torvane {

namespace {

std::string NameOf(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

// A user id that a program which makes root of its caller left in the environment. Only root
// is trusted with it: anyone else could name anyone.
std::optional<uid_t> CallerNamedBy(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || ::getuid() != 0) {
        return std::nullopt;
    }
    const std::string_view text(value);
    uid_t uid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return uid;
}

}  // namespace

std::string ChangeAuthor() {
    // One process asks for one user: the name is looked up once.
    static const std::string author = [] {
        if (const std::optional<uid_t> caller = CallerNamedBy("PKEXEC_UID")) {
            return NameOf(*caller);
        }
        if (const std::optional<uid_t> caller = CallerNamedBy("SUDO_UID")) {
            return NameOf(*caller);
        }
        return NameOf(::getuid());
    }();
    return author;
}

}  // namespace torvane
