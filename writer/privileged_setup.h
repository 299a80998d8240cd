#pragma once

namespace torvane {

// Makes the process state that the caller of pkexec handed down safe for one write to a
// system file: whatever was inherited must neither misdirect the answer, nor leave a new
// hosts file unreadable, nor cut a write short half-way. Call first thing in main.
void SetUpPrivilegedProcess();

}  // namespace torvane
