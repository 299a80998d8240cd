#include "hosts_lock.h"

#include <chrono>
#include <thread>

#include "file_access.h"
#include "file_io.h"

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
                u"另一个程序（也许是本程序的另一个副本）锁定了该文件，等待 5 秒后仍未释放；"
                u"请稍后再试",
                ErrorFrom(error), OutcomeCode::Locked);
        }
        std::this_thread::sleep_for(LockRetryPause);
    }
}

}  // namespace torvane::windows
