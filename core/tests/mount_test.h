#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "mount_sandbox.h"
#include "temp_folder.h"

namespace torvane {

// Base of the tests that need a private mount namespace. Without root they skip with the
// reason on a developer's machine; under CI they fail, so they can never be skipped silently.
class MountTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Fills the file system that holds the folder until no byte fits, but for `spare` bytes.
    static void FillUp(const std::string& folder, std::size_t spare = 0);

    testsupport::TempFolder dir_;
    testsupport::MountSandbox mounts_;
};

}  // namespace torvane
