#pragma once

#include <string_view>

namespace torvane {

// The one place that knows where the operating system keeps its hosts file.
#ifdef _WIN32
inline constexpr std::u16string_view HostsFilePath = u"C:\\WINDOWS\\system32\\drivers\\etc\\hosts";
#else
inline constexpr std::u16string_view HostsFilePath = u"/etc/hosts";
#endif

}  // namespace torvane
