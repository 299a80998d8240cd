#include "privileged_setup.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace torvane {

void SetUpPrivilegedProcess() {
    // A closed standard descriptor would be reused by the next file opened, and the answer
    // could land in that file; /dev/null takes its place instead.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            ::open("/dev/null", O_RDWR);
        }
    }
    // pkexec keeps the caller's umask; a hosts file that the core has to create must still be
    // readable by everyone, or other users' name lookups break.
    ::umask(022);
    // A file size limit set by the caller would stop a write part-way, and its signal would
    // kill the process before the core puts the file back. Root can lift the limit (given
    // CAP_SYS_RESOURCE, which some containers withhold); where it cannot, the write fails
    // with EFBIG and the core leaves the file as it was.
    const struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, SIG_IGN);
    // A caller that stops reading must not turn a finished write into a death by SIGPIPE:
    // the exit status has to say what was done.
    std::signal(SIGPIPE, SIG_IGN);
    // Ctrl-C or a hang-up on the caller's terminal reaches this root process too; once
    // started, the one change runs to its end and is reported.
    sigset_t terminal;
    sigemptyset(&terminal);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP}) {
        sigaddset(&terminal, signal);
    }
    sigprocmask(SIG_BLOCK, &terminal, nullptr);
}

}  // namespace torvane
