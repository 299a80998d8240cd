#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string_view>

#include "file_access.h"
#include "hosts_file.h"
#include "killed_reset.h"
#include "temp_folder.h"

namespace torvane {

void KillChangeAt(const std::string& point, const std::function<void()>& change) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SetFaultPointHookForTesting([&point](std::string_view reached) {
            if (reached == point) {
                ::raise(SIGKILL);
            }
        });
        try {
            change();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);  // the point was never reached
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the change did not stop at " << point;
}

void KillResetAt(const std::string& hosts, const std::u16string& text, const std::string& point) {
    KillChangeAt(point, [&] { ResetHostsFile(text, testsupport::U16(hosts)); });
}

void KillAddAt(const std::string& hosts, const std::u16string& domain,
               const std::u16string& address, const std::string& point) {
    KillChangeAt(point, [&] { AddMapping(domain, address, testsupport::U16(hosts)); });
}

}  // namespace torvane
