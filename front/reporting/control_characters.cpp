#include "reporting/control_characters.h"

#include "reporting/pdf_text.h"

#include <cstdint>

namespace xps2pdf {

namespace {

// The code point of the well-formed UTF-8 sequence of length bytes at at.
std::uint32_t codePointAt(const std::string &text, std::size_t at, std::size_t length)
{
    static const unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t point = static_cast<unsigned char>(text[at]) & leadMask[length];
    for (std::size_t i = 1; i < length; ++i)
        point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return point;
}

bool isC1OrBidiControl(std::uint32_t point)
{
    return (point >= 0x80 && point <= 0x9F) || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

// How many bytes of the character at at are written as \xHH escapes (0 when
// it stays as it is, or takes an escape of a letter).
std::size_t escapedBytesAt(const std::string &text, std::size_t at, bool allNonUtf8)
{
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F)
        return c == '\n' || c == '\r' || c == '\t' ? 0 : 1;
    if (c < 0x80)
        return 0;
    std::size_t length = utf8SequenceAt(text, at);
    if (length == 0)
        return allNonUtf8 || c <= 0x9F ? 1 : 0;
    return isC1OrBidiControl(codePointAt(text, at, length)) ? length : 0;
}

// True when a backslash before text[at] would read as the start of an escape.
bool startsAnEscape(const std::string &text, std::size_t at, bool allNonUtf8)
{
    unsigned char c = static_cast<unsigned char>(text[at]);
    return c == '\\' || c == 'n' || c == 'r' || c == 't' || c == 'x' || c == '\n' || c == '\r' ||
           c == '\t' || escapedBytesAt(text, at, allNonUtf8) > 0;
}

std::string escaped(const std::string &text, bool allNonUtf8)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            bool doubled = i + 1 < text.size() && startsAnEscape(text, i + 1, allNonUtf8);
            out += doubled ? "\\\\" : "\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (std::size_t bytes = escapedBytesAt(text, i, allNonUtf8)) {
            for (std::size_t k = 0; k < bytes; ++k) {
                unsigned char b = static_cast<unsigned char>(text[i + k]);
                out += "\\x";
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            i += bytes;
            continue;
        } else {
            // A character stays whole (a UTF-8 sequence is not split).
            std::size_t length = c < 0x80 ? 1 : utf8SequenceAt(text, i);
            out.append(text, i, length > 0 ? length : 1);
            i += length > 0 ? length : 1;
            continue;
        }
        ++i;
    }
    return out;
}

}  // namespace

std::string escapeControlCharacters(const std::string &text)
{
    return escaped(text, false);
}

std::string escapeToUtf8(const std::string &text)
{
    return escaped(text, true);
}

}  // namespace xps2pdf
