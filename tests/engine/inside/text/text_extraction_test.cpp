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

// A font whose glyphs have no names, as the fonts that printer drivers
// subset often are: its post table says version 3, which lists none.
std::string withoutGlyphNames(std::string font)
{
    std::size_t post = tableAt(font, "post");
    font.replace(post, 4, std::string("\x00\x03\x00\x00", 4));
    return font;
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

// Fonts without glyph names, whose glyphs all get codes of the writer's
// own: lines of a few hundred different glyphs (more than one simple font
// of the PDF holds), each line's glyphs met again on every page, lines of
// one part of a font after lines of another. Every page reads back as the
// characters its lines were written from.
TEST_F(TextExtractionTest, GlyphsWithoutNamesReadBackOnEveryPage)
{
    XpsPackage package;
    std::vector<Font> fonts;
    for (const char *file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
        std::string bytes = withoutGlyphNames(siblingFont(file));
        fonts.push_back({package.addFont(bytes, /*obfuscated=*/true), FontGlyphs(bytes)});
    }
    const std::vector<std::string> lines = {
        "Invoice 4711 of 2024-07-12: 12 x 4.25 EUR, paid.",
        "\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF"
        "\u00D0\u00D1\u00D2\u00D3\u00D4\u00D5\u00D6\u00D8\u00D9\u00DA\u00DB\u00DC\u00DD\u00DE\u00DF",
        "\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF"
        "\u00F0\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8\u00F9\u00FA\u00FB\u00FC\u00FD\u00FE\u00FF",
        "\u0391\u0392\u0393\u0394\u0395\u0396\u0397\u0398\u0399\u039A\u039B\u039C\u039D\u039E\u039F"
        "\u03A0\u03A1\u03A3\u03A4\u03A5\u03A6\u03A7\u03A8\u03A9 \u03B1\u03B2\u03B3\u03B4\u03B5\u03B6"
        "\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC\u03BD\u03BE\u03BF\u03C0\u03C1\u03C3\u03C4\u03C5\u03C6"
        "\u03C7\u03C8\u03C9",
        "\u0410\u0411\u0412\u0413\u0414\u0415\u0416\u0417\u0418\u0419\u041A\u041B\u041C\u041D\u041E"
        "\u041F\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427\u0428\u0429\u042A\u042B\u042C\u042D"
        "\u042E\u042F",
        "\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043A\u043B\u043C\u043D\u043E"
        "\u043F\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449\u044A\u044B\u044C\u044D"
        "\u044E\u044F",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 !#$%()*+-/;=>?@[]^_{|}~",
    };
    const int pages = 6;
    std::vector<std::string> expected(pages);
    for (int page = 0; page < pages; ++page) {
        std::string markup;
        double y = 60;
        for (const Font &font : fonts) {
            // The first page in the order above, later pages in another.
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string &text = lines[(i * (page + 1)) % lines.size()];
                markup += driverLine(font, y, text, /*withUnicode=*/true);
                y += 14;
                expected[page] += text;
            }
        }
        package.addPage(markup);
    }

    PdfDocument pdf(convert(package, "unnamed-glyphs"));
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
