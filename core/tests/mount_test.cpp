#include "mount_test.h"

#include <cstdlib>
#include <string>

namespace torvane {

void MountTest::SetUp() {
    const std::string why = testsupport::MountSandbox::Enter();
    if (why.empty()) {
        return;
    }
    if (std::getenv("CI") != nullptr) {
        FAIL() << "cannot run mount tests: " << why;
    }
    GTEST_SKIP() << "cannot run mount tests: " << why;
}

}  // namespace torvane
