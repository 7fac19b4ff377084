// The one error message the program shows: a line on standard error.
#pragma once

#include <string>

namespace platform {

// Writes "Tarnel Command Line: " followed by text and a newline to standard
// error.
void showErrorMessage(const std::string &text);

}  // namespace platform
