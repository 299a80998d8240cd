#include "privileged_setup.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace torvane {

namespace {

using Resource = decltype(RLIMIT_CPU);

void LiftLimit(Resource resource) {
    const struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    if (::setrlimit(resource, &unlimited) == 0) {
        return;
    }
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(resource, &limit);
    }
}

}  // namespace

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
    // Limits set by the caller would stop a write part-way: a file size limit, a CPU time
    // limit during a large reset, too few descriptors or too little memory. Root can lift them
    // (given CAP_SYS_RESOURCE, which some containers withhold); where it cannot, each soft
    // limit is raised to its hard one. What still stops a write makes it fail whole: EFBIG
    // for the file size, and the core leaves the file as it was.
    for (const Resource resource :
         {RLIMIT_FSIZE, RLIMIT_CPU, RLIMIT_NOFILE, RLIMIT_AS, RLIMIT_DATA, RLIMIT_STACK}) {
        LiftLimit(resource);
    }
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
