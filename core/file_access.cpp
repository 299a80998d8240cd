#include "file_access.h"

#include <utility>

#include "errors.h"
#include "message_language.h"

namespace torvane {

namespace {

std::u16string StepText(FileStep step) {
    switch (step) {
        case FileStep::Open:
            return Tr("the file cannot be opened");
        case FileStep::Lock:
            return Tr("the file cannot be locked");
        case FileStep::Write:
            return Tr("the data cannot be written");
        case FileStep::Close:
            return Tr("the file cannot be closed");
    }
    return Tr("the file cannot be written");
}

std::chrono::milliseconds& LockWait() {
    static std::chrono::milliseconds wait = ForeignLockWaitBound;
    return wait;
}

FaultPointHook& Hook() {
    static FaultPointHook hook;
    return hook;
}

}  // namespace

bool IsAccessDenied(std::error_code reason) {
    return reason == std::errc::permission_denied || reason == std::errc::operation_not_permitted;
}

std::chrono::milliseconds ForeignLockWait() {
    return LockWait();
}

void SetForeignLockWaitForTesting(std::chrono::milliseconds wait) {
    LockWait() = wait;
}

void SetFaultPointHookForTesting(FaultPointHook hook) {
    Hook() = std::move(hook);
}

void ReachFaultPoint(std::string_view point) {
    if (Hook()) {
        Hook()(point);
    }
}

void ThrowWriteError(std::u16string_view path, FileStep step, std::error_code reason) {
    std::u16string message = Filled(Tr("Writing the file \"%1$s\" failed: %2$s (%3$s)."),
                                    {path, StepText(step), SystemErrorText(reason)});
    if (IsAccessDenied(reason)) {
        message += RunsWithAdminRights()
                       ? Tr(" This program has administrator or root rights already, but the "
                            "file is protected (an immutable attribute, for example): lift the "
                            "protection first.")
                       : Tr(" Changing the file needs administrator or root rights: run this "
                            "program as administrator or root.");
    }
    throw WriteError(std::move(message), reason);
}

void ThrowReadError(std::u16string_view path, std::error_code reason) {
    throw ReadError(
        Filled(Tr("Reading the file \"%1$s\" failed (%2$s)."), {path, SystemErrorText(reason)}),
        reason);
}

void ThrowRefusal(std::u16string_view path, std::u16string_view why, std::error_code reason,
                  OutcomeCode code) {
    throw WriteError(Filled(Tr("Writing the file \"%1$s\" failed: %2$s."), {path, why}), reason,
                     code);
}

void RefuseOverOlderCopy(std::u16string_view path, std::u16string_view kept,
                         std::error_code reason) {
    ThrowRefusal(path,
                 Filled(Tr("the content before the reset cannot be kept beside it (%1$s), and an "
                           "older copy %2$s lies there, which a restore would take for this "
                           "one's, so nothing was changed"),
                        {SystemErrorText(reason), kept}),
                 reason);
}

void RefuseForeignKeptCopy(std::u16string_view path, std::u16string_view kept) {
    ThrowRefusal(path,
                 Filled(Tr("%1$s is not a copy that this program kept, so it is not used, to be "
                           "safe"),
                        {kept}),
                 std::make_error_code(std::errc::permission_denied));
}

}  // namespace torvane
