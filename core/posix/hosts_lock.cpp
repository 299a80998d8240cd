#include "hosts_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "file_access.h"
#include "file_io.h"
#include "message_language.h"

namespace torvane::posix {

namespace {

using Clock = std::chrono::steady_clock;

// The writers' lock is a write lock on one byte far beyond any content. Taking a write lock
// needs the file open for writing, so a holder of that lock may change the file anyway; a
// reader can only hold a read lock there, which tells the two apart.
constexpr off_t WritersLockOffset = 0x7FFF'FFFF'FFFF'FFFE;

struct flock WritersLock(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = WritersLockOffset;
    lock.l_len = 1;
    return lock;
}

// Time spent waiting on readers' locks, across both locks; the pauses grow from 1 ms to 20 ms
// so that a short hold costs little and a long one costs no CPU.
class Waiter {
  public:
    explicit Waiter(std::u16string_view path) : path_(path), limit_(ForeignLockWait()) {}

    void PauseForWriter() {
        Pause();
        waitingOnReader_ = false;
    }

    void PauseForReader() {
        const auto now = Clock::now();
        if (waitingOnReader_) {
            foreign_ += now - readerSeen_;
        }
        waitingOnReader_ = true;
        readerSeen_ = now;
        if (foreign_ >= limit_) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
            const std::string text = std::to_string(std::max<long long>(seconds, 1));
            ThrowRefusal(path_,
                         Filled(Tr("another program has locked the file and did not let go "
                                   "within %1$s seconds; the file was not changed"),
                                {std::u16string(text.begin(), text.end())}),
                         ErrorOf(std::errc::resource_unavailable_try_again), OutcomeCode::Locked);
        }
        Pause();
    }

  private:
    void Pause() {
        std::this_thread::sleep_for(pause_);
        pause_ = std::min(pause_ * 2, std::chrono::microseconds(20'000));
    }

    std::u16string_view path_;
    Clock::duration limit_;
    Clock::duration foreign_{};
    bool waitingOnReader_ = false;
    Clock::time_point readerSeen_{};
    std::chrono::microseconds pause_{1'000};
};

// Who holds the writers' lock now: F_WRLCK, F_RDLCK, or F_UNLCK when it was just let go.
short WritersLockHolder(std::u16string_view path, int fd) {
    struct flock probe = WritersLock(F_WRLCK);
    while (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
        if (errno != EINTR) {
            ThrowWriteError(path, FileStep::Lock, LastError());
        }
    }
    return probe.l_type;
}

}  // namespace

void LockForWriting(std::u16string_view path, int fd) {
    Waiter waiter(path);
    const struct flock writers = WritersLock(F_WRLCK);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &writers) == 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EACCES) {
            ThrowWriteError(path, FileStep::Lock, LastError());
        }
        const short holder = WritersLockHolder(path, fd);
        if (holder == F_WRLCK) {
            waiter.PauseForWriter();
        } else if (holder == F_RDLCK) {
            waiter.PauseForReader();
        }
    }
    // Programs that lock the whole file with flock(), as editors of the hosts file may do. Only
    // one writer gets this far, so whoever holds it now is not one of the copies of Torvane.
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            ThrowWriteError(path, FileStep::Lock, LastError());
        }
        waiter.PauseForReader();
    }
}

}  // namespace torvane::posix
