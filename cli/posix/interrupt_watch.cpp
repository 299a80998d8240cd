#include "interrupt_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace torvane {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;
volatile int wakeFd = -1;

void Note(int signal) {
    const int savedErrno = errno;
    if (caughtSignal == 0) {
        caughtSignal = signal;
    }
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, "!", 1);
    errno = savedErrno;
}

}  // namespace

InterruptWatch::InterruptWatch() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // then the signals end the program as ever
    }
    wakeRead_.reset(ends[0]);
    wakeWrite_.reset(ends[1]);
    caughtSignal = 0;
    wakeFd = wakeWrite_.get();
    struct sigaction noting = {};
    noting.sa_handler = Note;
    sigemptyset(&noting.sa_mask);
    for (const int signal : Watched) {
        sigaddset(&noting.sa_mask, signal);
    }
    // No SA_RESTART: a wait that a signal interrupts looks at it.
    for (std::size_t i = 0; i < std::size(Watched); ++i) {
        if (::sigaction(Watched[i], nullptr, &previous_[i]) != 0 ||
            previous_[i].sa_handler == SIG_IGN) {
            continue;
        }
        installed_[i] = ::sigaction(Watched[i], &noting, nullptr) == 0;
    }
}

InterruptWatch::~InterruptWatch() {
    RestoreHandlers();
    wakeFd = -1;
}

bool InterruptWatch::Caught() const {
    return caughtSignal != 0;
}

void InterruptWatch::RaiseCaught() {
    const int signal = caughtSignal;
    if (signal == 0) {
        return;
    }
    RestoreHandlers();
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void InterruptWatch::RestoreHandlers() {
    for (std::size_t i = 0; i < std::size(Watched); ++i) {
        if (installed_[i]) {
            ::sigaction(Watched[i], &previous_[i], nullptr);
            installed_[i] = false;
        }
    }
}

}  // namespace torvane
