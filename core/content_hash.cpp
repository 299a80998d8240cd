#include "content_hash.h"

#include <bit>
#include <cstring>

namespace torvane {

namespace {

static_assert(std::endian::native == std::endian::little, "XXH64 reads its words little-endian");

constexpr std::uint64_t Prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t Prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t Prime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t Prime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t Prime5 = 0x27D4EB2F165667C5ull;

std::uint64_t Word64(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint32_t Word32(const char* at) {
    std::uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t input) {
    lane += input * Prime2;
    return std::rotl(lane, 31) * Prime1;
}

std::uint64_t MergeRound(std::uint64_t hash, std::uint64_t lane) {
    hash ^= Round(0, lane);
    return hash * Prime1 + Prime4;
}

void Stripe(std::array<std::uint64_t, 4>& lanes, const char* at) {
    lanes[0] = Round(lanes[0], Word64(at));
    lanes[1] = Round(lanes[1], Word64(at + 8));
    lanes[2] = Round(lanes[2], Word64(at + 16));
    lanes[3] = Round(lanes[3], Word64(at + 24));
}

}  // namespace

void ContentHash::Update(std::string_view bytes) {
    if (bytes.empty()) {
        return;  // its data() may be null, which memcpy must not get
    }
    size_ += bytes.size();
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    if (pendingSize_ + bytes.size() < pending_.size()) {
        std::memcpy(pending_.data() + pendingSize_, at, bytes.size());
        pendingSize_ += bytes.size();
        return;
    }
    if (pendingSize_ > 0) {
        const std::size_t taken = pending_.size() - pendingSize_;
        std::memcpy(pending_.data() + pendingSize_, at, taken);
        Stripe(lanes_, pending_.data());
        at += taken;
        pendingSize_ = 0;
    }
    // Four lanes in registers, as the algorithm means them to run.
    std::array<std::uint64_t, 4> lanes = lanes_;
    for (; end - at >= 32; at += 32) {
        Stripe(lanes, at);
    }
    lanes_ = lanes;
    pendingSize_ = static_cast<std::size_t>(end - at);
    std::memcpy(pending_.data(), at, pendingSize_);
}

std::uint64_t ContentHash::Digest() const {
    std::uint64_t hash = 0;
    if (size_ >= 32) {
        hash = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
               std::rotl(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_) {
            hash = MergeRound(hash, lane);
        }
    } else {
        hash = Prime5;
    }
    hash += size_;
    const char* at = pending_.data();
    const char* const end = at + pendingSize_;
    for (; end - at >= 8; at += 8) {
        hash ^= Round(0, Word64(at));
        hash = std::rotl(hash, 27) * Prime1 + Prime4;
    }
    if (end - at >= 4) {
        hash ^= static_cast<std::uint64_t>(Word32(at)) * Prime1;
        hash = std::rotl(hash, 23) * Prime2 + Prime3;
        at += 4;
    }
    for (; at < end; ++at) {
        hash ^= static_cast<std::uint64_t>(static_cast<unsigned char>(*at)) * Prime5;
        hash = std::rotl(hash, 11) * Prime1;
    }
    hash ^= hash >> 33;
    hash *= Prime2;
    hash ^= hash >> 29;
    hash *= Prime3;
    hash ^= hash >> 32;
    return hash;
}

std::uint64_t HashOf(std::string_view bytes) {
    ContentHash hash;
    hash.Update(bytes);
    return hash.Digest();
}

std::string HashText(std::uint64_t hash) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) {
        text[static_cast<std::size_t>(i)] = Digits[hash & 0xF];
    }
    return text;
}

bool ParseHashText(std::string_view text, std::uint64_t& hash) {
    // A digit's value by its byte, 16 for any other: no branch on the digits, which are random
    // and mispredicted, where every frame and change of a log holds hashes to read.
    static constexpr auto Values = [] {
        std::array<std::uint8_t, 256> values{};
        values.fill(16);
        for (int i = 0; i < 10; ++i) {
            values[static_cast<std::size_t>('0' + i)] = static_cast<std::uint8_t>(i);
        }
        for (int i = 0; i < 6; ++i) {
            values[static_cast<std::size_t>('a' + i)] = static_cast<std::uint8_t>(10 + i);
        }
        return values;
    }();
    if (text.size() != 16) {
        return false;
    }
    std::uint64_t value = 0;
    unsigned others = 0;
    for (const char c : text) {
        const std::uint8_t digit = Values[static_cast<unsigned char>(c)];
        others |= digit;
        value = value << 4 | (digit & 0xFu);
    }
    if ((others & 16) != 0) {
        return false;
    }
    hash = value;
    return true;
}

}  // namespace torvane
