// torvane-hosts-write: the one program of Torvane that runs as root, started through pkexec.
// It reads one request from standard input, makes that one change to the system's hosts
// file, writes the answer to standard output and exits with the status of the answer; the
// protocol and the statuses are in writer_protocol.h.
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <string_view>

#include "bounded_read.h"
#include "hosts_path.h"
#include "hosts_writer.h"
#include "privileged_setup.h"
#include "writer_protocol.h"

namespace {

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // the exit status still tells the caller what happened
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char**) {
    torvane::SetUpPrivilegedProcess();

    torvane::WriterAnswer answer;
    if (argc > 1) {
        answer = {torvane::AnswerKind::RequestError,
                  "torvane-hosts-write takes no arguments; the request comes on standard input",
                  {},
                  {},
                  torvane::OutcomeCode::BadRequest};
    } else {
        try {
            const std::string request =
                torvane::ReadAtMost(STDIN_FILENO, torvane::MaxRequestBytes + 1);
            answer = torvane::HandleRequest(request, torvane::HostsFilePath);
        } catch (const torvane::ProtocolError& e) {
            answer = {torvane::AnswerKind::RequestError,
                      e.what(),
                      {},
                      {},
                      torvane::OutcomeCode::BadRequest};
        } catch (const std::exception& e) {
            // Such as running out of memory for a large request: nothing was written.
            answer = {torvane::AnswerKind::Error, e.what(), {}, {}, torvane::OutcomeCode::Failed};
        }
    }
    WriteAll(STDOUT_FILENO, torvane::EncodeAnswer(answer));
    return torvane::ExitStatusOf(answer.kind);
}
