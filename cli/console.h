#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// The program's arguments after its name, as Unicode text.
std::vector<std::u16string> ProgramArguments(int argc, char** argv);

// Writes the text (lines ended by LF) where the user or the calling script reads it: in the
// system's encoding, with its line ends. Returns false when the text could not be written.
bool WriteStandardOutput(std::u16string_view text);
bool WriteStandardError(std::u16string_view text);

// Every byte of standard input, as it comes (on Windows without the text mode's changes to line
// ends); read once, later calls give the same bytes. Nothing when it could not be read.
std::optional<std::string> ReadStandardInput();

// Standard input from now on as bytes, as they come (console_posix.cpp, console_windows.cpp).
void UseBinaryStandardInput();

}  // namespace torvane
