#pragma once

#include <sys/types.h>

#include <string>

namespace torvane::testsupport {

enum class LockKind {
    FlockShared,     // flock(LOCK_SH)
    FlockExclusive,  // flock(LOCK_EX)
    RecordRead,      // a POSIX record read lock over the whole file
    OpenFileRead,    // an open file description read lock over the whole file
};

// Another program that holds a lock on a file until the object goes, taken through a read-only
// descriptor: when the test runs as root, as the user nobody, who may only read the file.
class LockHolder {
  public:
    LockHolder(const std::string& path, LockKind kind);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the lock is held; false when the holder could not open or lock the file.
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

}  // namespace torvane::testsupport
