// File names may hold any byte but '/' and NUL, line breaks and terminal
// escape sequences among them. Before a name (or a message that holds one)
// goes into the log or onto the terminal, its control characters are written
// as escapes, so that no name can add a line that looks like a log record or
// steer the terminal.
#pragma once

#include <string>

namespace xps2pdf {

// text with LF written as \n, CR as \r, tab as \t, and every other C0
// character and DEL as \xHH (two upper-case hex digits). A backslash is
// written as \\ only where it would start such an escape: where it comes
// before n, r, t, x, a backslash or a control character. Everything else,
// UTF-8 included, stays as it is.
std::string escapeControlCharacters(const std::string &text);

}  // namespace xps2pdf
