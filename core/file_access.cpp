#include "file_access.h"

#include <utility>

#include "errors.h"

namespace torvane {

namespace {

std::u16string_view StepText(FileStep step) {
    switch (step) {
        case FileStep::Open:
            return u"无法打开文件";
        case FileStep::Lock:
            return u"无法锁定文件";
        case FileStep::Write:
            return u"无法写入数据";
        case FileStep::Close:
            return u"无法关闭文件";
    }
    return u"无法写入文件";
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
    std::u16string message = u"写入文件“";
    message += path;
    message += u"”失败：";
    message += StepText(step);
    message += u"（";
    message += SystemErrorText(reason);
    message += u"）。";
    if (IsAccessDenied(reason)) {
        message +=
            RunsWithAdminRights()
                ? u"本程序已有管理员或 root 权限，但该文件受到保护（例如设置了不可更改属性），"
                  u"请先解除保护。"
                : u"修改该文件需要管理员或 root 权限，请以管理员或 root 身份运行本程序。";
    }
    throw WriteError(std::move(message), reason);
}

void ThrowReadError(std::u16string_view path, std::error_code reason) {
    std::u16string message = u"读取文件“";
    message += path;
    message += u"”失败（";
    message += SystemErrorText(reason);
    message += u"）。";
    throw ReadError(std::move(message), reason);
}

void ThrowRefusal(std::u16string_view path, std::u16string_view why, std::error_code reason,
                  OutcomeCode code) {
    std::u16string message = u"写入文件“";
    message += path;
    message += u"”失败：";
    message += why;
    message += u"。";
    throw WriteError(std::move(message), reason, code);
}

void RefuseOverOlderCopy(std::u16string_view path, std::u16string_view kept,
                         std::error_code reason) {
    std::u16string why = u"无法在它旁边保存初始化之前的内容（";
    why += SystemErrorText(reason);
    why += u"），而那里还有更早保存的";
    why += kept;
    why += u"，恢复时会被误用，因此本次没有任何改动";
    ThrowRefusal(path, why, reason);
}

void RefuseForeignKeptCopy(std::u16string_view path, std::u16string_view kept) {
    std::u16string why(kept);
    why += u"不是本程序保存的副本，为安全起见不使用它";
    ThrowRefusal(path, why, std::make_error_code(std::errc::permission_denied));
}

}  // namespace torvane
