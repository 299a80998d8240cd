#include "hosts_lock.h"

#include <chrono>
#include <thread>

#include "file_access.h"
#include "file_io.h"
#include "message_language.h"

namespace torvane::windows {

namespace {

constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;
constexpr std::chrono::seconds LockWaitLimit{5};
constexpr std::chrono::milliseconds LockRetryPause{20};

}  // namespace

void LockForWriting(std::u16string_view path, HANDLE file) {
    const auto deadline = std::chrono::steady_clock::now() + LockWaitLimit;
    for (;;) {
        OVERLAPPED lockRange{};
        lockRange.OffsetHigh = LockOffsetHigh;
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &lockRange)) {
            return;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION) {
            ThrowWriteError(path, FileStep::Lock, ErrorFrom(error));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            static_assert(LockWaitLimit == std::chrono::seconds(5), "the message names it");
            ThrowRefusal(
                path,
                Tr("another program (perhaps another copy of this one) has locked the file and "
                   "did not let go within 5 seconds; try again later"),
                ErrorFrom(error), OutcomeCode::Locked);
        }
        std::this_thread::sleep_for(LockRetryPause);
    }
}

}  // namespace torvane::windows
