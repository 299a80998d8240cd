#include "elevation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <utility>

#include "hosts_path.h"

extern char** environ;

namespace torvane {

namespace {

// More than any answer of the writer or message of pkexec; what lies beyond is read and
// dropped.
constexpr std::size_t MaxOutputBytes = 1 << 20;

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

std::string ProgramFolder() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) {
        return {};
    }
    path.resize(static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A file in memory that a child's standard input or error can be. For the request: the writer
// reads it whole whenever pkexec lets it run, and a pkexec that ends without running it
// cannot break a pipe under this program. For pkexec's error output: it cannot fill up and
// stall pkexec while this program waits for the answer.
int MemoryFile(const char* name, std::string_view content) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (!WriteAll(fd, content) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads to the end from the current position, keeping at most MaxOutputBytes.
std::string ReadBounded(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        const auto kept = std::min(static_cast<std::size_t>(n), MaxOutputBytes - bytes.size());
        bytes.append(buffer, kept);
    }
}

// Runs pkexec with the writer, the request on its standard input. The password prompt of a
// terminal's authentication agent goes to the terminal itself; what pkexec says on its
// standard error tells its own failures apart. Returns nothing when pkexec could not be
// started.
std::optional<ElevatedOutcome> RunPkexec(const std::string& writer, const WriterRequest& request) {
    Fd input(MemoryFile("torvane-request", EncodeRequest(request)));
    Fd errors(MemoryFile("torvane-pkexec-errors", {}));
    int pipe[2];
    if (input.get() < 0 || errors.get() < 0 || ::pipe2(pipe, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    Fd answerEnd(pipe[0]);
    Fd writerEnd(pipe[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writerEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.get(), STDERR_FILENO);
    std::string program = "pkexec";
    std::string writerArgument = writer;
    char* argv[] = {program.data(), writerArgument.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return std::nullopt;
    }
    writerEnd.reset();
    input.reset();
    const std::string answer = ReadBounded(answerEnd.get());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string standardError;
    if (::lseek(errors.get(), 0, SEEK_SET) == 0) {
        standardError = ReadBounded(errors.get());
    }
    return OutcomeOfWriterRun(
        WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt, answer,
        standardError);
}

}  // namespace

// Only the system's hosts file has a privileged writer; the window asks the same way.
ElevatedOutcome WriteWithRights(const WriterRequest& request, std::u16string_view hostsPath,
                                const WriteError& error) {
    const ElevatedOutcome withoutWriter{ElevatedOutcome::Kind::Error, error.Message()};
    if (hostsPath != HostsFilePath) {
        return withoutWriter;
    }
    const std::string writer = WriterProgramPath(ProgramFolder());
    if (writer.empty()) {
        return withoutWriter;
    }
    return RunPkexec(writer, request).value_or(withoutWriter);
}

}  // namespace torvane
