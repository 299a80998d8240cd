#pragma once

#include <string>
#include <string_view>

namespace torvane::testing {

// A fresh directory under /tmp, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);
std::u16string U16(std::string_view ascii);

// Files in a directory, to prove that no temporary file was left behind.
std::size_t EntryCount(const std::string& directory);

}  // namespace torvane::testing
