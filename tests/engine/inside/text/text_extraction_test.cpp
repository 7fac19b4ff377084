// The text a reader copies from long documents that printer drivers write:
// every line its own Glyphs element, glyphs given by index and advance, a
// few embedded fonts used over and over, page after page. The engine keeps
// what it learns about a font from page to page and from one document to
// the next; the text must come out the same on every page and in every
// document, whatever the engine remembers.
#include "engine_test_support.h"

#include "font_glyphs.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;
using namespace engine_test;

namespace {

// A font beside the test font (the same family ships them together).
std::string siblingFont(const std::string &fileName)
{
    std::string path = XPS2PDF_TEST_FONT;
    return readFile(path.substr(0, path.rfind('/') + 1) + fileName);
}

struct Font {
    std::string part;
    FontGlyphs glyphs;
};

// The characters of UTF-8 text (of the basic multilingual plane).
std::vector<char32_t> characters(const std::string &text)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
        for (int k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

// A Glyphs element that gives each character's glyph by index and advance,
// optionally with the characters as its UnicodeString (UTF-8 text). The
// glyph of a character can be replaced, as drivers do for look-alikes.
std::string driverLine(const Font &font, double y, const std::string &text, bool withUnicode,
                       char replaced = 0, char replacement = 0)
{
    std::string indices;
    for (char32_t c : characters(text)) {
        unsigned glyph = font.glyphs.glyphOf(c == static_cast<unsigned char>(replaced) && replaced
                                                 ? static_cast<unsigned char>(replacement)
                                                 : c);
        if (!indices.empty())
            indices += ';';
        indices += std::to_string(glyph) + ',' + std::to_string(font.glyphs.advanceOf(glyph));
    }
    std::string markup = "<Glyphs Fill=\"#FF000000\" FontUri=\"" + font.part +
                         "\" FontRenderingEmSize=\"9.5\" OriginX=\"48\" OriginY=\"" +
                         std::to_string(y) + "\" Indices=\"" + indices + "\"";
    if (withUnicode)
        markup += " UnicodeString=\"" + text + "\"";
    return markup + "/>";
}

class TextExtractionTest : public testing::Test {
protected:
    std::string convert(const XpsPackage &package, const std::string &name)
    {
        std::string in = scratch_ / (name + ".xps");
        std::string out = scratch_ / (name + ".pdf");
        package.write(in);
        int code = runEngine(pdfSwitches(out) + std::vector<std::string>{in});
        EXPECT_EQ(code, 0) << engine::last_messages();
        return out;
    }

    ScratchDir scratch_;
};

// Many pages, three fonts (two of them obfuscated), lines with and without
// Unicode strings, and one glyph reached by two characters: the text of
// every page is the characters its lines were written from.
TEST_F(TextExtractionTest, PrinterDriverTextReadsBackOnEveryPage)
{
    XpsPackage package(XpsPackage::Flavour::OpenXps);
    std::vector<Font> fonts;
    for (const char *file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf"}) {
        std::string bytes = siblingFont(file);
        bool obfuscated = fonts.size() > 0;
        fonts.push_back({package.addFont(bytes, obfuscated), FontGlyphs(bytes)});
    }

    const int pages = 24;
    std::vector<std::string> expected(pages);
    for (int page = 0; page < pages; ++page) {
        std::string markup;
        int lines = 0;
        auto line = [&](const Font &font, const std::string &text, bool withUnicode,
                        char replaced = 0, char replacement = 0) {
            double y = 60 + 14 * lines++;
            markup += driverLine(font, y, text, withUnicode, replaced, replacement);
            // A glyph has one character in the PDF's map of the font: the
            // one it was first shown for ("O" here, in "Order").
            std::string readBack = text;
            for (char &c : readBack)
                c = c == replaced ? replacement : c;
            expected[page] += readBack;
        };
        std::string number = std::to_string(1000 + page * 37);
        line(fonts[1], "Statement of account, page " + std::to_string(page + 1), true);
        line(fonts[0], "Invoice " + number + " due on 2024-07-" + std::to_string(10 + page % 20),
             true);
        // Without a Unicode string the characters come from the font's map.
        line(fonts[2], "Total amount " + number + ".50 EUR", false);
        line(fonts[0], "Thank you for your order", false);
        // The glyph of "O" also stands for the digit 0 in this line, so one
        // glyph is reached by two characters; the line's other glyphs still
        // read back as their own characters.
        line(fonts[0], "Order 0" + number + " OK", true, '0', 'O');
        line(fonts[2], "Quantity, price and tax: 12 x 4.25", true);
        line(fonts[1], "Terms and conditions apply", false);
        // Glyphs that no one-byte code of the font reaches: the writer
        // places them by their names.
        line(fonts[page % 3], "\u201CPaid\u201D \u2013 don\u2019t forget", true);
        package.addPage(markup);
    }

    PdfDocument pdf(convert(package, "statements"));
    ASSERT_EQ(pdf.pageCount(), pages);
    for (int page = 0; page < pages; ++page)
        EXPECT_EQ(pdf.pageText(page), expected[page]) << "page " << page + 1;
}

// Documents converted one after the other by the same engine: the second
// uses other fonts for the same part names and text, so anything the engine
// kept about the first document's fonts would show as wrong characters.
TEST_F(TextExtractionTest, EachDocumentReadsBackWithItsOwnFonts)
{
    const std::string text = "Remittance advice 4711 \u2013 \u201Cpaid in full\u201D";
    const std::vector<std::vector<const char *>> documents = {
        {"DejaVuSans.ttf", "DejaVuSerif.ttf"},
        {"DejaVuSerif.ttf", "DejaVuSans-Bold.ttf"},
        {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"},
    };
    for (std::size_t d = 0; d < documents.size(); ++d) {
        SCOPED_TRACE("document " + std::to_string(d + 1));
        XpsPackage package;
        std::vector<Font> fonts;
        for (const char *file : documents[d]) {
            std::string bytes = siblingFont(file);
            fonts.push_back({package.addFont(bytes, /*obfuscated=*/true), FontGlyphs(bytes)});
        }
        for (int page = 0; page < 3; ++page) {
            package.addPage(driverLine(fonts[0], 100, text, true) +
                            driverLine(fonts[1], 130, text, false));
        }
        PdfDocument pdf(convert(package, "document" + std::to_string(d)));
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(pdf.pageText(page), text + text) << "page " << page + 1;
    }
}

}  // namespace
