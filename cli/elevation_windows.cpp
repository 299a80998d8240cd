#include "elevation.h"

#include "message_language.h"

namespace torvane {

// The program asks Windows for no elevation (its manifest says asInvoker), so that it runs in
// scripts and in any prompt; a change that needs administrator rights says where to get them.
ElevatedOutcome WriteWithRights(const WriterRequest& /*request*/, std::u16string_view /*hostsPath*/,
                                const WriteError& error) {
    return {ElevatedOutcome::Kind::Error,
            error.Message() + Tr(" Run this command again in a command prompt or PowerShell "
                                 "that runs as administrator."),
            {},
            error.Code()};
}

}  // namespace torvane
