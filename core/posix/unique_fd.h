#pragma once

namespace torvane::posix {

// Owns a file descriptor and closes it on scope exit; errors of such a close do not matter,
// as every close whose result counts is made by hand through release().
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release();
    void reset(int fd = -1);

  private:
    int fd_;
};

}  // namespace torvane::posix
