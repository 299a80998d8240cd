#include "mount_test.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

void MountTest::FillUp(const std::string& folder, std::size_t spare) {
    const std::string spacer = folder + "/spacer";
    testsupport::WriteBytes(spacer, std::string(spare, 's'));
    FILE* out = std::fopen((folder + "/filler").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    // Top up the last partial block a byte at a time.
    while (std::fputc('f', out) != EOF && std::fflush(out) == 0) {
    }
    std::fclose(out);
    std::filesystem::remove(spacer);
}

}  // namespace torvane
