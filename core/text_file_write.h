#pragma once

#include <string>
#include <string_view>

namespace torvane {

// Writes the text and LineBreak to the file, in the system code page. With append the file is
// created if missing and the line is added at its end, on a line of its own; otherwise the
// file's whole content is replaced. Throws WriteError and leaves the file as it was.
void WriteTextFile(std::u16string_view text, std::u16string_view path, bool append);

// The bytes that WriteTextFile writes for the text: the text in the system code page and its
// line break.
std::string TextFileLine(std::u16string_view text);

}  // namespace torvane
