// Texts of the document information in PDF string syntax.
#pragma once

#include <cstddef>
#include <string>

namespace xps2pdf {

// The body of a PDF literal string (without its parentheses) that a reader
// shows as text. ASCII text stays as it is, with backslashes and parentheses
// escaped and control characters written as octal escapes. Text holding any
// byte above 127 is read as UTF-8 (bytes that are not UTF-8 count as
// Latin-1) and written as UTF-16BE with a byte-order mark, every byte outside
// printable ASCII as an octal escape.
std::string pdfLiteralText(const std::string &text);

// The length of the well-formed UTF-8 sequence that starts at text[at] (1
// for ASCII), or 0 when none does there (a stray, cut, overlong or surrogate
// sequence, or one beyond Unicode).
std::size_t utf8SequenceAt(const std::string &text, std::size_t at);

}  // namespace xps2pdf
