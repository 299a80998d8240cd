#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvane::testsupport {

// Mounts that a test makes in a mount namespace of the test process's own, so that read-only
// mounts, full file systems and files mounted over /etc/hosts never reach the machine. The
// mounts are undone, last first, when the object goes. Needs root.
class MountSandbox {
  public:
    // Moves the process into its own mount namespace, once; returns why it could not, or an
    // empty text when it is in one.
    static std::string Enter();

    // Gives the process a host name of its own (a UTS namespace, entered once) and sets it;
    // returns why it could not, or an empty text. The machine's name is left alone.
    static std::string SetHostName(std::string_view name);

    MountSandbox() = default;
    ~MountSandbox();
    MountSandbox(const MountSandbox&) = delete;
    MountSandbox& operator=(const MountSandbox&) = delete;

    // mount(2), throwing std::runtime_error with the reason; a remount is not undone.
    void Mount(const char* source, const std::string& target, const char* type, unsigned long flags,
               const char* options = nullptr);
    void Bind(const std::string& source, const std::string& target);
    void BindReadOnly(const std::string& path);
    // A tmpfs of the given size ("64k") on the folder, which is created.
    void Tmpfs(const std::string& folder, const std::string& size);
    // A writable layer over the folder, its changes kept in `layers` (created), so that what a
    // write leaves beside a file mounted in the folder (such as /etc) stays in the namespace.
    void Overlay(const std::string& folder, const std::string& layers);

  private:
    std::vector<std::string> mounts_;
};

}  // namespace torvane::testsupport
