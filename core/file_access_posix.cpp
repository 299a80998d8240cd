#include "file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "code_page.h"
#include "errors.h"
#include "posix/content_replacement.h"
#include "posix/file_io.h"
#include "posix/kept_copy.h"
#include "posix/locked_file.h"
#include "posix/path_walk.h"
#include "posix/unique_fd.h"

namespace torvane {

using posix::ErrorOf;
using posix::LastError;

std::u16string SystemErrorText(std::error_code reason) {
    return FromUtf8(reason.message());
}

bool RunsWithAdminRights() {
    return ::geteuid() == 0;
}

AppendableFile::AppendableFile(std::u16string_view path) : path_(path), handle_(-1) {
    posix::LockedFile file = posix::OpenLocked(path_, posix::OpenFor::Append);
    size_ = S_ISREG(file.st.st_mode) ? static_cast<std::uint64_t>(file.st.st_size) : 0;
    regular_ = S_ISREG(file.st.st_mode);
    handle_ = file.fd.release();
}

AppendableFile::~AppendableFile() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

std::uint64_t AppendableFile::Size() {
    return size_;
}

char AppendableFile::LastByte() {
    char byte = 0;
    const auto offset = static_cast<off_t>(size_) - 1;
    ssize_t n = 0;
    do {
        n = ::pread(static_cast<int>(handle_), &byte, 1, offset);
    } while (n < 0 && errno == EINTR);
    if (n != 1) {
        ThrowWriteError(path_, FileStep::Open, n < 0 ? LastError() : ErrorOf(std::errc::io_error));
    }
    return byte;
}

std::size_t AppendableFile::Read(std::uint64_t offset, char* into, std::size_t size) {
    if (!regular_) {
        return 0;
    }
    for (;;) {
        // A regular file gives less than asked for only at its end.
        const ssize_t n =
            ::pread(static_cast<int>(handle_), into, size, static_cast<off_t>(offset));
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            ThrowWriteError(path_, FileStep::Open, LastError());
        }
    }
}

void AppendableFile::Append(std::string_view bytes) {
    const int fd = static_cast<int>(handle_);
    // O_APPEND puts the bytes at the very end, even if a program that ignores our locks made
    // the file grow meanwhile.
    auto error = posix::WriteAll(fd, bytes, -1);
    if (!error) {
        ReachFaultPoint("appended");
    }
    if (!error && regular_) {
        error = posix::SyncData(fd);  // the line is on disk before the user hears it was added
    }
    if (error) {
        // Leave no partial line behind. A device such as /dev/full has nothing to cut back, an
        // append-only file refuses, and the write error is the one worth reporting either way.
        if (regular_) {
            [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(size_));
        }
        ThrowWriteError(path_, FileStep::Write, error);
    }
}

void AppendableFile::Close() {
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    if (::close(fd) != 0) {
        ThrowWriteError(path_, FileStep::Close, LastError());
    }
}

std::string ReadFileContent(std::u16string_view path) {
    const std::string native = ToSystemCodePage(path);
    if (native.find('\0') != std::string::npos) {
        ThrowReadError(path, ErrorOf(std::errc::invalid_argument));
    }
    // Without O_NONBLOCK a named pipe would block the open until somebody writes to it.
    posix::UniqueFd fd(::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        ThrowReadError(path, LastError());
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        ThrowReadError(path, LastError());
    }
    if (S_ISDIR(st.st_mode)) {
        ThrowReadError(path, ErrorOf(std::errc::is_a_directory));
    }
    if (!S_ISREG(st.st_mode)) {
        ThrowReadError(path, ErrorOf(std::errc::invalid_argument));
    }
    std::string content;
    if (const auto error = posix::ReadAll(fd.get(), content)) {
        ThrowReadError(path, error);
    }
    return content;
}

namespace {

void ReplaceAndClose(std::u16string_view path, posix::LockedFile& file,
                     std::span<const std::string_view> bytes) {
    posix::ReplaceContent(path, file, bytes);
    if (::close(file.fd.release()) != 0) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
}

void ReplaceAndClose(std::u16string_view path, posix::LockedFile& file, std::string_view bytes) {
    ReplaceAndClose(path, file, std::span<const std::string_view>(&bytes, 1));
}

// The content of the locked file, read once, into memory that is not cleared first.
std::string_view ContentOf(std::u16string_view path, const posix::LockedFile& file,
                           std::unique_ptr<char[]>& memory) {
    std::size_t size = 0;
    if (S_ISREG(file.st.st_mode)) {
        if (const auto error = posix::ReadAll(file.fd.get(), memory, size)) {
            ThrowWriteError(path, FileStep::Open, error);
        }
    }
    return {memory.get(), size};
}

}  // namespace

void ReplaceFileContent(std::u16string_view path, std::string_view bytes) {
    posix::LockedFile file = posix::OpenLocked(path, posix::OpenFor::Replace);
    ReplaceAndClose(path, file, bytes);
}

std::u16string KeptCopyPath(std::u16string_view path) {
    std::string native = ToSystemCodePage(path);
    if (char* resolved = ::realpath(native.c_str(), nullptr)) {
        native = resolved;
        std::free(resolved);
    }
    return FromSystemCodePage(native + std::string(KeptCopySuffix));
}

void ReplaceFileContentKeepingOld(std::u16string_view path, std::string_view bytes,
                                  const BeforeReplace& beforeWrite) {
    const auto record = [&](std::string_view old) {
        if (beforeWrite) {
            beforeWrite(old, bytes);
        }
    };
    // A file that was not there has no content to keep; the open below creates it empty.
    struct stat before {};
    const bool absent = ::stat(ToSystemCodePage(path).c_str(), &before) != 0 && errno == ENOENT;
    posix::LockedFile file = posix::OpenLocked(path, posix::OpenFor::Replace);
    if (absent && S_ISREG(file.st.st_mode) && file.st.st_size == 0) {
        // A copy of an earlier file would be taken for what this reset replaced.
        if (const std::error_code kept = posix::DropKeptCopy(file.where)) {
            RefuseOverOlderCopy(path, posix::KeptCopyShown(file.where), kept);
        }
        record({});
        ReplaceAndClose(path, file, bytes);
        return;
    }
    if (S_ISREG(file.st.st_mode)) {
        std::string old;
        if (const auto error = posix::ReadAll(file.fd.get(), old)) {
            ThrowWriteError(path, FileStep::Open, error);
        }
        posix::KeptCopy kept(path, file.where);
        const std::error_code refused = kept.Save(file.st, old);
        if (refused && posix::KeptCopyExists(file.where)) {
            RefuseOverOlderCopy(path, posix::KeptCopyShown(file.where), refused);
        }
        ReachFaultPoint("kept-before-reset");
        record(old);
        ReplaceAndClose(path, file, bytes);
        kept.Commit();
        return;
    }
    record({});
    ReplaceAndClose(path, file, bytes);
}

bool RestoreKeptContent(std::u16string_view path, const BeforeReplace& beforeWrite) {
    posix::LockedFile file = posix::OpenLocked(path, posix::OpenFor::Replace);
    const std::optional<std::string> kept = posix::ReadKeptCopy(path, file.where);
    if (!kept) {
        return false;
    }
    if (beforeWrite) {
        std::string old;
        if (S_ISREG(file.st.st_mode)) {
            if (const auto error = posix::ReadAll(file.fd.get(), old)) {
                ThrowWriteError(path, FileStep::Open, error);
            }
        }
        beforeWrite(old, *kept);
    }
    ReplaceAndClose(path, file, *kept);
    return true;
}

std::optional<std::string> ReadKeptContent(std::u16string_view path) {
    const std::string native = ToSystemCodePage(path);
    posix::OpenedFile file;
    try {
        file = posix::OpenThroughPath(path, native, O_RDONLY | O_NONBLOCK, 0);
    } catch (const WriteError& error) {
        // A restore creates a missing file; its kept copy is then looked for in the folder that
        // the path names, reached without any link.
        if (error.Reason() != std::errc::no_such_file_or_directory) {
            throw;
        }
        file.where.shown = native;
    }
    posix::OpenFolderOf(path, file.where);
    return posix::ReadKeptCopy(path, file.where, posix::KeptCopyOwner::SelfOrRoot);
}

void EditFileContent(std::u16string_view path, const ContentEdit& edit) {
    posix::LockedFile file = posix::OpenLocked(path, posix::OpenFor::Replace);
    std::unique_ptr<char[]> memory;
    if (const std::optional<std::string> bytes = edit(ContentOf(path, file, memory))) {
        ReplaceAndClose(path, file, *bytes);
    }
}

void EditFileContentInPieces(std::u16string_view path, const PiecesEdit& edit) {
    posix::LockedFile file = posix::OpenLocked(path, posix::OpenFor::Replace);
    std::unique_ptr<char[]> memory;
    if (const std::optional<ContentPieces> pieces = edit(ContentOf(path, file, memory))) {
        ReplaceAndClose(path, file, *pieces);
    }
}

}  // namespace torvane
