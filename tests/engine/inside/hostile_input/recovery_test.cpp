// Damaged documents lose only what is damaged: an element out of range is
// left out and its page goes on, a page that cannot be read is written blank
// at its size, a font or an image that cannot be used loses only what it
// draws. Each such document still fails with its reason. Markup that every
// reader accepts converts as a success.
#include "engine_test_support.h"

#include "font_glyphs.h"
#include "images.h"
#include "page_rendering.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"
#include "zip_reader.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace testing_support;
using namespace engine_test;

namespace {

const char kNotFinite[] = "Number that is not finite, or too large";

std::string square(double x = 0)
{
    return "<Path Data=\"M " + std::to_string(x) + ",0 l 100,0 0,100 -100,0 Z\" Fill=\"#FF000000\"/>";
}

// A package of three pages, the middle one holding the markup beside a
// square; {font} in the markup stands for the part name of the test font.
XpsPackage threePages(const std::string &markup)
{
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    std::string page = markup;
    for (std::size_t at; (at = page.find("{font}")) != std::string::npos;)
        page.replace(at, 6, font);
    package.addPage(square()).addPage(page + square(200)).addPage(square());
    return package;
}

// The package's bytes with the named part changed by edit.
std::string withPart(const std::string &zip, const std::string &name,
                     const std::function<void(std::string &)> &edit)
{
    std::vector<ZipPart> parts;
    if (!readZip(zip, parts))
        throw std::runtime_error("not a package");
    for (ZipPart &part : parts) {
        if (part.name == name) {
            edit(part.data);
            return writeZip(parts);
        }
    }
    throw std::runtime_error("no part " + name);
}

// The text with the first occurrence of what replaced.
std::function<void(std::string &)> replacing(const std::string &what, const std::string &with)
{
    return [what, with](std::string &text) {
        std::size_t at = text.find(what);
        if (at == std::string::npos)
            throw std::runtime_error("no " + what);
        text.replace(at, what.size(), with);
    };
}

// Repeats the text from the first from up to the end of the first to after
// it, right after itself, as damaged copies have it.
std::function<void(std::string &)> repeatingChunk(const std::string &from, const std::string &to)
{
    return [from, to](std::string &text) {
        std::size_t start = text.find(from);
        std::size_t end = start == std::string::npos ? start : text.find(to, start);
        if (end == std::string::npos)
            throw std::runtime_error("no " + from + " ... " + to);
        end += to.size();
        text.insert(end, text.substr(start, end - start));
    };
}

void put16(std::string &bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value & 0xff);
}

// A fill for the runs of pagesWithFont: a gradient, which glyphs take as
// the brush painted through their outlines.
const char kGradientFill[] =
    "<Glyphs.Fill><LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"0,0\" EndPoint=\"100,0\">"
    "<LinearGradientBrush.GradientStops><GradientStop Color=\"#FF000000\" Offset=\"0\"/>"
    "<GradientStop Color=\"#FF3366FF\" Offset=\"1\"/></LinearGradientBrush.GradientStops>"
    "</LinearGradientBrush></Glyphs.Fill>";

// A document whose middle page draws a run of text in the font, with a run
// in the test font on each page. The runs in the font have the attributes
// given, and the fill (black where none is given).
std::string pagesWithFont(const std::string &font, const std::string &attributes = "",
                          const std::string &fill = "")
{
    XpsPackage package;
    std::string sound = package.addFont(testFontBytes());
    std::string damaged = package.addFont(font, true);
    auto run = [](const std::string &part, const char *text, const std::string &more, const std::string &brush) {
        return "<Glyphs FontUri=\"" + part + "\"" + (brush.empty() ? " Fill=\"#FF000000\"" : "") +
               " UnicodeString=\"" + text + "\" OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\"" +
               more + (brush.empty() ? "/>" : ">" + brush + "</Glyphs>");
    };
    package.addPage(run(damaged, "Account statement", attributes, fill) + run(damaged, "Date", attributes, fill))
        .addPage(run(damaged, "Lost", attributes, fill) + square(200))
        .addPage(run(sound, "Three", "", ""));
    return package.bytes();
}

struct RecoveryCase {
    const char *name;
    std::function<std::string()> package;
    int pages;           // the pages the PDF keeps
    const char *reason;  // part of the reason, nullptr for a success
    int drawn;           // a page whose square beside the damage must be drawn, or -1
    const char *lastPageText = nullptr;  // text the last page must show
    const char *alsoDrawn = nullptr;     // an operator the page drawn must hold as well
    const char *alsoWith = nullptr;      // a switch the document is converted with as well, alike
};

const RecoveryCase kCases[] = {
    // Numbers that are not finite or beyond the limits.
    {"GlyphsEmSizeNaN",
     [] {
         return threePages("<Glyphs FontUri=\"{font}\" Fill=\"#FF000000\" UnicodeString=\"Hi\" OriginX=\"10\" "
                           "OriginY=\"50\" FontRenderingEmSize=\"NaN\"/>")
             .bytes();
     },
     3, kNotFinite, 1},
    {"GlyphsFarOffAtNegativeZero",
     [] {
         return threePages("<Glyphs FontUri=\"{font}\" Fill=\"#FF000000\" UnicodeString=\"Hi\" "
                           "OriginX=\"-100000\" OriginY=\"50\" FontRenderingEmSize=\"-0\"/>")
             .bytes();
     },
     3, nullptr, 1},
    {"ViewboxOfNumbersCutShort",
     [] {
         return threePages("<Path Data=\"M 0,0 L 50,0 50,50 Z\"><Path.Fill><VisualBrush "
                           "Viewbox=\"-1,1e9,1e,1e308\" Viewport=\"0,0,10,10\" TileMode=\"Tile\" "
                           "ViewboxUnits=\"Absolute\" ViewportUnits=\"Absolute\"><VisualBrush.Visual>" +
                           square() + "</VisualBrush.Visual></VisualBrush></Path.Fill></Path>")
             .bytes();
     },
     3, kNotFinite, 1},
    // Brushes out of range paint nothing; the path they fill is still
    // stroked.
    {"TileOfATinyViewboxOverAHugeViewport",
     [] {
         return threePages("<Path Data=\"M 0,0 L 50,0 50,50 Z\" Stroke=\"#FF000000\" StrokeThickness=\"2\">"
                           "<Path.Fill><VisualBrush "
                           "Viewbox=\"0,0,1e-30,1e-30\" Viewport=\"0,0,1e30,1e30\" TileMode=\"Tile\" "
                           "ViewboxUnits=\"Absolute\" ViewportUnits=\"Absolute\"><VisualBrush.Visual>" +
                           square() + "</VisualBrush.Visual></VisualBrush></Path.Fill></Path>")
             .bytes();
     },
     3, "Tiling brush with a viewbox, viewport or transform out of range", 1, nullptr, "S"},
    // Drawn as the engine clamps it: nothing is lost.
    {"GradientStartingFarOff",
     [] {
         return threePages("<Path Data=\"M 0,0 L 50,0 50,50 Z\"><Path.Fill><LinearGradientBrush "
                           "MappingMode=\"Absolute\" StartPoint=\"1e30,5\" EndPoint=\"100,0\">"
                           "<LinearGradientBrush.GradientStops><GradientStop Color=\"#FFFF0000\" "
                           "Offset=\"0\"/><GradientStop Color=\"#FF0000FF\" Offset=\"1\"/>"
                           "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>")
             .bytes();
     },
     3, nullptr, 1},
    // Markup every reader accepts.
    {"ByteOrderMarkBeforeTheRelationships",
     [] { return withPart(simpleDocument("Hi", 3).bytes(), "_rels/.rels", [](std::string &t) { t = "\xef\xbb\xbf" + t; }); },
     3, nullptr, -1},
    {"BlanksBeforeTheDeclarationOfAPage",
     [] {
         return withPart(simpleDocument("Hi", 3).bytes(), "Documents/1/Pages/2.fpage",
                         [](std::string &t) { t = "\r\n  " + t; });
     },
     3, nullptr, -1},
    {"CdataInAPage",
     [] {
         return withPart(threePages("").bytes(), "Documents/1/Pages/2.fpage",
                         replacing("<Path", "<![CDATA[ a note ]]><Path"));
     },
     3, nullptr, 1},
    // Markup in an encoding it declares is read in that encoding, not
    // repaired as UTF-8.
    {"PageDeclaredLatin1",
     [] {
         return withPart(threePages("<Glyphs FontUri=\"{font}\" Fill=\"#FF000000\" UnicodeString=\"Caf\xe9\" "
                                    "OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\"/>")
                             .bytes(),
                         "Documents/1/Pages/2.fpage", replacing("encoding=\"utf-8\"", "encoding=\"ISO-8859-1\""));
     },
     3, nullptr, 1},
    // Repairs that guess: what they recover is kept, and the document fails.
    {"BytesNotUtf8InTheRelationships",
     [] {
         return withPart(simpleDocument("Hi", 3).bytes(), "_rels/.rels", replacing("Id=\"", "Id=\"\xff\xfe"));
     },
     3, "not UTF-8", -1},
    {"SequenceLeftUnbalanced",
     [] {
         return withPart(simpleDocument("Hi", 3).bytes(), "FixedDocSeq.fdseq",
                         replacing("</FixedDocumentSequence>", "<DocumentReference>"));
     },
     3, "Markup of /FixedDocSeq.fdseq broken", -1},
    // A chunk repeated where the first document's reference ends: the second
    // document, after the damage, is read all the same.
    {"ChunkOfTheSequenceRepeated",
     [] {
         XpsPackage package = simpleDocument("Hi", 2);
         package.startDocument().addPage(square()).addPage(square());
         return withPart(package.bytes(), "FixedDocSeq.fdseq", repeatingChunk("FixedDoc.fdoc", "<Docu"));
     },
     4, "Markup of /FixedDocSeq.fdseq broken at line 1, column", -1},
    {"PageContentRepeatedInADocument",
     [] {
         return withPart(simpleDocument("Hi", 3).bytes(), "Documents/1/FixedDoc.fdoc",
                         repeatingChunk("2.fpage", "<Page"));
     },
     3, "Markup of /Documents/1/FixedDoc.fdoc broken", -1},
    // A page that cannot be read.
    {"PageThatIsNotMarkup",
     [] {
         return withPart(threePages("").bytes(), "Documents/1/Pages/2.fpage",
                         [](std::string &t) { t = "\x01\x02 not markup"; });
     },
     3, "Page /Documents/1/Pages/2.fpage could not be read: written blank", -1},
    // A property element left empty (as a page cut short in a brush leaves
    // it) holds no brush: it paints nothing.
    {"EmptyFillOfAPath",
     [] { return threePages("<Path Data=\"M 0,0 L 50,0 50,50 Z\"><Path.Fill></Path.Fill></Path>").bytes(); },
     3, nullptr, 1},
    {"EmptyVisualOfAVisualBrush",
     [] {
         return threePages("<Path Data=\"M 0,0 L 50,0 50,50 Z\"><Path.Fill><VisualBrush "
                           "Viewbox=\"0,0,10,10\" Viewport=\"0,0,10,10\" ViewboxUnits=\"Absolute\" "
                           "ViewportUnits=\"Absolute\"><VisualBrush.Visual></VisualBrush.Visual>"
                           "</VisualBrush></Path.Fill></Path>")
             .bytes();
     },
     3, nullptr, 1},
    {"PageCutShortInABrush",
     [] {
         return withPart(threePages("<Path Data=\"M 0,0 L 50,0 50,50 Z\"><Path.Fill><ImageBrush "
                                    "ImageSource=\"/Resources/a.png\"/></Path.Fill></Path>")
                             .bytes(),
                         "Documents/1/Pages/2.fpage", [](std::string &t) { t.resize(t.find("ImageSource") + 14); });
     },
     3, "what came before kept", -1},
    // A remote resource dictionary whose root is another element (as one
    // cut short leaves it) is not used; its root was read after it was
    // freed.
    {"RemoteDictionaryOfAnotherRoot",
     [] {
         XpsPackage package = threePages(
             "<Canvas><Canvas.Resources><ResourceDictionary Source=\"/Resources/other.dict\"/></Canvas.Resources>"
             "<Path Data=\"M 0,0 L 50,0 50,50 Z\" Fill=\"{StaticResource B}\"/></Canvas>");
         package.addResource("other.dict", "<Canvas xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><Path/></Canvas>");
         return package.bytes();
     },
     3, "Element Canvas that could not be drawn left out", 1},
    // Fonts and images that cannot be used.
    {"FontNameTableDamaged",
     [] {
         std::string font = testFontBytes();
         put16(font, tableAt(font, "name") + 2, 0xffff);
         put16(font, tableAt(font, "name") + 4, 0xfff0);
         return pagesWithFont(font);
     },
     3, nullptr, 1, "Three"},
    {"FontLocaDamaged",
     [] {
         std::string font = testFontBytes();
         std::size_t loca = tableAt(font, "loca");
         for (int i = 0; i < 64; ++i)
             font[loca + i] = '\xff';
         return pagesWithFont(font);
     },
     3, nullptr, 1, "Three"},
    {"FontOfNoGlyphs",
     [] {
         std::string font = testFontBytes();
         put16(font, tableAt(font, "maxp") + 4, 0);
         return pagesWithFont(font);
     },
     3, "odttf could not be used (3 times)", 1, "Three"},
    // Glyphs filled with a brush are drawn through their outlines, which no
    // glyph of this font has: loading them failed, and the run was drawn
    // with the scales of a font of no size (infinite, not numbers).
    {"FontOfUnloadableGlyphsFilledWithABrush",
     [] { return pagesWithFont(withUnloadableOutlines(testFontBytes()), "", kGradientFill); },
     3, "odttf could not be used (3 times)", 1, "Three"},
    {"JpegClaimingNoWidth",
     [] {
         XpsPackage package;
         std::string image = package.addResource("empty.jpg", jpegClaiming(0, 1));
         package.addPage(square()).addPage(imageRectangle(image, 16, 16, 10, 10, 160, 160) + square(200)).addPage(square());
         return package.bytes();
     },
     3, "could not be used", 1},
    // Damage the JPEG library only warns about: the image is kept, also when
    // it is decoded at a reduced size for --image-dpi, where the reduced
    // decoding declines it and the usual decoding takes over.
    {"JpegScanDataCutBeforeTheEndOfTheImage",
     [] {
         XpsPackage package;
         std::string image = package.addResource("cut.jpg", jpegWithScanDataCut(Bitmap::pattern(400, 400, 3)));
         package.addPage(square()).addPage(imageRectangle(image, 400, 400, 10, 10, 96, 96) + square(200)).addPage(square());
         return package.bytes();
     },
     3, nullptr, 1, nullptr, "Do", "-wImageDPI=72"},
};

class Recovery : public testing::TestWithParam<RecoveryCase> {};

void keepsWhatIsNotDamaged(const RecoveryCase &c, const std::vector<std::string> &switches)
{
    ScratchDir scratch;
    std::string in = scratch / "in.xps";
    std::string out = scratch / "out.pdf";
    writeFile(in, c.package());
    int result = runEngine(pdfSwitches(out) + switches + std::vector<std::string>{in});
    std::string messages = engine::last_messages();
    if (c.reason == nullptr) {
        EXPECT_EQ(result, 0) << messages;
    } else {
        EXPECT_EQ(result, -1) << messages;
        EXPECT_NE(messages.find(c.reason), std::string::npos) << messages;
    }
    PdfDocument pdf(out);
    ASSERT_EQ(pdf.pageCount(), c.pages) << messages;
    if (c.drawn >= 0) {
        std::map<std::string, int> counts = pdf.operatorCounts(c.drawn);
        EXPECT_GE(counts["re"] + counts["l"], 1) << pdf.pageContents(c.drawn);
        if (c.alsoDrawn != nullptr) {
            EXPECT_GE(counts[c.alsoDrawn], 1) << pdf.pageContents(c.drawn);
        }
    }
    if (c.lastPageText != nullptr) {
        EXPECT_NE(pdf.pageText(c.pages - 1).find(c.lastPageText), std::string::npos)
            << pdf.pageContents(c.pages - 1);
    }
}

TEST_P(Recovery, KeepsWhatIsNotDamaged)
{
    const RecoveryCase &c = GetParam();
    keepsWhatIsNotDamaged(c, {});
    if (c.alsoWith != nullptr) {
        SCOPED_TRACE(c.alsoWith);
        keepsWhatIsNotDamaged(c, {c.alsoWith});
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, Recovery, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RecoveryCase> &info) {
                             return std::string(info.param.name);
                         });

// An attribute that holds a number that is not finite or too large is
// dropped: its element is drawn as without it, with the attribute's default.
// Reading the number as 0 drew these invisible, unstroked, flattened or in
// the colour of the wrong stop.
struct Probe {
    double x, y;  // on the page, in its units
    int red, green, blue;
};

struct DroppedAttributeCase {
    const char *name;
    const char *markup;  // the element; {damage} stands for the damaged attribute
    const char *damage;
    std::vector<Probe> drawn;  // what the element shows where, as without the attribute
};

const char kBlackSquare[] = "<Path Data=\"M 0,0 L 100,0 100,100 0,100 Z\" Fill=\"#FF000000\"{damage}/>";

const DroppedAttributeCase kDroppedAttributes[] = {
    {"OpacityNaN", kBlackSquare, " Opacity=\"NaN\"", {{50, 50, 0, 0, 0}}},
    // Each way of writing such a number.
    {"OpacityNegativeInfinity", kBlackSquare, " Opacity=\" -Infinity\"", {{50, 50, 0, 0, 0}}},
    {"OpacityHexadecimal", kBlackSquare, " Opacity=\"0x1p200\"", {{50, 50, 0, 0, 0}}},
    {"OpacityOfFortyDigits", kBlackSquare, " Opacity=\"1000000000000000000000000000000000000000\"", {{50, 50, 0, 0, 0}}},
    // A brush's opacity is read apart from the element's.
    {"BrushOpacityNaN",
     "<Path Data=\"M 0,0 L 100,0 100,100 0,100 Z\"><Path.Fill><SolidColorBrush Color=\"#FF0000FF\"{damage}/>"
     "</Path.Fill></Path>",
     " Opacity=\"NaN\"", {{50, 50, 0, 0, 255}}},
    // The default width of 1 (a line of 0 is the thinnest the device draws).
    {"StrokeThicknessInfinite", "<Path Data=\"M 10,50 L 110,50\" Stroke=\"#FF000000\"{damage}/>",
     " StrokeThickness=\"inf\"", {{60, 49.7, 0, 0, 0}, {60, 50.3, 0, 0, 0}, {60, 51, 255, 255, 255}}},
    {"RenderTransformNaN", kBlackSquare, " RenderTransform=\"2,0,0,NaN,0,0\"", {{50, 50, 0, 0, 0}, {150, 50, 255, 255, 255}}},
    // A stop means nothing without its offset: the gradient has the other
    // one alone.
    {"GradientStopOffsetTooLarge",
     "<Path Data=\"M 0,0 L 150,0 150,100 0,100 Z\"><Path.Fill><LinearGradientBrush MappingMode=\"Absolute\" "
     "StartPoint=\"0,0\" EndPoint=\"150,0\"><LinearGradientBrush.GradientStops><GradientStop "
     "Color=\"#FFFF0000\"{damage}/><GradientStop Color=\"#FF0000FF\" Offset=\"1\"/>"
     "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>",
     " Offset=\"1e39\"", {{5, 50, 0, 0, 255}, {145, 50, 0, 0, 255}}},
};

void PrintTo(const DroppedAttributeCase &c, std::ostream *out) { *out << c.name; }

class DroppedAttribute : public testing::TestWithParam<DroppedAttributeCase> {};

TEST_P(DroppedAttribute, DrawsTheElementAsWithoutIt)
{
    const DroppedAttributeCase &c = GetParam();
    const int dpi = 384;  // 4 pixels a unit
    auto pixel = [](double units) { return static_cast<int>(units * 4); };
    auto convert = [&](const std::string &attribute, int expected, const ScratchDir &scratch) {
        std::string markup = c.markup;
        markup.replace(markup.find("{damage}"), 8, attribute);
        writeFile(scratch / "in.xps", threePages(markup).bytes());
        EXPECT_EQ(runEngine(pdfSwitches(scratch / "out.pdf") + std::vector<std::string>{scratch / "in.xps"}),
                  expected)
            << engine::last_messages();
        PdfDocument pdf(scratch / "out.pdf");
        EXPECT_EQ(pdf.pageCount(), 3) << engine::last_messages();
        return renderPage(scratch / "out.pdf", 1, dpi, scratch.path(), pixel(320), pixel(160));
    };

    ScratchDir damagedDir, absentDir;
    Rendering damaged = convert(c.damage, -1, damagedDir);
    std::string messages = engine::last_messages();
    // Counted once, however often the element's attributes are looked up.
    EXPECT_NE(messages.find(std::string(kNotFinite) + ", in the document\n"), std::string::npos) << messages;
    Rendering absent = convert("", 0, absentDir);

    // The square beside.
    EXPECT_LT(damaged.red(pixel(250), pixel(50)), 64);
    for (const Probe &probe : c.drawn) {
        SCOPED_TRACE(testing::Message() << "at " << probe.x << "," << probe.y);
        EXPECT_NEAR(damaged.red(pixel(probe.x), pixel(probe.y)), probe.red, 64);
        EXPECT_NEAR(damaged.green(pixel(probe.x), pixel(probe.y)), probe.green, 64);
        EXPECT_NEAR(damaged.blue(pixel(probe.x), pixel(probe.y)), probe.blue, 64);
    }
    EXPECT_TRUE(damaged.pixels == absent.pixels) << "drawn otherwise than without " << c.damage;
}

INSTANTIATE_TEST_SUITE_P(Numbers, DroppedAttribute, testing::ValuesIn(kDroppedAttributes),
                         [](const testing::TestParamInfo<DroppedAttributeCase> &info) {
                             return std::string(info.param.name);
                         });

// Glyphs that their font does not hold (its maxp counts fewer glyphs than
// the runs name) are drawn as the font's missing glyph, with a note, and
// the runs share one font in the PDF: copying the glyphs failed for each
// run, which took a font of its own that every later run was compared
// with, and a long document with such a font took minutes.
TEST(RecoveryFonts, GlyphsTheFontDoesNotHoldShareOneFont)
{
    std::string font = testFontBytes();
    put16(font, tableAt(font, "maxp") + 4, 1);
    XpsPackage package;
    std::string part = package.addFont(font);
    std::string runs;
    for (int i = 0; i < 30; ++i)
        runs += "<Glyphs FontUri=\"" + part + "\" Fill=\"#FF000000\" FontRenderingEmSize=\"12\" OriginX=\"10\" "
                "OriginY=\"" + std::to_string(20 + 20 * i) + "\" UnicodeString=\"AB\" Indices=\"" +
                std::to_string(36 + i) + ";37\"/>";
    package.addPage(runs);
    ScratchDir scratch;
    std::string in = scratch / "in.xps", out = scratch / "out.pdf";
    package.write(in);
    ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{in}), 0) << engine::last_messages();
    EXPECT_NE(engine::last_messages().find("Glyphs that their font does not hold drawn as its missing glyph"),
              std::string::npos)
        << engine::last_messages();
    PdfDocument pdf(out);
    int fonts = 0;
    for (QPDFObjectHandle object : pdf.qpdf().getAllObjects()) {
        if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Font"))
            ++fonts;
    }
    EXPECT_EQ(fonts, 1);
}

// Bold by simulation, a run is drawn by a device that keeps no text
// rendering modes (the PDF writer keeps them; the fuzzing targets draw with
// one that does not) with its outlines stroked in the fill colour, which is
// made the stroke colour, sharing the fill's colour objects, while the run
// is drawn. A run whose outlines could not be loaded returned with them
// still shared, and restoring the graphics state around the run freed them
// twice: the engine crashed.
TEST(RecoveryFonts, ABoldRunThatCannotBeDrawnLeavesItsColoursSound)
{
    ScratchDir scratch;
    std::string in = scratch / "in.xps";
    writeFile(in, pagesWithFont(withUnloadableOutlines(testFontBytes()), " StyleSimulations=\"BoldSimulation\""));
    EXPECT_EQ(runEngine({"-dNOPAUSE", "-sDEVICE=nullpage", "-r72x72", in}), -1) << engine::last_messages();
    EXPECT_NE(engine::last_messages().find("odttf could not be used (3 times)"), std::string::npos)
        << engine::last_messages();
}

// A page that cannot be read is written blank at the size its document
// gives it, so that the pages after it keep their numbers: a link and a
// bookmark to the page after it still lead there.
TEST(RecoveryPages, APageThatCannotBeReadKeepsItsPlace)
{
    XpsPackage package;
    package.addPage(withAttributes(filledRectangle(10, 10, 100, 100), "FixedPage.NavigateUri=\"#Last\""))
        .addPage(filledRectangle(10, 10, 100, 100), 480, 320)
        .addPage(filledRectangle(10, 10, 100, 100))
        .setPageName(2, "Last")
        .addLinkTarget(2, "Last")
        .addOutlineEntry(1, "The last page", "../FixedDoc.fdoc#Last");
    for (const char *damage : {"not markup at all", "<FixedPage Width=\"480\" Height=\"320\"><Path"}) {
        SCOPED_TRACE(damage);
        ScratchDir scratch;
        std::string in = scratch / "in.xps";
        std::string out = scratch / "out.pdf";
        // Its size as writers give it in the document, too.
        std::string sized = withPart(package.bytes(), "Documents/1/FixedDoc.fdoc",
                                     replacing("2.fpage\"", "2.fpage\" Width=\"480\" Height=\"320\""));
        writeFile(in, withPart(sized, "Documents/1/Pages/2.fpage", [damage](std::string &text) { text = damage; }));
        EXPECT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{in}), -1);
        std::string messages = engine::last_messages();
        PdfDocument pdf(out);
        ASSERT_EQ(pdf.pageCount(), 3) << messages;
        QPDFObjectHandle box =
            QPDFPageObjectHelper(QPDFPageDocumentHelper(pdf.qpdf()).getAllPages().at(1)).getMediaBox();
        EXPECT_DOUBLE_EQ(box.getArrayItem(2).getNumericValue(), 360);
        EXPECT_DOUBLE_EQ(box.getArrayItem(3).getNumericValue(), 240);
        EXPECT_FALSE(pdf.pageHasVectorPaths(1));
        EXPECT_TRUE(pdf.pageHasVectorPaths(2));
        std::vector<PdfLink> links = pdf.links(0);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].pageIndex, 2);
        std::vector<PdfBookmark> bookmarks = pdf.bookmarks();
        ASSERT_EQ(bookmarks.size(), 1u);
        EXPECT_EQ(bookmarks[0].pageIndex, 2);
    }
}

}  // namespace
