#include "netstring.h"

#include <limits>

#include "protocol_error.h"

namespace torvane {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// What stands at an offset, for a message that must stay readable whatever the byte is.
std::string Found(std::string_view bytes, std::size_t offset) {
    if (offset >= bytes.size()) {
        return "the end of the input";
    }
    const auto byte = static_cast<unsigned char>(bytes[offset]);
    if (byte >= 0x21 && byte <= 0x7E) {
        return std::string("'") + static_cast<char>(byte) + "'";
    }
    static constexpr char Hex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + Hex[byte >> 4] + Hex[byte & 0xF];
}

}  // namespace

void AppendNetstring(std::string& out, std::string_view bytes) {
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
    out += ',';
}

std::string_view NetstringReader::Next() {
    const std::size_t field = ++fieldsRead_;
    const std::size_t start = offset_;
    auto fail = [&](const std::string& what) {
        throw ProtocolError("field " + std::to_string(field) + " (at byte offset " +
                            std::to_string(start) + "): " + what);
    };

    std::size_t length = 0;
    std::size_t digits = 0;
    while (offset_ < bytes_.size() && IsDigit(bytes_[offset_])) {
        const auto digit = static_cast<std::size_t>(bytes_[offset_] - '0');
        if (length > (std::numeric_limits<std::size_t>::max() - digit) / 10) {
            fail("the length is too large");
        }
        length = length * 10 + digit;
        ++digits;
        ++offset_;
    }
    if (digits == 0) {
        fail("expected a decimal length, found " + Found(bytes_, offset_));
    }
    // "00:" or "03:" would give a field two spellings; the window and the writer must agree
    // byte for byte on what was sent.
    if (digits > 1 && bytes_[start] == '0') {
        fail("the length has a leading zero");
    }
    if (offset_ == bytes_.size() || bytes_[offset_] != ':') {
        fail("expected ':' after the length, found " + Found(bytes_, offset_));
    }
    ++offset_;
    if (length > bytes_.size() - offset_) {
        fail("the length is " + std::to_string(length) + " but only " +
             std::to_string(bytes_.size() - offset_) + " bytes follow");
    }
    const std::string_view content = bytes_.substr(offset_, length);
    offset_ += length;
    if (offset_ == bytes_.size() || bytes_[offset_] != ',') {
        fail("expected ',' after the " + std::to_string(length) + " bytes of the field, found " +
             Found(bytes_, offset_));
    }
    ++offset_;
    return content;
}

}  // namespace torvane
