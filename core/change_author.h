#pragma once

// Who asked for a change, for its record in the history: the user who ran the program; behind
// pkexec the user that pkexec names, behind sudo the user that sudo names; on Windows the user
// of the session.

#include <string>

namespace torvane {

std::string ChangeAuthor();

}  // namespace torvane
