// File names may hold any byte but '/' and NUL, line breaks and terminal
// escape sequences among them. Before a name (or a message that holds one)
// goes into the log or onto the terminal, its control characters are written
// as escapes, so that no name can add a line that looks like a log record,
// steer the terminal or turn the text around it backwards.
#pragma once

#include <string>

namespace xps2pdf {

// text with LF written as \n, CR as \r, tab as \t, and every other C0
// character and DEL as \xHH (two upper-case hex digits). The C1 controls (a
// byte from 0x80 to 0x9F outside any UTF-8 sequence, or a character from
// U+0080 to U+009F) and the bidirectional embeddings, overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069) are written as the \xHH escapes of
// their bytes. A backslash is written as \\ only where it would start such an
// escape: where it comes before n, r, t, x, a backslash or a character that
// is escaped. Everything else, UTF-8 included, stays as it is.
std::string escapeControlCharacters(const std::string &text);

// The same, and every other byte that is not part of well-formed UTF-8 as
// \xHH too: the result is UTF-8, and reads back to text byte for byte (the
// report's names, which JSON must hold as UTF-8).
std::string escapeToUtf8(const std::string &text);

}  // namespace xps2pdf
