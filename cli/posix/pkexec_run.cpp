#include "pkexec_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "memory_file.h"
#include "message_language.h"
#include "unique_fd.h"

extern char** environ;

namespace torvane {

namespace {

// Reads the writer's answer to its end, keeping at most MaxChildOutputBytes; ends pkexec when
// a signal comes meanwhile.
std::string ReadAnswer(int answerEnd, pid_t pkexec, const InterruptWatch& interrupts) {
    std::string answer;
    char buffer[65536];
    bool ended = false;
    for (;;) {
        pollfd fds[] = {{answerEnd, POLLIN, 0}, {ended ? -1 : interrupts.Fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return answer;
        }
        if (!ended && interrupts.Caught()) {
            ::kill(pkexec, SIGTERM);
            ended = true;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t n = ::read(answerEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return answer;
        }
        const auto kept =
            std::min(static_cast<std::size_t>(n), MaxChildOutputBytes - answer.size());
        answer.append(buffer, kept);
    }
}

}  // namespace

std::optional<PkexecRun> RunPkexec(const std::vector<std::string>& options,
                                   const std::string& writer, const WriterRequest& request,
                                   const InterruptWatch& interrupts) {
    posix::UniqueFd input =
        MemoryFile("torvane-request", EncodeRequest(request, CurrentMessageLanguage()));
    posix::UniqueFd errors = MemoryFile("torvane-pkexec-errors");
    int pipe[2];
    if (input.get() < 0 || errors.get() < 0 || ::pipe2(pipe, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix::UniqueFd answerEnd(pipe[0]);
    posix::UniqueFd writerEnd(pipe[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writerEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.get(), STDERR_FILENO);
    std::vector<std::string> arguments{"pkexec"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(writer);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return std::nullopt;
    }
    writerEnd.reset();
    input.reset();
    PkexecRun run;
    run.answer = ReadAnswer(answerEnd.get(), pid, interrupts);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    }
    run.standardError = MemoryFileContent(errors.get());
    return run;
}

}  // namespace torvane
