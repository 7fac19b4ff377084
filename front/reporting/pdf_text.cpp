#include "reporting/pdf_text.h"

#include <cstdint>
#include <vector>

namespace xps2pdf {

namespace {

void appendEscaped(std::string &out, unsigned char byte)
{
    if (byte == '(' || byte == ')' || byte == '\\') {
        out += '\\';
        out += static_cast<char>(byte);
    } else if (byte >= 32 && byte < 127) {
        out += static_cast<char>(byte);
    } else {
        static const char digits[] = "01234567";
        out += '\\';
        out += digits[(byte >> 6) & 7];
        out += digits[(byte >> 3) & 7];
        out += digits[byte & 7];
    }
}

// The length of the UTF-8 sequence that lead starts, or 0 when it starts none.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xe)
        return 3;
    if ((lead >> 3) == 0x1e)
        return 4;
    return 0;
}

// The code point of the well-formed UTF-8 sequence of length at text[i], or
// -1 when the sequence is cut short, overlong, a surrogate or beyond Unicode.
long decodeSequence(const std::string &text, std::size_t i, int length)
{
    static const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length < 2 || i + length > text.size())
        return -1;
    long point = static_cast<unsigned char>(text[i]) & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next >> 6) != 2)
            return -1;
        point = (point << 6) | (next & 0x3f);
    }
    if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return -1;
    return point;
}

// The code points of text read as UTF-8; a byte that does not start a
// well-formed sequence stands for itself (Latin-1).
std::vector<std::uint32_t> codePoints(const std::string &text)
{
    std::vector<std::uint32_t> points;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = sequenceLength(lead);
        long point = decodeSequence(text, i, length);
        if (point < 0) {
            points.push_back(lead);
            ++i;
        } else {
            points.push_back(static_cast<std::uint32_t>(point));
            i += static_cast<std::size_t>(length);
        }
    }
    return points;
}

void appendUnit(std::string &out, std::uint32_t unit)
{
    appendEscaped(out, static_cast<unsigned char>(unit >> 8));
    appendEscaped(out, static_cast<unsigned char>(unit & 0xff));
}

}  // namespace

std::size_t utf8SequenceAt(const std::string &text, std::size_t at)
{
    int length = sequenceLength(static_cast<unsigned char>(text[at]));
    if (length == 1)
        return 1;
    return decodeSequence(text, at, length) < 0 ? 0 : static_cast<std::size_t>(length);
}

std::string pdfLiteralText(const std::string &text)
{
    std::string out;
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 128;
    if (ascii) {
        for (char c : text)
            appendEscaped(out, static_cast<unsigned char>(c));
        return out;
    }
    appendUnit(out, 0xfeff);
    for (std::uint32_t point : codePoints(text)) {
        if (point >= 0x10000) {
            point -= 0x10000;
            appendUnit(out, 0xd800 | (point >> 10));
            appendUnit(out, 0xdc00 | (point & 0x3ff));
        } else {
            appendUnit(out, point);
        }
    }
    return out;
}

}  // namespace xps2pdf
