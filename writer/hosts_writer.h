#pragma once

#include <string_view>

#include "writer_protocol.h"

namespace torvane {

// Carries out one request, as the writer received it, on the hosts file at hostsPath and
// returns the answer to send back. Bad requests, write errors and every other failure come
// back as answers; a request that is refused writes nothing. The program passes only
// HostsFilePath; the path is a parameter because the core takes it from every caller.
WriterAnswer HandleRequest(std::string_view requestBytes, std::u16string_view hostsPath);

}  // namespace torvane
