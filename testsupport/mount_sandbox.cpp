#include "mount_sandbox.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace torvane::testsupport {

std::string MountSandbox::Enter() {
    static const std::string failure = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno) +
                   " (these tests need root)";
        }
        // Without this, mounts made here would show in the machine's own namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("making / private: ") + std::strerror(errno);
        }
        return "";
    }();
    return failure;
}

std::string MountSandbox::SetHostName(std::string_view name) {
    static const std::string failure = []() -> std::string {
        if (::unshare(CLONE_NEWUTS) != 0) {
            return std::string("unshare(CLONE_NEWUTS): ") + std::strerror(errno) +
                   " (these tests need root)";
        }
        return "";
    }();
    if (!failure.empty()) {
        return failure;
    }
    if (::sethostname(name.data(), name.size()) != 0) {
        return std::string("sethostname: ") + std::strerror(errno);
    }
    return "";
}

MountSandbox::~MountSandbox() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
        ::umount2(it->c_str(), MNT_DETACH);
    }
}

void MountSandbox::Mount(const char* source, const std::string& target, const char* type,
                         unsigned long flags, const char* options) {
    if (::mount(source, target.c_str(), type, flags, options) != 0) {
        throw std::runtime_error("mount on " + target + ": " + std::strerror(errno));
    }
    if ((flags & MS_REMOUNT) == 0) {
        mounts_.push_back(target);
    }
}

void MountSandbox::Bind(const std::string& source, const std::string& target) {
    Mount(source.c_str(), target, nullptr, MS_BIND);
}

void MountSandbox::BindReadOnly(const std::string& path) {
    Bind(path, path);
    Mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY);
}

void MountSandbox::Tmpfs(const std::string& folder, const std::string& size) {
    std::filesystem::create_directory(folder);
    Mount("tmpfs", folder, "tmpfs", 0, ("size=" + size).c_str());
}

void MountSandbox::Overlay(const std::string& folder, const std::string& layers) {
    std::filesystem::create_directories(layers + "/upper");
    std::filesystem::create_directories(layers + "/work");
    const std::string options =
        "lowerdir=" + folder + ",upperdir=" + layers + "/upper,workdir=" + layers + "/work";
    Mount("overlay", folder, "overlay", 0, options.c_str());
}

}  // namespace torvane::testsupport
