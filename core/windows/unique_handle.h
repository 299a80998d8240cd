#pragma once

#include <windows.h>

namespace torvane::windows {

// Owns a handle and closes it on scope exit; errors of such a close do not matter, as every
// close whose result counts is made by hand through release().
class UniqueHandle {
  public:
    explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~UniqueHandle();
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept;
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release();
    void reset(HANDLE handle = INVALID_HANDLE_VALUE);

  private:
    HANDLE handle_;
};

}  // namespace torvane::windows
