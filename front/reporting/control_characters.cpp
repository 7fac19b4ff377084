#include "reporting/control_characters.h"

namespace xps2pdf {

namespace {

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// True when a backslash before c would read as the start of an escape.
bool startsAnEscape(unsigned char c)
{
    return c == '\\' || c == 'n' || c == 'r' || c == 't' || c == 'x' || isControl(c);
}

}  // namespace

std::string escapeControlCharacters(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            bool doubled = i + 1 < text.size() && startsAnEscape(static_cast<unsigned char>(text[i + 1]));
            escaped += doubled ? "\\\\" : "\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (isControl(c)) {
            escaped += "\\x";
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

}  // namespace xps2pdf
