#include "unique_handle.h"

#include <utility>

namespace torvane::windows {

UniqueHandle::~UniqueHandle() {
    reset();
}

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
}

HANDLE UniqueHandle::release() {
    return std::exchange(handle_, INVALID_HANDLE_VALUE);
}

void UniqueHandle::reset(HANDLE handle) {
    if (valid()) {
        ::CloseHandle(handle_);
    }
    handle_ = handle;
}

}  // namespace torvane::windows
