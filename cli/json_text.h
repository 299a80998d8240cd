#pragma once

// JSON text for programs that read torvane-hosts' results, written with nlohmann-json. Every
// character outside printable ASCII is escaped (\uXXXX, pairs for characters beyond the BMP),
// so the text is pure ASCII: valid UTF-8 JSON in whatever code page a Windows console or a
// redirected output uses.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace torvane {

// Objects keep their members in the order they were given: readers see the documented order.
using Json = nlohmann::ordered_json;

// A JSON string of the text. An unpaired surrogate becomes U+FFFD.
Json JsonString(std::u16string_view text);

// The value as one line of JSON, without a line break.
std::string JsonText(const Json& value);

}  // namespace torvane
