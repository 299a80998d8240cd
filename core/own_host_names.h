#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// The names for the line that maps this machine to 127.0.1.1, as Debian's installer writes it
// ("127.0.1.1 box.example.org box"): the fully qualified name first where there is one, then
// the short name.
//
// The fully qualified name is the host name itself when it holds a dot; otherwise it is taken
// from the hosts text, where `hostname --fqdn` finds it: the first line that names the host
// and whose first name is the host name with a domain after it. Nothing is asked of DNS.
//
// A name goes in only when it is one plain host name: dot-separated labels of ASCII letters,
// digits, "-" and "_" (1 to 63 each, no "-" at either end, 253 in all), the last label not
// all digits, which a resolver would read as an address. Anything else could break the line
// or the file. No names at all when the host name is not such a name or when it is one of
// the loopback names of the stock file (localhost), which that file maps already.
std::vector<std::string> OwnHostNames(std::string_view hostName, std::string_view hostsText);

}  // namespace torvane
