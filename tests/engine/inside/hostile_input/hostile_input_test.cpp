// Damaged and hostile documents: each one fails its engine call with a
// reason, and none of them crashes the engine, runs it forever or makes it
// take the memory its headers claim.
#include "engine_test_support.h"

#include "font_glyphs.h"
#include "images.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace testing_support;
using namespace engine_test;

namespace {

const char kSquare[] = "M 0,0 L 100,0 100,100 0,100 Z";
const char kKeyNamespace[] = "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key";

std::string repeat(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

std::string square(const std::string &attributes = "Fill=\"#FF000000\"")
{
    return std::string("<Path Data=\"") + kSquare + "\" " + attributes + "/>";
}

// Elements nested depth deep, each open and close around the content.
std::string nested(int depth, const std::string &open, const std::string &close,
                   const std::string &content = square())
{
    return repeat(open, depth) + content + repeat(close, depth);
}

std::string onePage(const std::string &markup)
{
    return XpsPackage().addPage(markup).bytes();
}

// Writes package beside out and converts it into out; the engine's result.
int convert(const XpsPackage &package, const std::string &out)
{
    std::string in = out + ".xps";
    package.write(in);
    return runEngine(pdfSwitches(out) + std::vector<std::string>{in});
}

std::string tiledSquare(const std::string &brushAttributes)
{
    return std::string("<Path Data=\"") + kSquare + "\"><Path.Fill><VisualBrush TileMode=\"Tile\" " +
           "ViewboxUnits=\"Absolute\" ViewportUnits=\"Absolute\" " + brushAttributes +
           "><VisualBrush.Visual>" + square() +
           "</VisualBrush.Visual></VisualBrush></Path.Fill></Path>";
}

// A page whose canvas takes its resources from the part source names, with
// the given remote dictionaries in the package.
std::string remoteDictionaries(const std::vector<std::pair<std::string, std::string>> &parts)
{
    XpsPackage package;
    for (const auto &part : parts) {
        package.addResource(part.first, "<ResourceDictionary xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
                                        "xmlns:x=\"" + std::string(kKeyNamespace) + "\" Source=\"" +
                                            part.second + "\"/>");
    }
    package.addPage("<Canvas><Canvas.Resources><ResourceDictionary Source=\"/Resources/" +
                    parts.front().first + "\"/></Canvas.Resources>" + square() + "</Canvas>");
    return package.bytes();
}

// A page that shows the image, which the package holds as the given bytes.
std::string imagePage(const std::string &fileName, const std::string &bytes)
{
    XpsPackage package;
    std::string part = package.addResource(fileName, bytes);
    package.addPage(imageRectangle(part, 16, 16, 10, 10, 160, 160));
    return package.bytes();
}

void write32(std::string &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

std::size_t read16(const std::string &bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Where the central directory record of the named entry starts.
std::size_t centralRecord(const std::string &zip, const std::string &name)
{
    const std::string signature("PK\x01\x02", 4);
    for (std::size_t at = zip.find(signature); at != std::string::npos;
         at = zip.find(signature, at + 4)) {
        if (zip.compare(at + 46, read16(zip, at + 28), name) == 0)
            return at;
    }
    throw std::runtime_error("no entry " + name);
}

// The package with the uncompressed size in the central directory record of
// the named entry replaced.
std::string withClaimedSize(std::string zip, const std::string &name, std::uint32_t size)
{
    write32(zip, centralRecord(zip, name) + 24, size);
    return zip;
}

// The package with the first byte of the named entry's Deflate data set to
// a block type that does not exist.
std::string withDamagedData(std::string zip, const std::string &name)
{
    std::size_t record = centralRecord(zip, name);
    std::size_t local = read16(zip, record + 42) | read16(zip, record + 44) << 16;
    zip[local + 30 + read16(zip, local + 26) + read16(zip, local + 28)] = '\xff';
    return zip;
}

std::string glyphsPage(const std::string &attributes)
{
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    package.addPage("<Glyphs FontUri=\"" + font + "\" Fill=\"#FF000000\" UnicodeString=\"Hello\" " +
                    attributes + "/>");
    return package.bytes();
}

struct HostileCase {
    const char *name;
    std::function<std::string()> package;
    const char *reason;  // a part of the engine's messages
};

const char kTooDeep[] = "nested deeper than 1000 levels";
const char kNotFinite[] = "Number that is not finite, or too large";

const HostileCase kCases[] = {
    {"DeepCanvases", [] { return onePage(nested(5000, "<Canvas>", "</Canvas>")); }, kTooDeep},
    {"DeepCanvasesLeftOpen", [] { return onePage(repeat("<Canvas>", 20000)); }, kTooDeep},
    {"DeepClips",
     [] {
         return onePage(nested(5000, std::string("<Canvas Clip=\"") + kSquare + "\">", "</Canvas>"));
     },
     kTooDeep},
    {"DeepOpacityMasks",
     [] {
         return onePage(nested(400,
                               "<Canvas><Canvas.OpacityMask><VisualBrush Viewbox=\"0,0,1,1\" "
                               "Viewport=\"0,0,1,1\"><VisualBrush.Visual>",
                               "</VisualBrush.Visual></VisualBrush></Canvas.OpacityMask></Canvas>"));
     },
     kTooDeep},
    {"DeepVisualBrushes",
     [] {
         return onePage(nested(400,
                               std::string("<Path Data=\"") + kSquare +
                                   "\"><Path.Fill><VisualBrush Viewbox=\"0,0,100,100\" "
                                   "ViewboxUnits=\"Absolute\" Viewport=\"0,0,100,100\" "
                                   "ViewportUnits=\"Absolute\"><VisualBrush.Visual>",
                               "</VisualBrush.Visual></VisualBrush></Path.Fill></Path>"));
     },
     kTooDeep},
    {"VisualBrushDrawingItself",
     [] {
         return onePage(std::string("<Canvas><Canvas.Resources><ResourceDictionary xmlns:x=\"") +
                        kKeyNamespace +
                        "\"><VisualBrush x:Key=\"B\" Viewbox=\"0,0,100,100\" ViewboxUnits=\"Absolute\" "
                        "Viewport=\"0,0,50,50\" ViewportUnits=\"Absolute\"><VisualBrush.Visual>" +
                        square("Fill=\"{StaticResource B}\"") +
                        "</VisualBrush.Visual></VisualBrush></ResourceDictionary></Canvas.Resources>" +
                        square("Fill=\"{StaticResource B}\"") + "</Canvas>");
     },
     kTooDeep},
    {"DictionaryNamingItself", [] { return remoteDictionaries({{"a.dict", "/Resources/a.dict"}}); },
     "refers to another resource dictionary"},
    {"DictionariesNamingEachOther",
     [] { return remoteDictionaries({{"a.dict", "/Resources/b.dict"}, {"b.dict", "/Resources/a.dict"}}); },
     "refers to another resource dictionary"},
    {"TileViewportNaN", [] { return onePage(tiledSquare("Viewbox=\"0,0,10,10\" Viewport=\"NaN,0,10,10\"")); },
     kNotFinite},
    {"TileViewboxInfinite",
     [] { return onePage(tiledSquare("Viewbox=\"0,0,Infinity,10\" Viewport=\"0,0,10,10\"")); }, kNotFinite},
    {"TileViewportHuge", [] { return onePage(tiledSquare("Viewbox=\"0,0,10,10\" Viewport=\"0,0,1e30,1e30\"")); },
     "Tiling brush with a viewbox, viewport or transform out of range"},
    {"TileTransformHuge",
     [] {
         return onePage(tiledSquare("Viewbox=\"0,0,10,10\" Viewport=\"0,0,10,10\" Transform=\"1e30,0,0,1e30,0,0\""));
     },
     "Tiling brush with a viewbox, viewport or transform out of range"},
    {"CanvasTransformNaN",
     [] { return onePage("<Canvas RenderTransform=\"NaN,0,0,1,0,0\">" + square() + "</Canvas>"); },
     kNotFinite},
    // Reading path data takes a pointer for each of its bytes: a path of
    // hundreds of megabytes took gigabytes.
    {"PathDataPastItsBudget",
     [] { return onePage("<Path Data=\"M 0,0 " + repeat("L 1,1 ", 3 << 20) + "\" Fill=\"#FF000000\"/>"); },
     "Path data of 18874374 bytes, more than the budget of 16 MiB for one path (--max-path-size)"},
    {"SegmentPointsPastTheBudget",
     [] {
         return onePage("<Path Fill=\"#FF000000\"><Path.Data><PathGeometry><PathFigure StartPoint=\"0,0\">"
                        "<PolyLineSegment Points=\"" + repeat("1,1 ", 5 << 20) +
                        "\"/></PathFigure></PathGeometry></Path.Data></Path>");
     },
     "Path data of 20971520 bytes, more than the budget of 16 MiB for one path (--max-path-size)"},
    {"PathDataOverflowing", [] { return onePage("<Path Data=\"M 0,0 L 1e999,5 9,9 Z\" Fill=\"#FF000000\"/>"); },
     kNotFinite},
    {"FigureStartNaN",
     [] {
         return onePage("<Path Fill=\"#FF000000\"><Path.Data><PathGeometry><PathFigure StartPoint=\"NaN,NaN\">"
                        "<PolyLineSegment Points=\"10,10 20,0\"/></PathFigure></PathGeometry></Path.Data></Path>");
     },
     kNotFinite},
    {"StrokeThicknessNaN",
     [] { return onePage(square("Stroke=\"#FF000000\" StrokeThickness=\"NaN\"")); }, kNotFinite},
    {"ArcRadiusNaN",
     [] {
         return onePage("<Path Fill=\"#FF000000\"><Path.Data><PathGeometry><PathFigure StartPoint=\"0,0\">" +
                        repeat("<ArcSegment Size=\"NaN,NaN\" RotationAngle=\"0\" IsLargeArc=\"true\" "
                               "SweepDirection=\"Clockwise\" Point=\"10,10\"/>",
                               1000) +
                        "</PathFigure></PathGeometry></Path.Data></Path>");
     },
     kNotFinite},
    {"EntryClaimingAGibibyte",
     [] { return withClaimedSize(simpleDocument().bytes(), "Documents/1/Pages/1.fpage", 1u << 30); },
     "claims 1073741824 bytes"},
    // Entries whose data does not inflate to what the package claims.
    {"EntryDataDamaged", [] { return withDamagedData(simpleDocument().bytes(), "Documents/1/Pages/1.fpage"); },
     "Package entry Documents/1/Pages/1.fpage is damaged"},
    // The entry's local header states its true size: it is read with that.
    {"EntryLargerThanItClaims",
     [] { return withClaimedSize(simpleDocument().bytes(), "Documents/1/Pages/1.fpage", 16); },
     "Package entry Documents/1/Pages/1.fpage: its sizes in the package's directory do not fit its data"},
    {"JpegClaimingTwoGigapixels", [] { return imagePage("big.jpg", jpegClaiming(65500, 30000)); },
     "Image of 65500 x 30000 pixels"},
    {"GlyphsSizeOverflowing", [] { return glyphsPage("OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"1e308\""); },
     kNotFinite},
    {"GlyphsOriginInfinite",
     [] { return glyphsPage("OriginX=\"-Infinity\" OriginY=\"50\" FontRenderingEmSize=\"12\""); }, kNotFinite},
    {"GlyphsAdvanceNaN",
     [] { return glyphsPage("OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\" Indices=\",NaN;,NaN\""); },
     kNotFinite},
    // Resources that cannot be used lose content: that fails the document.
    {"PngCutShort",
     [] {
         std::string png = encodePng(Bitmap::pattern(16, 16, 3));
         return imagePage("cut.png", png.substr(0, png.size() / 2));
     },
     "Image /Resources/cut.png could not be used"},
    // Image data whose chunk checksum matches but which does not inflate to
    // the image is not passed into the PDF either.
    {"PngImageDataDamaged",
     [] { return imagePage("damaged.png", damagePng(encodePng(Bitmap::pattern(100, 60, 3)), PngDamage::Data)); },
     "Image /Resources/damaged.png could not be used"},
    {"JpegZeroed",
     [] { return imagePage("zero.jpg", std::string(encodeJpeg(Bitmap::pattern(16, 16, 3)).size(), '\0')); },
     "Image /Resources/zero.jpg could not be used"},
    // The JPEG library stops on a marker after the only scan other than the
    // end of the image; such a JPEG is not passed into the PDF undecoded.
    {"JpegScanFollowedByAnotherScan",
     [] { return imagePage("twice.jpg", jpegWithMarkerAfterScan(JpegTail::SecondScan)); },
     "Image /Resources/twice.jpg could not be used"},
    {"JpegTableAfterItsScan",
     [] { return imagePage("table.jpg", jpegWithMarkerAfterScan(JpegTail::BadTable)); },
     "Image /Resources/table.jpg could not be used"},
    // An error the library meets as decoding starts (a progressive JPEG is
    // read whole then), or in the header, ends the image the same way. With
    // the engine compiled by clang, such an error jumped back into the
    // engine's wrapper of the library call after the wrapper had returned.
    {"JpegProgressiveTableAfterItsLastScan",
     [] { return imagePage("scans.jpg", jpegWithMarkerAfterScan(JpegTail::BadTable, true)); },
     "Image /Resources/scans.jpg could not be used"},
    {"JpegCutShortInItsTables",
     [] {
         std::string jpeg = encodeJpeg(Bitmap::pattern(16, 16, 3));
         return imagePage("cut.jpg", jpeg.substr(0, jpeg.find("\xff\xda") - 8));
     },
     "Image /Resources/cut.jpg could not be used"},
    {"TiffDirectoryDamaged",
     [] {
         std::string tiff = encodeTiff(Bitmap::pattern(16, 16, 3));
         write32(tiff, 4, 0x7ffffff0);
         return imagePage("bad.tif", tiff);
     },
     "Image /Resources/bad.tif could not be used"},
    {"FontPartMissing",
     [] {
         return onePage("<Glyphs FontUri=\"/Resources/missing.ttf\" Fill=\"#FF000000\" UnicodeString=\"Hi\" "
                        "OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\"/>");
     },
     "Font /Resources/missing.ttf could not be used"},
    {"FontDamaged",
     [] {
         XpsPackage package;
         std::string font = package.addFont(testFontBytes().substr(0, 64));
         package.addPage("<Glyphs FontUri=\"" + font + "\" Fill=\"#FF000000\" UnicodeString=\"Hi\" "
                         "OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\"/>");
         return package.bytes();
     },
     "could not be used"},
    {"ImagePartMissing",
     [] {
         XpsPackage package;
         package.addPage(imageRectangle("/Resources/missing.png", 16, 16, 10, 10, 160, 160));
         return package.bytes();
     },
     "Image /Resources/missing.png could not be used"},
};

class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, FailsWithItsReason)
{
    ScratchDir scratch;
    std::string in = scratch / "in.xps";
    std::string out = scratch / "out.pdf";
    {
        std::ofstream file(in, std::ios::binary);
        file << GetParam().package();
    }
    EXPECT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{in}), -1);
    EXPECT_NE(engine::last_messages().find(GetParam().reason), std::string::npos)
        << engine::last_messages();
}

INSTANTIATE_TEST_SUITE_P(Documents, HostileInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// A path of many arcs stays a path of a few curves per arc: drawn as short
// lines, each arc took up to 360 segments, and such paths ran the engine out
// of time and memory.
TEST(HostileInputArcs, EachArcIsAFewCurves)
{
    const int arcs = 20000;
    ScratchDir scratch;
    std::string out = scratch / "arcs.pdf";
    XpsPackage package;
    package.addPage("<Path Fill=\"#FF000000\" Data=\"M 100,100 " +
                    repeat("A 50,50 0 1 1 110,110 A 50,50 0 1 1 100,100 ", arcs / 2) + "\"/>");
    ASSERT_EQ(convert(package, out), 0) << engine::last_messages();

    std::map<std::string, int> counts = PdfDocument(out).operatorCounts(0);
    EXPECT_GE(counts["c"], arcs);
    EXPECT_LE(counts["c"], 4 * arcs);
    EXPECT_LE(counts["l"], arcs + 10);
}

// A damaged font whose metrics header claims more horizontal metrics than
// its data holds: measuring a glyph read past the end of the font. Such a
// glyph gets the measuring's default advance of half an em instead, the same
// page as one that gives that advance itself.
TEST(HostileInputFonts, MetricsAreReadInsideTheFont)
{
    std::string font = testFontBytes();
    // Every glyph has a metrics entry of its own, and the glyph measured is
    // one whose entry lies far past the end of the font.
    std::size_t header = tableAt(font, "hhea");
    font[header + 34] = '\xff';
    font[header + 35] = '\xff';
    const std::string glyph = "65000";

    ScratchDir scratch;
    std::string pdfs[2];
    const std::string indices[2] = {glyph, glyph + ",50"};
    for (int i = 0; i < 2; ++i) {
        std::string in = scratch / ("metrics" + std::to_string(i) + ".xps");
        pdfs[i] = scratch / ("metrics" + std::to_string(i) + ".pdf");
        XpsPackage package;
        std::string part = package.addFont(font);
        package.addPage("<Glyphs FontUri=\"" + part + "\" Fill=\"#FF000000\" FontRenderingEmSize=\"12\" "
                        "OriginX=\"10\" OriginY=\"50\" UnicodeString=\"AB\" Indices=\"" + indices[i] +
                        ";36\"/>");
        package.write(in);
        ASSERT_EQ(runEngine(pdfSwitches(pdfs[i]) + std::vector<std::string>{in}), 0)
            << engine::last_messages();
    }
    EXPECT_EQ(contentWithoutDatesAndIds(pdfs[0]), contentWithoutDatesAndIds(pdfs[1]));
}

// A path's data, with the straight lines and curves it must be drawn with.
struct PathCase {
    const char *data;
    int lines, curves;
};

// Each path stroked on a page of its own, counted by its operators.
template <std::size_t N>
void expectPathsDrawn(const PathCase (&cases)[N])
{
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.data);
        ScratchDir scratch;
        std::string out = scratch / "path.pdf";
        XpsPackage package;
        package.addPage(std::string("<Path Stroke=\"#FF000000\" StrokeThickness=\"2\" Data=\"") + c.data + "\"/>");
        ASSERT_EQ(convert(package, out), 0) << engine::last_messages();
        std::map<std::string, int> counts = PdfDocument(out).operatorCounts(0);
        EXPECT_EQ(counts["l"], c.lines);
        EXPECT_EQ(counts["c"], c.curves);
    }
}

// A number left over after a command's last full set of arguments repeats
// the command with too few arguments; the path parser went round for ever.
// The stray number is passed over and the rest of the path drawn.
TEST(HostileInputPaths, AStrayNumberIsPassedOver)
{
    const PathCase cases[] = {
        {"M 650,20,180", 0, 0},
        {"M 0,0 L 100,0 100,100 50", 2, 0},
        {"M 0,0 C 10,10 20,20 30,0 40", 0, 1},
        {"M 0,0 L 100,0 A 5,5 0 1 1", 1, 0},
    };
    expectPathsDrawn(cases);
}

// Path data is split into commands and numbers wherever one ends and the
// next starts: numbers with signs and exponents, commands with no blank
// around them, a number run on into an exponent's letter.
TEST(HostileInputPaths, PathDataIsSplitIntoCommandsAndNumbers)
{
    const PathCase cases[] = {
        {"M 0,0 L 1e2,0 2.5E1,-1e1", 2, 0},
        {"M0,0L10,0l-5,+5h5v-5", 4, 0},
        {"M 0,0 C 1,1 2,2 3,0 c1e0,1 2,2 3,0", 0, 2},
        {"M 0,0 L10,10e", 1, 0},
        {"M\t0 0 ;L 7 7 ; L 9,3", 2, 0},
    };
    expectPathsDrawn(cases);
}

}  // namespace

namespace {

// A colour that cannot be read, in whatever place it is read (a glyph run's
// or a path's fill, a gradient stop), is drawn opaque black with a note,
// instead of crashing the engine; sound colours of every form give no note.
TEST(HostileInputColours, UnreadableColoursDrawBlackWithANote)
{
    struct Case {
        const char *colour;
        bool readable;
    };
    const Case cases[] = {
        {"#12", false},         {"#F00", false},           {"#GG", false},
        {"#1234", false},       {"#GGHHII", false},        {"#FF0000FF00", false},
        {"sc#", false},         {"sc#1,0", false},         {"sc#1,0,0,0,0", false},
        {"sc#1,x,0", false},    {"ContextColor x", false}, {"ContextColor /missing.icc", false},
        {"red", false},         {"#FF336699", true},       {"#336699", true},
        {"sc#1,0.5,0.25", true}, {"sc#0.5, 1, 0.5, 0.25", true},
        {"ContextColor /missing.icc 1,0,0,0", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour);
        ScratchDir scratch;
        std::string out = scratch / "colours.pdf";
        XpsPackage package;
        std::string font = package.addFont(testFontBytes());
        std::string colour = c.colour;
        package.addPage("<Glyphs FontUri=\"" + font + "\" Fill=\"" + colour +
                     "\" UnicodeString=\"Hi\" OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\"/>" +
                     square("Fill=\"" + colour + "\"") + "<Path Data=\"" + kSquare +
                     "\"><Path.Fill><LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"0,0\" "
                     "EndPoint=\"100,100\"><LinearGradientBrush.GradientStops><GradientStop Color=\"" +
                     colour +
                     "\" Offset=\"0\"/><GradientStop Color=\"#FF0000FF\" Offset=\"1\"/>"
                     "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>");
        ASSERT_EQ(convert(package, out), 0) << engine::last_messages();
        EXPECT_EQ(engine::last_messages().find("could not be read") == std::string::npos, c.readable)
            << engine::last_messages();
        PdfDocument pdf(out);
        EXPECT_TRUE(pdf.pageHasText(0));
        EXPECT_TRUE(pdf.pageHasVectorPaths(0));
    }
}

}  // namespace

namespace {

std::string gradientSquare(const std::string &brush, const std::string &spread,
                           const std::string &geometry)
{
    return std::string("<Path Data=\"M 0,0 L 800,0 800,800 0,800 Z\"><Path.Fill><") + brush +
           " MappingMode=\"Absolute\" SpreadMethod=\"" + spread + "\" " + geometry + "><" + brush +
           ".GradientStops><GradientStop Color=\"#FFFF0000\" Offset=\"0\"/>"
           "<GradientStop Color=\"#FF0000FF\" Offset=\"1\"/></" + brush + ".GradientStops></" +
           brush + "></Path.Fill></Path>";
}

// A gradient repeated finer than a device pixel is drawn as the average of
// its colours, with a note: band by band, a vector of 0.0001 units filling
// 800 units took millions of bands, and a vector of no length divided by
// zero. A gradient of sound bands is drawn band by band, without a note.
TEST(HostileInputGradients, ARepeatTooFineIsDrawnAsItsAverageColour)
{
    struct Case {
        const char *name;
        std::string markup;
        bool averaged;
    };
    const Case cases[] = {
        {"linear reflected, 0.0001 units",
         gradientSquare("LinearGradientBrush", "Reflect", "StartPoint=\"0,0\" EndPoint=\"0.0001,0\""),
         true},
        {"linear repeated, no length",
         gradientSquare("LinearGradientBrush", "Repeat", "StartPoint=\"5,5\" EndPoint=\"5,5\""), true},
        {"radial reflected, 0.0001 units",
         gradientSquare("RadialGradientBrush", "Reflect",
                        "Center=\"400,400\" GradientOrigin=\"400,400\" RadiusX=\"0.0001\" "
                        "RadiusY=\"0.0001\""),
         true},
        {"linear repeated, 100 units",
         gradientSquare("LinearGradientBrush", "Repeat", "StartPoint=\"0,0\" EndPoint=\"100,0\""),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        std::string out = scratch / "gradient.pdf";
        XpsPackage package;
        package.addPage(c.markup);
        ASSERT_EQ(convert(package, out), 0) << engine::last_messages();
        EXPECT_EQ(engine::last_messages().find("drawn as its average colour") != std::string::npos,
                  c.averaged)
            << engine::last_messages();
        if (!c.averaged)
            continue;
        // Red to blue: half of each.
        std::vector<std::vector<double>> colours = PdfDocument(out).fillColours(0);
        ASSERT_EQ(colours.size(), 1u);
        ASSERT_EQ(colours[0].size(), 3u);
        EXPECT_NEAR(colours[0][0], 0.5, 0.01);
        EXPECT_NEAR(colours[0][1], 0.0, 0.01);
        EXPECT_NEAR(colours[0][2], 0.5, 0.01);
    }
}

}  // namespace

namespace {

// The test font with the directory entry of one table changed: its offset
// (at 8 in the entry) or its length (at 12) set to value.
std::string fontWithTableEntry(const char *tag, std::size_t field, std::uint32_t value)
{
    std::string font = testFontBytes();
    std::size_t tables = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    for (std::size_t i = 0; i < tables; ++i) {
        std::size_t entry = 12 + 16 * i;
        if (font.compare(entry, 4, tag) != 0)
            continue;
        for (int k = 0; k < 4; ++k)
            font[entry + field + k] = static_cast<char>(value >> (24 - 8 * k));
        return font;
    }
    throw std::runtime_error(std::string("no table ") + tag);
}

// A font whose table directory sends a table past the end of its data is not
// loaded: its document fails with the font's name and keeps its pages. Read
// as they stand, such offsets reached outside the font's memory.
TEST(HostileInputFonts, TablesPastTheFontDataFailTheFont)
{
    struct Case {
        const char *name;
        std::string font;
    };
    std::string directoryCut = testFontBytes();
    directoryCut[4] = '\x7f';  // more tables than the font holds
    const Case cases[] = {
        {"glyf at 2147483647", fontWithTableEntry("glyf", 8, 0x7fffffff)},
        {"loca far longer than the font", fontWithTableEntry("loca", 12, 0x40000000)},
        {"hmtx past the end", fontWithTableEntry("hmtx", 8, static_cast<std::uint32_t>(testFontBytes().size()))},
        {"a directory longer than the font", directoryCut},
        {"a font of four bytes", std::string("\0\1\0\0", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        std::string out = scratch / "font.pdf";
        XpsPackage package;
        std::string sound = package.addFont(testFontBytes());
        std::string damaged = package.addFont(c.font);
        auto run = [](const std::string &font, const char *text) {
            return "<Glyphs FontUri=\"" + font + "\" Fill=\"#FF000000\" UnicodeString=\"" + text +
                   "\" OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\"/>";
        };
        package.addPage(run(sound, "One")).addPage(run(damaged, "Two")).addPage(run(sound, "Three"));
        EXPECT_EQ(convert(package, out), -1);
        EXPECT_NE(engine::last_messages().find("Font " + damaged + " could not be used"),
                  std::string::npos)
            << engine::last_messages();
        PdfDocument pdf(out);
        ASSERT_EQ(pdf.pageCount(), 3);
        EXPECT_NE(pdf.pageText(2).find("Three"), std::string::npos);
    }
}

}  // namespace

namespace {

// An entry of Indices with something after its numbers ("63.4Fill8", as a
// damaged driver file has it) is passed over to the next entry with a note:
// the interpreter did not move past it and drew glyphs for ever.
TEST(HostileInputGlyphs, AnIndicesEntryThatCannotBeReadIsPassedOver)
{
    for (const char *indices : {",63.4Fill8;,50;,50", "43,50 ;44,50", ",,x;,50"}) {
        SCOPED_TRACE(indices);
        ScratchDir scratch;
        std::string out = scratch / "indices.pdf";
        std::string in = scratch / "indices.xps";
        writeFile(in, glyphsPage(std::string("OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\" "
                                             "Indices=\"") +
                                 indices + "\""));
        ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{in}), 0)
            << engine::last_messages();
        EXPECT_NE(engine::last_messages().find("Glyph indices that could not be read"),
                  std::string::npos)
            << engine::last_messages();
        EXPECT_TRUE(PdfDocument(out).pageHasText(0));
    }
}

}  // namespace

namespace {

const char kRedToBlue[] =
    "<LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"0,0\" EndPoint=\"100,0\">"
    "<LinearGradientBrush.GradientStops><GradientStop Color=\"#FFFF0000\" Offset=\"0\"/>"
    "<GradientStop Color=\"#FF0000FF\" Offset=\"1\"/></LinearGradientBrush.GradientStops>"
    "</LinearGradientBrush>";

// Numbers far beyond any page (origins, transforms, sizes, dash lengths,
// line widths, cluster sizes) cost no more than sound ones: coordinates past
// the device are clamped short of its edge, glyph outlines too large to
// build and dashes too many to cut are left out or drawn solid, a line too
// wide is drawn as wide as it can be, each with a note, and a cluster takes
// no more glyphs than its Indices hold. Such documents failed without a
// reason, or ran for minutes at many gigabytes (the dashes were cut one by
// one, the cluster drew one glyph two billion times).
TEST(HostileInputGeometry, NumbersFarBeyondThePageCostNoMoreThanSoundOnes)
{
    struct Case {
        const char *name;
        std::string markup;  // {font} stands for the font's part name
        const char *note;    // nullptr: converts without a note of these
    };
    auto glyphs = [](const std::string &attributes, const std::string &content = "") {
        return "<Glyphs FontUri=\"{font}\" UnicodeString=\"Hello\" " + attributes +
               (content.empty() ? "/>" : ">" + content + "</Glyphs>");
    };
    const char kOutlines[] = "Glyphs too large to draw as outlines left out";
    const char kDashes[] = "Dashed line of more than 100000 dashes drawn solid";
    const char kCluster[] = "Glyph cluster longer than its text or its indices shortened";
    const char kWide[] = "Line wider than the drawing area drawn at its width";
    const Case cases[] = {
        {"glyphs at an origin of 1e9",
         glyphs("Fill=\"#FF000000\" OriginX=\"1e9\" OriginY=\"-1e9\" FontRenderingEmSize=\"12\""), nullptr},
        {"a canvas scaled by 1e30",
         "<Canvas RenderTransform=\"1e30,0,0,1e30,1e30,0\">" + square() +
             glyphs("Fill=\"#FF000000\" OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\"") +
             "</Canvas>",
         nullptr},
        {"glyphs of 1e9 units filled with a gradient",
         glyphs("OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"1e9\"",
                std::string("<Glyphs.Fill>") + kRedToBlue + "</Glyphs.Fill>"),
         kOutlines},
        // Written as text with a stroke, not as outlines.
        {"glyphs of 1e9 units in bold by simulation",
         glyphs("Fill=\"#FF000000\" OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"1e9\" "
                "StyleSimulations=\"BoldSimulation\""),
         nullptr},
        {"dashes of 0.0001 units along 1e6 stroked with a gradient",
         std::string("<Path Data=\"M 0,0 L 1e6,0\" StrokeThickness=\"1\" StrokeDashArray=\"0.0001 0.0001\">"
                     "<Path.Stroke>") +
             kRedToBlue + "</Path.Stroke></Path>",
         kDashes},
        {"dashes of a millionth of a unit along a diagonal",
         "<Path Data=\"M 0,0 L 800,800\" Stroke=\"#FF000000\" StrokeThickness=\"0.001\" "
         "StrokeDashArray=\"0.001 0.001\"/>",
         kDashes},
        {"a line 1e7 units wide stroked with a gradient",
         std::string("<Path Data=\"M 0,0 C 100,100 -100,100 100,100\" StrokeThickness=\"1e7\"><Path.Stroke>") +
             kRedToBlue + "</Path.Stroke></Path>",
         kWide},
        {"dashes of 10 units along 800 stroked with a gradient",
         std::string("<Path Data=\"M 0,0 L 800,0\" StrokeThickness=\"2\" StrokeDashArray=\"5 5\"><Path.Stroke>") +
             kRedToBlue + "</Path.Stroke></Path>",
         nullptr},
        {"a cluster of two billion glyphs",
         glyphs("Fill=\"#FF000000\" OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\" "
                "Indices=\"(1:2000000000)\""),
         kCluster},
        {"a cluster of a hundred thousand billion characters",
         glyphs("Fill=\"#FF000000\" OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\" "
                "Indices=\"(99999999999999:1)40\""),
         kCluster},
        {"a glyph index of fourteen digits",
         glyphs("Fill=\"#FF000000\" OriginX=\"10\" OriginY=\"50\" FontRenderingEmSize=\"12\" "
                "Indices=\"99999999999999;43\""),
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        std::string out = scratch / "numbers.pdf";
        XpsPackage package;
        std::string font = package.addFont(testFontBytes());
        std::string markup = c.markup;
        for (std::size_t at; (at = markup.find("{font}")) != std::string::npos;)
            markup.replace(at, 6, font);
        // A square beside, which must be drawn whatever happens to the rest.
        package.addPage(markup + square());
        ASSERT_EQ(convert(package, out), 0) << engine::last_messages();
        for (const char *note : {kOutlines, kDashes, kCluster, kWide}) {
            bool expected = c.note != nullptr && std::strcmp(note, c.note) == 0;
            EXPECT_EQ(engine::last_messages().find(note) != std::string::npos, expected)
                << note << "\n" << engine::last_messages();
        }
        EXPECT_TRUE(PdfDocument(out).pageHasVectorPaths(0));
    }
}

}  // namespace

namespace {

// A font that cannot be used is tried once per input, not once per run of
// glyphs (a fuzzed document of 1286 runs took seconds reading and trying
// it again for each); every run is still counted in the note, and the next
// input's font of the same part name is its own.
TEST(HostileInputFonts, AFontThatCannotBeUsedIsTriedOncePerInput)
{
    ScratchDir scratch;
    auto document = [](const std::string &fontBytes, const char *text) {
        XpsPackage package;
        std::string font = package.addFont(fontBytes);
        std::string runs;
        for (int i = 0; i < 200; ++i)
            runs += "<Glyphs FontUri=\"" + font + "\" Fill=\"#FF000000\" UnicodeString=\"" + text +
                    "\" OriginX=\"10\" OriginY=\"" + std::to_string(20 + i) + "\" FontRenderingEmSize=\"12\"/>";
        package.addPage(runs);
        return package;
    };
    std::string damaged = scratch / "damaged.xps", sound = scratch / "sound.xps", out = scratch / "out.pdf";
    document(testFontBytes().substr(0, 64), "Lost").write(damaged);
    document(testFontBytes(), "Kept").write(sound);
    EXPECT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{damaged, sound}), -1);
    EXPECT_NE(engine::last_messages().find("Font /Resources/font0.ttf could not be used (200 times)"),
              std::string::npos)
        << engine::last_messages();
    PdfDocument pdf(out);
    ASSERT_EQ(pdf.pageCount(), 2);
    EXPECT_FALSE(pdf.pageHasText(0));
    EXPECT_NE(pdf.pageText(1).find("Kept"), std::string::npos);
}

}  // namespace
