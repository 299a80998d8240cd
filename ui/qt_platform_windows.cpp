#include "qt_platform.h"

namespace torvane {

// Windows has one platform.
StartupPlatform::StartupPlatform() = default;

void StartupPlatform::Release() {}

void EndBeforeWaylandTeardown(int /*status*/) {}

}  // namespace torvane
