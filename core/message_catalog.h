#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace torvane {

// A compiled gettext catalog (a .mo file, as msgfmt writes it) held in memory, read without
// libintl: the window and the privileged writer choose their language themselves, and Windows
// has no gettext. The bytes must outlive the catalog.
class MessageCatalog {
  public:
    // An empty catalog, which translates nothing, where the bytes are no well-formed catalog.
    MessageCatalog(const unsigned char* bytes, std::size_t size);

    // The translation of the message id, or nothing where the catalog has none.
    std::optional<std::string_view> Translate(std::string_view id) const;

  private:
    std::string_view Entry(std::size_t table, std::size_t index) const;

    std::string_view bytes_;
    std::size_t count_ = 0;
    std::size_t originals_ = 0;
    std::size_t translations_ = 0;
    bool swapped_ = false;
};

}  // namespace torvane
