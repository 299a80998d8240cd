#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QGuiApplication>
#include <QLatin1StringView>
#include <QtGlobal>

#include "qt_platform.h"

namespace torvane {

namespace {
constexpr char PlatformVariable[] = "QT_QPA_PLATFORM";
}  // namespace

StartupPlatform::StartupPlatform() {
    if (qEnvironmentVariableIsEmpty(PlatformVariable) && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Qt tries them in this order and takes the first that connects.
        chosen_ = qputenv(PlatformVariable, QByteArrayLiteral("xcb;wayland"));
    }
}

void StartupPlatform::Release() {
    if (chosen_) {
        qunsetenv(PlatformVariable);
        chosen_ = false;
    }
}

// "wayland", or "wayland-egl" and the like where the user chose one.
void EndBeforeWaylandTeardown(int status) {
    if (QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
}

}  // namespace torvane
