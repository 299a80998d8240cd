#pragma once

// JSON text for programs that read torvane-hosts' results, written by hand: the few shapes it
// prints need no library. Every character outside printable ASCII is escaped (\uXXXX, pairs for
// characters beyond the BMP), so the text is pure ASCII: valid UTF-8 JSON in whatever code page
// a Windows console or a redirected output uses.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvane {

// A JSON string of the text. An unpaired surrogate becomes U+FFFD.
std::string JsonString(std::u16string_view text);

std::string JsonNumber(std::size_t value);
std::string JsonBool(bool value);

// An array of values, each already JSON.
std::string JsonArray(const std::vector<std::string>& values);

// An object of the names and values (each value already JSON), in that order.
std::string JsonObject(std::initializer_list<std::pair<std::string_view, std::string>> members);

}  // namespace torvane
