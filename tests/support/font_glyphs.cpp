/*
 * Reads TrueType tables straight from the font's bytes to find glyphs and advances, and writes
 * them into XPS Glyphs elements. Table reads go through bigEndian, which checks the range, and
 * tables are found by tableAt. The FontGlyphs constructor copies the bytes and collects advances
 * and character segments; glyphOf and advanceOf then answer from these, and indexedTextRun joins
 * both for each character. A separate function damages the outlines of a font while leaving its
 * tables readable.
 */
#include "font_glyphs.h"

#include <cstdio>
#include <stdexcept>

namespace testing_support {

namespace {

// Reads a number of width bytes, at most four, high byte first: the bytes 01 02 give 258.
std::uint32_t bigEndian(const std::string &bytes, std::size_t at, std::size_t width)
{
    // Comparing with what is left after at, instead of adding at and width, cannot overflow.
    if (at > bytes.size() || width > bytes.size() - at)
        throw std::runtime_error("font: a table reaches past the end of the font");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

// Rounds to two decimals and strips what is not needed: 12.50 becomes "12.5" and 3.00 becomes "3".
// The point stops the stripping, so 100.00 keeps its own zeros and gives "100".
std::string hundredthsText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string shown = text;
    while (shown.back() == '0')
        shown.pop_back();
    if (shown.back() == '.')
        shown.pop_back();
    return shown;
}

std::size_t tableAt(const std::string &font, const char *tag)
{
    // The table count is at byte 4 and the records of 16 bytes start at byte 12. Each holds a tag,
    // a checksum, an offset and a length, so the offset is 8 bytes into it.
    std::size_t tables = bigEndian(font, 4, 2);
    for (std::size_t i = 0; i < tables; ++i) {
        std::size_t record = 12 + 16 * i;
        if (font.compare(record, 4, tag) == 0)
            return bigEndian(font, record + 8, 4);
    }
    throw std::runtime_error(std::string("font: no ") + tag + " table");
}

std::string withUnloadableOutlines(std::string font)
{
    std::size_t loca = tableAt(font, "loca"), glyf = tableAt(font, "glyf");
    // The head table says whether loca holds four-byte offsets or two-byte ones. The short ones
    // are stored halved, so a stored 50 means byte 100 of glyf.
    bool longOffsets = bigEndian(font, tableAt(font, "head") + 50, 2) != 0;
    std::size_t glyphs = bigEndian(font, tableAt(font, "maxp") + 4, 2);
    auto offset = [&](std::size_t glyph) -> std::size_t {
        return longOffsets ? bigEndian(font, loca + 4 * glyph, 4) : 2 * bigEndian(font, loca + 2 * glyph, 2);
    };
    for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
        std::size_t at = glyf + offset(glyph);
        // A glyph ends where the next one starts, and loca has one entry more than there are
        // glyphs, so glyph + 1 is valid for the last too. An outline needs its 10-byte header and
        // one contour end to be changed. A contour count of 0x8000 or more is negative and marks a
        // composite glyph, which has no contour ends there.
        bool simple = offset(glyph + 1) >= offset(glyph) + 12 && bigEndian(font, at, 2) < 0x8000;
        if (simple)
            font[at + 10] = font[at + 11] = '\xff';  // the first contour's last point: -1
    }
    return font;
}

FontGlyphs::FontGlyphs(const std::string &fontBytes) : bytes_(fontBytes)
{
    unitsPerEm_ = bigEndian(bytes_, tableAt(bytes_, "head") + 18, 2);
    std::size_t metrics = bigEndian(bytes_, tableAt(bytes_, "hhea") + 34, 2);
    std::size_t hmtx = tableAt(bytes_, "hmtx");
    // Each full hmtx record is an advance and a side bearing of two bytes each, hence the step of
    // 4. Only as many glyphs as hhea counts have one.
    for (std::size_t glyph = 0; glyph < metrics; ++glyph)
        advances_.push_back(static_cast<std::uint16_t>(bigEndian(bytes_, hmtx + 4 * glyph, 2)));
    if (unitsPerEm_ == 0 || advances_.empty())
        throw std::runtime_error("font: no metrics");

    std::size_t cmap = tableAt(bytes_, "cmap");
    std::size_t subtables = bigEndian(bytes_, cmap + 2, 2);
    // Stops at the first subtable that gives segments; platform 3 with encoding 1 is Unicode for
    // the basic multilingual plane.
    for (std::size_t i = 0; i < subtables && segments_.empty(); ++i) {
        std::size_t record = cmap + 4 + 8 * i;
        unsigned platform = bigEndian(bytes_, record, 2);
        unsigned encoding = bigEndian(bytes_, record + 2, 2);
        std::size_t at = cmap + bigEndian(bytes_, record + 4, 4);
        if (platform != 3 || encoding != 1 || bigEndian(bytes_, at, 2) != 4)
            continue;
        // The subtable stores twice the segment count. Four arrays of two-byte words follow, with
        // one padding word after the ends, which is the extra 2 in starts.
        std::size_t count = bigEndian(bytes_, at + 6, 2) / 2;
        std::size_t ends = at + 14, starts = ends + 2 * count + 2;
        std::size_t deltas = starts + 2 * count, ranges = deltas + 2 * count;
        for (std::size_t s = 0; s < count; ++s) {
            segments_.push_back({static_cast<std::uint16_t>(bigEndian(bytes_, starts + 2 * s, 2)),
                                 static_cast<std::uint16_t>(bigEndian(bytes_, ends + 2 * s, 2)),
                                 static_cast<std::uint16_t>(bigEndian(bytes_, deltas + 2 * s, 2)),
                                 static_cast<std::uint16_t>(bigEndian(bytes_, ranges + 2 * s, 2)),
                                 ranges + 2 * s});
        }
    }
    if (segments_.empty())
        throw std::runtime_error("font: no Unicode character map of format 4");
}

// Segments are ordered by their end, so the first one that ends at or after the character decides;
// if it starts later, the character lies in a gap and has no glyph.
unsigned FontGlyphs::glyphOf(char32_t character) const
{
    for (const Segment &segment : segments_) {
        if (character > segment.end)
            continue;
        if (character < segment.start)
            return 0;
        // The delta is added modulo 65536, which lets it act as a negative number: character 65
        // with delta 65507 gives 65572, and so glyph 36.
        if (segment.rangeOffset == 0)
            return (character + segment.delta) & 0xffff;
        // The range offset counts from the place of its own word, which is why each segment keeps
        // rangeAt. The delta applies to the glyph found there unless that is 0.
        std::size_t at = segment.rangeAt + segment.rangeOffset + 2 * (character - segment.start);
        unsigned glyph = bigEndian(bytes_, at, 2);
        return glyph == 0 ? 0 : (glyph + segment.delta) & 0xffff;
    }
    return 0;
}

double FontGlyphs::advanceOf(unsigned glyph) const
{
    // Glyphs past the last full record share its advance, as in fonts of fixed width. An advance
    // of 1024 in an em of 2048 gives 50.
    std::uint16_t units = glyph < advances_.size() ? advances_[glyph] : advances_.back();
    return units * 100.0 / unitsPerEm_;
}

std::string indexedTextRun(const FontGlyphs &glyphs, const std::string &fontPart, double x,
                           double y, double size, const std::string &text,
                           const std::string &colour)
{
    std::string indices, unicode;
    for (unsigned char character : text) {
        unsigned glyph = glyphs.glyphOf(character);
        if (!indices.empty())
            indices += ';';
        // Each entry is "glyph,advance", and semicolons part them: "36,50;37,55.6".
        indices += std::to_string(glyph) + ',' + hundredthsText(glyphs.advanceOf(glyph));
        switch (character) {
        case '&': unicode += "&amp;"; break;
        case '<': unicode += "&lt;"; break;
        case '"': unicode += "&quot;"; break;
        default: unicode += static_cast<char>(character);
        }
    }
    // An attribute value that starts with a brace would be read as markup, so "{}" goes before it;
    // "{a" is written as "{}{a".
    std::string shownText = !text.empty() && text[0] == '{' ? "{}" + unicode : unicode;
    return "<Glyphs Fill=\"" + colour + "\" FontUri=\"" + fontPart + "\" FontRenderingEmSize=\"" +
           hundredthsText(size) + "\" StyleSimulations=\"None\" OriginX=\"" + hundredthsText(x) +
           "\" OriginY=\"" + hundredthsText(y) + "\" Indices=\"" + indices + "\" UnicodeString=\"" +
           shownText + "\"/>";
}

}  // namespace testing_support
