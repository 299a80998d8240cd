#pragma once

#include <system_error>

namespace torvane::windows {

// Win32 error values with the system's own text, which compare equal to the portable errc
// values (access denied to std::errc::permission_denied, a full disk to no_space_on_device),
// so that callers need not know the platform's numbers.
const std::error_category& Win32Category();

}  // namespace torvane::windows
