// What a printer driver looks up in a TrueType font before it writes text:
// the glyph of each character and its advance. Enough of the font's tables
// (head, hhea, hmtx, cmap format 4) to write Glyphs elements with Indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A number as Glyphs attributes are written: at most two decimals, as few
// as it needs.
std::string hundredthsText(double value);

// The offset of a table of a TrueType font, found in its table directory;
// throws std::runtime_error when there is no such table.
std::size_t tableAt(const std::string &font, const char *tag);

// The font with the outline of every glyph damaged (its first contour
// ending before the outline's first point), the missing glyph's too, while
// the font's tables read well: a font whose glyphs cannot be loaded, only
// copied. Throws std::runtime_error where the tables do not say where the
// outlines are.
std::string withUnloadableOutlines(std::string font);

class FontGlyphs {
public:
    // Reads the tables from the font's bytes; throws std::runtime_error when
    // one is missing or damaged.
    explicit FontGlyphs(const std::string &fontBytes);

    // The glyph of a character from the basic multilingual plane, 0 for none.
    unsigned glyphOf(char32_t character) const;
    // A glyph's advance in hundredths of the em, as Indices give it.
    double advanceOf(unsigned glyph) const;

private:
    struct Segment {
        std::uint16_t start, end, delta, rangeOffset;
        std::size_t rangeAt;  // where the segment's idRangeOffset word is
    };
    std::string bytes_;
    std::vector<Segment> segments_;
    std::vector<std::uint16_t> advances_;
    unsigned unitsPerEm_ = 0;
};

// A line of text as printer drivers write it: every glyph index and advance
// given in Indices, beside the characters in UnicodeString. Characters of
// one byte (ASCII) only.
std::string indexedTextRun(const FontGlyphs &glyphs, const std::string &fontPart, double x,
                           double y, double size, const std::string &text,
                           const std::string &colour = "#FF000000");

}  // namespace testing_support
