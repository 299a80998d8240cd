#include "hosts_file.h"
#include "module1.h"

namespace torvane {

void ResetHostsFile(std::u16string_view text, std::u16string_view hostsPath) {
    WriteTextFile(text, hostsPath, false);
}

}  // namespace torvane
