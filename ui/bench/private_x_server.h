#pragma once

#include <sys/types.h>

#include <string>

namespace torvane::bench {

// An X server of the benchmark's own (Xvfb, one 1024x768 screen at 96 dpi, no window manager)
// on a display number that it picks free itself, so that benchmarks and tests side by side
// never share one. DISPLAY names it while the object lives; the server ends with it. Throws
// std::runtime_error when Xvfb does not start.
class PrivateXServer {
  public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = 0;
    std::string display_;
};

}  // namespace torvane::bench
