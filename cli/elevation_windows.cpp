#include "elevation.h"

namespace torvane {

// The program asks Windows for no elevation (its manifest says asInvoker), so that it runs in
// scripts and in any prompt; a change that needs administrator rights says where to get them.
ElevatedOutcome WriteWithRights(const WriterRequest& /*request*/, std::u16string_view /*hostsPath*/,
                                const WriteError& error) {
    return {ElevatedOutcome::Kind::Error,
            error.Message() + u"请在以管理员身份运行的命令提示符或 PowerShell 中重新执行此命令。",
            {},
            error.Code()};
}

}  // namespace torvane
