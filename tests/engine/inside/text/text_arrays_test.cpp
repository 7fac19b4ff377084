// Lines of text as printer drivers write them, every glyph with its own
// advance: the writer puts a line into one text array, writes its
// adjustments as coarsely as keeps each glyph within 1/20 of a device pixel
// of its place, and carries what rounding leaves over to the next glyph;
// also where a line holds a wide gap, more glyphs than one text array
// takes, or more different glyphs without names than one simple font has
// codes for; and a line that a clip leaves out entirely is not written.
#include "engine_test_support.h"

#include "font_glyphs.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "text/text.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;
using namespace engine_test;

namespace {

TEST(TextAdjustment, RoundedAsCoarselyAsAPixelAllows)
{
    const struct {
        double amount, emPixels, expected;
    } cases[] = {
        {-160.489, 14, -160},      // a small font: whole thousandths
        {-160.489, 100, -160},     // half a thousandth is 1/20 of a pixel
        {-160.489, 101, -160.5},   // beyond: tenths
        {-160.489, 1000, -160.5},
        {-160.489, 1001, -160.49}, // hundredths
        {-160.489, 10000, -160.49},
        {-160.489, 10001, -160.489},  // an em too large for any step: as it is
        {318.7, 14, 319},
        {0.4, 14, 0},
        {-0.6, 14, -1},
        {-160.489, 0, -160.489},   // no size known: as it is
    };
    for (const auto &c : cases)
        EXPECT_NEAR(xps2pdf_text_adjustment(c.amount, c.emPixels), c.expected, 1e-9)
            << c.amount << " at an em of " << c.emPixels << " pixels";
    EXPECT_TRUE(std::isnan(xps2pdf_text_adjustment(NAN, 14)));

    // Whatever the amount and size, the rounding moves a glyph by at most
    // 1/20 of a pixel.
    for (int i = 0; i < 20000; ++i) {
        double amount = (i * 7919 % 200000 - 100000) / 97.0;
        double em = 1 + i * 104729 % 9000 / 1.3;
        double rounded = xps2pdf_text_adjustment(amount, em);
        EXPECT_LE(std::fabs(rounded - amount) / 1000 * em, 0.05 + 1e-9) << amount << " " << em;
    }
}

// Where every glyph of a page's text stands, in points: the content is
// followed through its matrices, text positions and arrays, each code
// advanced by its width in the font's /Widths.
class GlyphPlacements : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit GlyphPlacements(QPDFObjectHandle fonts) : fonts_(fonts) {}

    using Matrix = PdfMatrix;

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        std::string op = object.getOperatorValue();
        if (op == "q") {
            saved_.push_back(ctm_);
        } else if (op == "Q" && !saved_.empty()) {
            ctm_ = saved_.back();
            saved_.pop_back();
        } else if (op == "cm" && operands_.size() == 6) {
            ctm_ = matrix(0).then(ctm_);
        } else if (op == "BT") {
            line_ = text_ = Matrix();
        } else if (op == "Tm" && operands_.size() == 6) {
            line_ = text_ = matrix(0);
        } else if (op == "Td" && operands_.size() == 2) {
            moveLine(number(0), number(1));
        } else if (op == "TL" && operands_.size() == 1) {
            leading_ = number(0);
        } else if (op == "T*") {
            moveLine(0, -leading_);
        } else if (op == "Tf" && operands_.size() == 2) {
            QPDFObjectHandle font = fonts_.getKey(operands_[0].getName());
            firstChar_ = font.getKey("/FirstChar").getIntValueAsInt();
            widths_ = font.getKey("/Widths").getArrayAsVector();
            size_ = number(1);
        } else if (op == "TJ" && operands_.size() == 1) {
            ++arrays;
            for (QPDFObjectHandle item : operands_[0].getArrayAsVector()) {
                if (item.isString()) {
                    for (unsigned char code : item.getStringValue())
                        show(code);
                } else {
                    double adjustment = item.getNumericValue();
                    if (adjustment != std::floor(adjustment))
                        ++fractionalAdjustments;
                    advance(-adjustment / 1000 * size_);
                }
            }
        } else if (op == "Tj" && operands_.size() == 1) {
            for (unsigned char code : operands_[0].getStringValue())
                show(code);
        }
        operands_.clear();
    }
    void handleEOF() override {}

    std::vector<double> x, y;  // each glyph's origin, in points
    int arrays = 0;
    int fractionalAdjustments = 0;

private:
    double number(std::size_t i) { return operands_[i].getNumericValue(); }
    Matrix matrix(std::size_t i)
    {
        return pdfMatrixOf({number(i), number(i + 1), number(i + 2), number(i + 3), number(i + 4),
                            number(i + 5)});
    }
    void moveLine(double tx, double ty)
    {
        Matrix move;
        move.e = tx;
        move.f = ty;
        line_ = text_ = move.then(line_);
    }
    void advance(double tx)
    {
        Matrix move;
        move.e = tx;
        text_ = move.then(text_);
    }
    void show(unsigned char code)
    {
        Matrix place = text_.then(ctm_);
        x.push_back(place.e);
        y.push_back(place.f);
        advance(widths_.at(code - firstChar_).getNumericValue() / 1000 * size_);
    }

    QPDFObjectHandle fonts_;
    std::vector<QPDFObjectHandle> operands_;
    std::vector<Matrix> saved_;
    Matrix ctm_, line_, text_;
    std::vector<QPDFObjectHandle> widths_;
    int firstChar_ = 0;
    double size_ = 0, leading_ = 0;
};

// A driver's line, and where the XPS puts each glyph's origin (in XPS
// units): the advances are the font's own moved by a fraction of a
// hundredth of the em, more or less, glyph by glyph; a line can have a gap
// of some ems after one glyph, as a tab leaves.
struct DriverLine {
    std::string markup;
    std::vector<double> x;
    double y = 0;
};

// UTF-8 of characters of the basic multilingual plane.
std::string utf8(const std::u32string &text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

DriverLine driverLine(const FontGlyphs &glyphs, const std::string &fontPart, double emSize,
                      double scale, const std::u32string &text, std::size_t gapAfter,
                      double gapEms)
{
    const double originX = 96 / scale, originY = 200 / scale;
    DriverLine line;
    std::string indices;
    double pen = originX;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned glyph = glyphs.glyphOf(text[i]);
        double advance = glyphs.advanceOf(glyph) + (static_cast<int>(i * 37 % 11) - 5) * 0.13;
        if (i == gapAfter)
            advance += gapEms * 100;
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s%u,%.2f", indices.empty() ? "" : ";", glyph, advance);
        indices += entry;
        line.x.push_back(pen * scale);
        pen += std::atof(std::strchr(entry, ',') + 1) / 100 * emSize;
    }
    line.y = originY * scale;
    char attributes[256];
    std::snprintf(attributes, sizeof attributes,
                  "FontRenderingEmSize=\"%g\" OriginX=\"%.4f\" OriginY=\"%.4f\" "
                  "RenderTransform=\"%g,0,0,%g,0,0\"",
                  emSize, originX, originY, scale, scale);
    line.markup = "<Glyphs Fill=\"#FF000000\" FontUri=\"" + fontPart + "\" " + attributes +
                  " Indices=\"" + indices + "\" UnicodeString=\"" + utf8(text) + "\"/>";
    return line;
}

// A font whose glyphs have no names (its post table says version 3), as
// the fonts that printer drivers subset often are: the writer gives their
// glyphs codes of its own, in as many simple fonts as they need.
std::string withoutGlyphNames(std::string font)
{
    std::size_t post = tableAt(font, "post");
    font.replace(post, 4, std::string("\x00\x03\x00\x00", 4));
    return font;
}

// Characters of some 300 different glyphs: Latin letters with accents,
// Greek and Cyrillic.
std::u32string manyLetters()
{
    std::u32string text;
    for (char32_t c = 0xC0; c <= 0x17F; ++c)
        text += c;
    for (char32_t c = 0x391; c <= 0x3C9; ++c)
        if (c != 0x3A2)
            text += c;
    for (char32_t c = 0x410; c <= 0x44F; ++c)
        text += c;
    return text;
}

TEST(TextArrays, ADriverLineIsOneArrayWithEveryGlyphInPlace)
{
    const std::string sentence =
        "Payment of the invoice is due within thirty days of the date of delivery, "
        "as the agreement between the parties says in its clause on terms.";
    const std::u32string words(sentence.begin(), sentence.end());
    std::u32string longLine;
    while (longLine.size() < 450)
        longLine += words + U' ';
    // At -r150 a device pixel is 0.48 pt; 1/20 of it, and the writer's
    // six significant digits of the line's matrices, make the tolerance.
    const double tolerance = 0.48 / 20 + 0.004;
    const struct {
        const char *what;
        double emSize, scale;  // FontRenderingEmSize, RenderTransform
        std::u32string text;
        bool named;             // the font's glyphs have names
        std::size_t gapAfter;   // the glyph after which a gap of gapEms follows
        double gapEms;
        int arrays;             // text arrays the line makes; 0: as many as it needs
        bool whole;             // adjustments in whole thousandths of the em
    } cases[] = {
        {"a 9-unit font drawn at 100 times under a transform", 327.68, 0.0274658, words, true, 0, 0, 1, true},
        {"body text", 12, 1, words, true, 0, 0, 1, true},
        {"a heading whose em spans some 190 device pixels", 120, 1, words.substr(0, 9), true, 0, 0, 1, false},
        {"a gap of six ems inside the line, as a tab leaves", 12, 1, words, true, 40, 6, 1, true},
        {"a line of 450 glyphs, more than one text array holds", 2.5, 1, longLine.substr(0, 450), true, 0, 0, 3, true},
        {"some 300 different glyphs without names, more than one simple font holds", 2.5, 1,
         manyLetters(), false, 0, 0, 0, true},
    };
    const std::string namedFont = testFontBytes(), unnamedFont = withoutGlyphNames(namedFont);
    FontGlyphs glyphs(namedFont);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        XpsPackage package;
        std::string font = package.addFont(c.named ? namedFont : unnamedFont, /*obfuscated=*/true);
        DriverLine line = driverLine(glyphs, font, c.emSize, c.scale, c.text, c.gapAfter, c.gapEms);
        package.addPage(line.markup);
        std::string in = scratch / "line.xps", out = scratch / "line.pdf";
        package.write(in);
        ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{in}), 0)
            << engine::last_messages();

        PdfDocument pdf(out);
        QPDFPageObjectHelper page(QPDFPageDocumentHelper(pdf.qpdf()).getAllPages().at(0));
        GlyphPlacements placements(page.getAttribute("/Resources", false).getKey("/Font"));
        page.parseContents(&placements);

        if (c.arrays > 0) {
            EXPECT_EQ(placements.arrays, c.arrays);
        }
        if (c.whole) {
            EXPECT_EQ(placements.fractionalAdjustments, 0);
        }
        if (!c.named) {
            EXPECT_EQ(pdf.pageText(0), utf8(c.text));
        }
        ASSERT_EQ(placements.x.size(), line.x.size());
        for (std::size_t i = 0; i < line.x.size(); ++i) {
            EXPECT_NEAR(placements.x[i], line.x[i] * 0.75, tolerance) << "glyph " << i;
            EXPECT_NEAR(placements.y[i], (1056 - line.y) * 0.75, tolerance) << "glyph " << i;
        }
    }
}

// The writer leaves out a line that lies entirely outside the clip, by the
// extent of its glyphs: each glyph's box, as far as its advance where that
// reaches further. A line reaching into the clip only by a gap between two
// of its words is kept; lines beside, before, above or below the clip are
// not.
TEST(TextExtent, ALineOutsideTheClipIsLeftOutAndOneReachingIntoItKept)
{
    const std::string text = "Payment terms";
    const std::u32string words(text.begin(), text.end());
    const std::size_t none = words.size(), afterPayment = 6;
    const struct {
        const char *what;
        double emSize, scale;    // FontRenderingEmSize, RenderTransform
        double clipLeft, clipTop, clipRight, clipBottom;  // page units; the line is at 96,200
        std::size_t gapAfter;    // the glyph after which a gap of 20 ems follows
        bool kept;
    } cases[] = {
        {"beside the clip, to its left", 12, 1, 300, 150, 400, 250, none, false},
        {"reaching into the clip", 12, 1, 150, 150, 400, 250, none, true},
        {"before the clip starts", 12, 1, 0, 150, 80, 250, none, false},
        {"above the clip", 12, 1, 0, 220, 400, 300, none, false},
        {"below the clip", 12, 1, 0, 0, 400, 150, none, false},
        {"reaching into the clip by the gap between its words", 12, 1, 200, 150, 300, 250,
         afterPayment, true},
        {"a driver's line beside the clip", 327.68, 0.0274658, 300, 150, 400, 250, none, false},
        {"a driver's line reaching into the clip", 327.68, 0.0274658, 150, 150, 400, 250, none,
         true},
    };
    const std::string font = testFontBytes();
    FontGlyphs glyphs(font);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        XpsPackage package;
        std::string part = package.addFont(font, /*obfuscated=*/true);
        DriverLine line = driverLine(glyphs, part, c.emSize, c.scale, words, c.gapAfter, 20);
        char clip[160];
        std::snprintf(clip, sizeof clip, "M %g,%g L %g,%g %g,%g %g,%g Z", c.clipLeft, c.clipTop,
                      c.clipRight, c.clipTop, c.clipRight, c.clipBottom, c.clipLeft, c.clipBottom);
        // The words drawn in the clip's canvas, and a mark outside it that
        // keeps the page from being empty.
        package.addPage("<Canvas Clip=\"" + std::string(clip) + "\">" + line.markup +
                        "</Canvas><Path Data=\"M 10,1000 L 20,1000 20,1010 Z\" Fill=\"#FF000000\"/>");
        std::string in = scratch / "clipped.xps", out = scratch / "clipped.pdf";
        package.write(in);
        ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{in}), 0)
            << engine::last_messages();
        PdfDocument pdf(out);
        EXPECT_EQ(pdf.pageText(0), c.kept ? text : "");
    }
}

}  // namespace
