#include "text_agent.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "memory_file.h"

extern char** environ;

namespace torvane {

namespace {

// polkitd registers an agent within milliseconds; this only bounds a polkitd that hangs.
constexpr auto RegistrationWait = std::chrono::seconds(10);
// The agent ends at once on SIGTERM, putting the terminal back first; one that does not is
// killed. Its helper ends as soon as it sees its input closed.
constexpr auto EndWait = std::chrono::seconds(2);
// The descriptor that the agent closes once it is registered (--notify-fd).
constexpr int NotifyFd = 3;

posix::UniqueFd OpenTerminal() {
    return posix::UniqueFd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A process in the background may set the terminal only with SIGTTOU blocked, else it stops.
void SetSettings(int terminal, const termios& settings) {
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &previous);
    while (::tcsetattr(terminal, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Waits until the agent has closed its end of `notify` or ended, or until a signal or the
// time is up.
void AwaitRegistration(int notify, const InterruptWatch& interrupts) {
    const auto deadline = std::chrono::steady_clock::now() + RegistrationWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || interrupts.Caught()) {
            return;
        }
        pollfd fds[] = {{notify, POLLIN, 0}, {interrupts.Fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready != 0) {
            return;  // closed (nothing is ever written), a signal, or poll failed
        }
    }
}

bool Reaped(pid_t pid) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    return done != 0;  // ended, or not this program's child any more
}

// Reaps every child of this program as it ends, until none is left or the deadline.
void ReapAll(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const pid_t done = ::waitpid(-1, nullptr, WNOHANG);
        if (done > 0 || (done < 0 && errno == EINTR)) {
            continue;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

bool TextAgent::TerminalAvailable() {
    return OpenTerminal().get() >= 0;
}

TextAgent::TextAgent(const InterruptWatch& interrupts) {
    terminal_ = OpenTerminal();
    settingsSaved_ = terminal_.get() >= 0 && ::tcgetattr(terminal_.get(), &settings_) == 0;
    output_ = MemoryFile("torvane-text-agent");
    int notify[2];
    if (output_.get() < 0 || ::pipe2(notify, O_CLOEXEC) != 0) {
        return;
    }
    posix::UniqueFd notifyRead(notify[0]);
    posix::UniqueFd notifyWrite(notify[1]);
    // An agent ended at its prompt leaves its helper (which checks the password) behind for a
    // moment; as a subreaper this program inherits it and waits for it in End().
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // It reads the password from the terminal itself, not from its standard input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_.get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, notifyWrite.get(), NotifyFd);
    std::string program = "pkttyagent";
    std::string processOption = "--process=" + std::to_string(::getpid());
    std::string notifyOption = "--notify-fd=" + std::to_string(NotifyFd);
    char* argv[] = {program.data(), processOption.data(), notifyOption.data(), nullptr};
    const int spawned = ::posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        return;
    }
    notifyWrite.reset();
    AwaitRegistration(notifyRead.get(), interrupts);
}

TextAgent::~TextAgent() {
    End();
}

std::string TextAgent::End() {
    if (pid_ > 0) {
        // SIGCONT too: a stopped agent would not see SIGTERM.
        ::kill(pid_, SIGTERM);
        ::kill(pid_, SIGCONT);
        const auto deadline = std::chrono::steady_clock::now() + EndWait;
        bool ended = Reaped(pid_);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ended = Reaped(pid_);
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
        // pkexec has ended before: what is left is the agent's.
        ReapAll(std::chrono::steady_clock::now() + EndWait);
    }
    if (settingsSaved_) {
        termios now = {};
        if (::tcgetattr(terminal_.get(), &now) != 0 || !SameSettings(now, settings_)) {
            SetSettings(terminal_.get(), settings_);
        }
        settingsSaved_ = false;
    }
    terminal_.reset();
    std::string said = output_.get() >= 0 ? MemoryFileContent(output_.get()) : std::string();
    output_.reset();
    return said;
}

}  // namespace torvane
