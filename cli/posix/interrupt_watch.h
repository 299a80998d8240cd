#pragma once

#include <signal.h>

#include <csignal>
#include <iterator>

#include "unique_fd.h"

namespace torvane {

// While it lives, the signals by which a terminal or a caller ends a program (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) no longer end this one at once: they are noted and make Fd() readable, so
// that the program can end what it started (pkexec, polkit's text agent) and put the terminal
// back before RaiseCaught ends it by the signal, as the signal would have. A signal that the
// program was started with ignored stays ignored. One lives at a time.
class InterruptWatch {
  public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Readable once a signal came; for poll.
    int Fd() const { return wakeRead_.get(); }
    bool Caught() const;
    // Ends the program by the first signal that came; returns at once when none came.
    void RaiseCaught();

  private:
    void RestoreHandlers();

    static constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    posix::UniqueFd wakeRead_;
    posix::UniqueFd wakeWrite_;
    struct sigaction previous_[std::size(Watched)] = {};
    bool installed_[std::size(Watched)] = {};
};

}  // namespace torvane
