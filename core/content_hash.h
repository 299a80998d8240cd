#pragma once

// The hash by which the history knows a content again: XXH64 with seed 0, fed in pieces, so
// that a streaming read hashes the file as it goes and the hash after an append continues
// from the hash before it. It tells contents apart, not who made them: whoever may write the
// hosts file may write its history too.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {

class ContentHash {
  public:
    void Update(std::string_view bytes);
    std::uint64_t Digest() const;
    std::uint64_t Size() const { return size_; }

  private:
    std::array<std::uint64_t, 4> lanes_{0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full,
                                        0xC2B2AE3D27D4EB4Full, 0, 0 - 0x9E3779B185EBCA87ull};
    std::array<char, 32> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t size_ = 0;
};

std::uint64_t HashOf(std::string_view bytes);

// The hash as 16 lowercase hexadecimal digits, and back; nothing for any other text.
std::string HashText(std::uint64_t hash);
bool ParseHashText(std::string_view text, std::uint64_t& hash);

}  // namespace torvane
