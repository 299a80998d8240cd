#include "message_catalog.h"

#include <cstdint>

namespace torvane {

namespace {

constexpr std::uint32_t Magic = 0x950412de;
constexpr std::uint32_t SwappedMagic = 0xde120495;

std::uint32_t Word(std::string_view bytes, std::size_t offset, bool swapped) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
        value |= static_cast<std::uint32_t>(byte)
                 << (8U * static_cast<unsigned>(swapped ? 3 - i : i));
    }
    return value;
}

}  // namespace

MessageCatalog::MessageCatalog(const unsigned char* bytes, std::size_t size)
    : bytes_(reinterpret_cast<const char*>(bytes), size) {
    if (size < 20) {
        return;
    }
    const std::uint32_t magic = Word(bytes_, 0, false);
    if (magic != Magic && magic != SwappedMagic) {
        return;
    }
    swapped_ = magic == SwappedMagic;
    const std::size_t count = Word(bytes_, 8, swapped_);
    const std::size_t originals = Word(bytes_, 12, swapped_);
    const std::size_t translations = Word(bytes_, 16, swapped_);
    // Each table has count entries of a length and an offset; every string lies in the bytes.
    const auto tableFits = [&](std::size_t table) {
        if (table > size || count > (size - table) / 8) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t length = Word(bytes_, table + 8 * i, swapped_);
            const std::size_t offset = Word(bytes_, table + 8 * i + 4, swapped_);
            if (offset > size || length >= size - offset) {
                return false;
            }
        }
        return true;
    };
    if (tableFits(originals) && tableFits(translations)) {
        count_ = count;
        originals_ = originals;
        translations_ = translations;
    }
}

std::string_view MessageCatalog::Entry(std::size_t table, std::size_t index) const {
    const std::size_t length = Word(bytes_, table + 8 * index, swapped_);
    const std::size_t offset = Word(bytes_, table + 8 * index + 4, swapped_);
    return bytes_.substr(offset, length);
}

std::optional<std::string_view> MessageCatalog::Translate(std::string_view id) const {
    // msgfmt sorts the originals by their bytes.
    std::size_t low = 0;
    std::size_t high = count_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::string_view original = Entry(originals_, middle);
        if (original == id) {
            const std::string_view translation = Entry(translations_, middle);
            if (translation.empty()) {
                return std::nullopt;
            }
            return translation;
        }
        if (original < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return std::nullopt;
}

}  // namespace torvane
