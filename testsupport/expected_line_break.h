#pragma once

#include <string>

namespace torvane::testsupport {

// The line break that each system's own tools expect at the end of a line of the hosts file.
// Spelled out here, apart from the code under test, so that the tests pin it on each system.
#ifdef _WIN32
inline const std::string Eol = "\r\n";
#else
inline const std::string Eol = "\n";
#endif

}  // namespace torvane::testsupport
