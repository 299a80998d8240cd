#pragma once

#include <string>
#include <string_view>

namespace torvane {

// Every caller names the hosts file: the program passes HostsFilePath, tests a file of
// their own.

// Checks the domain and the address as typed and, when both pass, appends
// "address TAB domain" to the hosts file. Returns the one message for the user.
// A failed write throws WriteError instead of returning a message.
std::u16string AddMapping(std::u16string_view domain, std::u16string_view address,
                          std::u16string_view hostsPath);

// Replaces the hosts file with the text plus this system's line break (LineBreak). Throws
// WriteError on failure.
void ResetHostsFile(std::u16string_view text, std::u16string_view hostsPath);

}  // namespace torvane
