#pragma once

// Where the history of a hosts file lives, and the file operations on it that differ between
// operating systems: the folder "<name>.torvane-history" beside the file (on POSIX beside the
// file that the path's links lead to), so that each hosts file (the system's, a chroot's, any
// --file) has its own. It is
// read only where it belongs to whoever may write that file, and a folder that is not so is
// never taken for a history. Every failure of a write throws WriteError.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

inline constexpr std::string_view HistorySuffix = ".torvane-history";

// The folder's path for the hosts file at the path.
std::u16string HistoryFolderPath(std::u16string_view hostsPath);

// Why what lies under the folder's name is not read as a history.
enum class HistoryFault {
    NotAFolder,    // a link, a file or anything else but a folder
    ForeignOwner,  // the folder or a file in it belongs to someone else
    OpenToOthers,  // others than its owner may write to it
    OddFile,       // a file in it is a link, a second name or no regular file
    Unreadable,    // it cannot be read (such as a folder closed to a user without rights)
    Format,        // its log is no history (change_record.h)
};

struct HistoryDamage {
    HistoryFault fault;
    std::string detail;  // for Format: what is wrong, in English
};

// Whose history is read: the writer's own only, or, for a look without rights, also the one
// that the system's administrators (root, Administrators) keep.
enum class HistoryTrust { Own, OwnOrAdministrators };

class HistoryFolder {
  public:
    ~HistoryFolder();
    HistoryFolder(HistoryFolder&&) noexcept;
    HistoryFolder& operator=(HistoryFolder&&) noexcept;

    // The folder as it lies: nothing when there is none, the damage when what lies there is
    // no history to trust.
    struct Opened;
    static Opened Open(std::u16string_view hostsPath, HistoryTrust trust);

    // A new, empty folder, on disk: on POSIX readable by others as far as the hosts file is, on
    // Windows with the rights that the hosts file's folder gives.
    static HistoryFolder Create(std::u16string_view hostsPath);

    // Moves whatever lies under the folder's name aside, to a name of its own beside it that
    // says when ("hosts.torvane-history.set-aside-20270105T021830Z"), and returns that path.
    static std::u16string SetAside(std::u16string_view hostsPath, std::string_view when);

    // The content of a file in the folder, nothing when it is missing, or the damage when it
    // is not one that the folder's owner made.
    struct Content;
    Content Read(std::string_view name) const;

    // Appends the bytes to the file (made when missing) and puts them on disk.
    void Append(std::string_view name, std::string_view bytes);
    // Cuts the file to the size, on disk.
    void Truncate(std::string_view name, std::uint64_t size);
    // Writes a file whole under its name in one step (a temporary name, then a rename), on disk.
    void Replace(std::string_view name, std::string_view bytes);
    // Removes the file; a missing one is no error.
    void Remove(std::string_view name);
    // The names of the files in the folder.
    std::vector<std::string> Names() const;

    const std::u16string& Path() const { return path_; }

  private:
    struct Handle;
    HistoryFolder(std::u16string path, std::unique_ptr<Handle> handle);
    std::u16string path_;
    std::unique_ptr<Handle> handle_;
};

struct HistoryFolder::Opened {
    std::optional<HistoryFolder> folder;
    std::optional<HistoryDamage> damage;
};

struct HistoryFolder::Content {
    std::optional<std::string> bytes;
    std::optional<HistoryDamage> damage;
};

}  // namespace torvane
