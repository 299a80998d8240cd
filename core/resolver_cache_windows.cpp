#include "resolver_cache.h"

#include <windows.h>

namespace torvane {

// DnsFlushResolverCache is exported by dnsapi.dll but declared in no SDK header; it is looked
// up at run time, so a system without it still runs the program.
void FlushResolverCache() {
    HMODULE dnsapi = ::LoadLibraryW(L"dnsapi.dll");
    if (dnsapi == nullptr) {
        return;
    }
    using FlushFunction = BOOL(WINAPI*)();
    // Through void (*)(), the one function type that every other converts from without warning.
    const auto flush = reinterpret_cast<FlushFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(dnsapi, "DnsFlushResolverCache")));
    if (flush != nullptr) {
        flush();
    }
    ::FreeLibrary(dnsapi);
}

}  // namespace torvane
