#include "lock_holder.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace torvane::testsupport {

namespace {

constexpr uid_t Nobody = 65534;

bool ReadLockWholeFile(int fd, int command) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;  // from the start to beyond any end
    return ::fcntl(fd, command, &lock) == 0;
}

bool Lock(int fd, LockKind kind) {
    switch (kind) {
        case LockKind::FlockShared:
            return ::flock(fd, LOCK_SH) == 0;
        case LockKind::FlockExclusive:
            return ::flock(fd, LOCK_EX) == 0;
        case LockKind::RecordRead:
            return ReadLockWholeFile(fd, F_SETLK);
        case LockKind::OpenFileRead:
            return ReadLockWholeFile(fd, F_OFD_SETLK);
    }
    return false;
}

}  // namespace

LockHolder::LockHolder(const std::string& path, LockKind kind) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
        return;
    }
    // The holder works in the file's folder, not in the test's, which may be closed to nobody.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
             ::setresuid(Nobody, Nobody, Nobody) != 0)) {
            ::_exit(3);
        }
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            ::_exit(5);
        }
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0 || !Lock(fd, kind) || ::write(ready[1], "x", 1) != 1) {
            ::_exit(4);
        }
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(release[0], &byte, 1);  // until EOF
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    locked_ = pid_ > 0 && ::poll(&wait, 1, 10'000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
}

LockHolder::~LockHolder() {
    if (release_ >= 0) {
        ::close(release_);
    }
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

}  // namespace torvane::testsupport
