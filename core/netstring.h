#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvane {

// Netstrings ("<decimal length>:<bytes>,", https://cr.yp.to/proto/netstrings.txt) frame
// fields that may hold any byte, so a request can carry a hosts text with newlines and NUL
// bytes without escaping.
void AppendNetstring(std::string& out, std::string_view bytes);

// Reads netstrings one after another and accepts only the strict form: the length is one or
// more ASCII digits without a leading zero (a lone "0" is the empty field), then ':', exactly
// that many bytes, then ','. Anything else throws ProtocolError naming the field and the byte
// offset, so nothing that was not framed exactly as sent is ever taken as a field.
class NetstringReader {
  public:
    explicit NetstringReader(std::string_view bytes) : bytes_(bytes) {}

    bool AtEnd() const { return offset_ == bytes_.size(); }
    std::size_t Offset() const { return offset_; }
    std::size_t Remaining() const { return bytes_.size() - offset_; }
    std::size_t FieldsRead() const { return fieldsRead_; }

    // The next field, as a view into the bytes given to the constructor. After a throw the
    // reader is spent.
    std::string_view Next();

  private:
    std::string_view bytes_;
    std::size_t offset_ = 0;
    std::size_t fieldsRead_ = 0;
};

}  // namespace torvane
