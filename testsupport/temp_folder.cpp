#include "temp_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace torvane::testsupport {

TempFolder::TempFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("torvane-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            // Readable by everyone: some tests drop to an unprivileged user inside it.
            std::filesystem::permissions(candidate, std::filesystem::perms(0755));
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(std::string_view name) const {
    return (std::filesystem::path(path_) / name).string();
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::u16string U16(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

std::size_t EntryCount(const std::string& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".torvane-history") || !entry.is_directory()) {
            ++count;
            continue;
        }
        for (const auto& inside : std::filesystem::directory_iterator(entry.path())) {
            count += static_cast<std::size_t>(inside.path().filename().string().starts_with("."));
        }
    }
    return count;
}

}  // namespace torvane::testsupport
