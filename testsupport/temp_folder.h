#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvane::testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. Tests and benchmarks keep every file they write in one of these, never near
// the machine's own hosts file.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(std::string_view name) const;

  private:
    std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);
std::u16string U16(std::string_view ascii);

// Entries in a folder, to prove that no temporary file was left behind. The history that the
// changes keep beside a file ("<name>.torvane-history") is not counted, but any temporary file
// (a hidden name) left in it is.
std::size_t EntryCount(const std::string& folder);

}  // namespace torvane::testsupport
