#pragma once

#include <functional>
#include <string>

namespace torvane {

// Runs a reset of the file with the text in a child process that ends at once, as a kill ends
// it (no destructors, no cleanup), when the reset reaches the named fault point. The test fails
// when the child ends any other way.
void KillResetAt(const std::string& hosts, const std::u16string& text, const std::string& point);

// The same for any change (POSIX only).
void KillChangeAt(const std::string& point, const std::function<void()>& change);

// The same for an add of the domain at the address.
void KillAddAt(const std::string& hosts, const std::u16string& domain,
               const std::u16string& address, const std::string& point);

}  // namespace torvane
