// What the engine makes of the content of real-world pages: text stays text,
// paths stay paths, images keep their size and pixels, and every kind of
// brush gives a well-formed PDF.
#include "engine_test_support.h"

#include "font_glyphs.h"
#include "images.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace testing_support;
using namespace engine_test;

namespace {

// Each test builds a package, passes it to convert and opens the returned path with PdfDocument to
// inspect what the engine wrote. GoogleTest makes a new fixture object for each test, so scratch_
// is not shared between tests. The exit status and the well-formedness of the PDF are checked in
// convert, which leaves the tests to look at content only.
class ContentTest : public testing::Test {
protected:
    // Converts package and returns the output path.
    std::string convert(const XpsPackage &package, const std::string &name = "doc")
    {
        // The source and the PDF share the stem, so a test that converts more than once must give
        // each call its own name or the later run writes over the earlier files.
        std::string in = scratch_ / (name + ".xps");
        std::string out = scratch_ / (name + ".pdf");
        package.write(in);
        // The checks below are EXPECT and not ASSERT because GoogleTest's ASSERT macros return
        // without a value and cannot be used in a function that returns a string. After a failure
        // the path is therefore still returned and the test goes on with it.
        int code = runEngine(pdfSwitches(out) + std::vector<std::string>{"-wProducer=(P)", in});
        EXPECT_EQ(code, 0) << engine::last_messages();
        std::string report;
        EXPECT_TRUE(pdfCheckPasses(out, &report)) << report;
        return out;
    }

    ScratchDir scratch_;
};

// The text a reader copies is the text of the page, whether the font is
// embedded plainly or obfuscated and whether the glyphs are given by
// character or by index (as printer drivers write them). The test font has
// a character map of format 12 beside its format 4 one.
TEST_F(ContentTest, TextStaysTextThatReadersCopy)
{
    const std::string lines[] = {"Searchable text, 42 items", "The next line: Quarterly report"};
    // Glyph indices hold for one font only, so they are looked up in the same bytes that addFont
    // embeds below.
    FontGlyphs glyphs(testFontBytes());
    for (bool obfuscated : {false, true}) {
        for (bool indexed : {false, true}) {
            std::string name = std::string(obfuscated ? "obfuscated" : "plain") +
                               (indexed ? "-indexed" : "");
            SCOPED_TRACE(name);
            XpsPackage package;
            std::string font = package.addFont(testFontBytes(), obfuscated);
            std::string markup;
            for (int i = 0; i < 2; ++i) {
                markup += indexed ? indexedTextRun(glyphs, font, 96, 200 + 40 * i, 24, lines[i])
                                  : textRun(font, 96, 200 + 40 * i, 24, lines[i]);
            }
            package.addPage(markup);
            PdfDocument pdf(convert(package, name));
            EXPECT_TRUE(pdf.pageHasText(0));
            // The lines are drawn at 200 and 240 but expected joined with nothing between them:
            // "...42 itemsThe next line...".
            EXPECT_EQ(pdf.pageText(0), lines[0] + lines[1]);
        }
    }
}

TEST_F(ContentTest, FillColoursAreWrittenAsTheDocumentGivesThem)
{
    XpsPackage package;
    // Digits in either case, with or without alpha; a colour that differs
    // from the one before in its last component only is written again.
    package.addPage(filledRectangle(10, 10, 100, 100, "#FF336699") +
                    filledRectangle(200, 10, 100, 100, "#FFFF8000") +
                    filledRectangle(400, 10, 100, 100, "#FF808080") +
                    filledRectangle(10, 200, 100, 100, "#ffa0b1c2") +
                    filledRectangle(200, 200, 100, 100, "#A0B1C3") +
                    filledRectangle(400, 200, 100, 100, "#fFDeaD0f"));
    PdfDocument pdf(convert(package));
    std::vector<std::vector<double>> colours = pdf.fillColours(0);
    // Listed in drawing order, since the loop compares by position. The leading pair of an
    // eight-digit colour is alpha and is left out: "#FF336699" gives 0.2, 0.4, 0.6.
    std::vector<std::vector<double>> expected = {
        {0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0},
        {1.0, 0x80 / 255.0, 0.0},
        {0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0},
        {0xa0 / 255.0, 0xb1 / 255.0, 0xc2 / 255.0},
        {0xa0 / 255.0, 0xb1 / 255.0, 0xc3 / 255.0},
        {0xde / 255.0, 0xad / 255.0, 0x0f / 255.0},
    };
    // A colour wrongly taken as unchanged and not written again would leave five entries here;
    // stopping also keeps the loop within bounds.
    ASSERT_EQ(colours.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(colours[i].size(), 3u) << i;
        // The tolerance is below one step of 1/255 (about 0.0039), so the last components c2 and
        // c3 of the fourth and fifth colours cannot pass for each other.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(colours[i][c], expected[i][c], 0.002) << i << "/" << c;
    }
}

TEST_F(ContentTest, PathsStayVectorPaths)
{
    XpsPackage package;
    package.addPage(filledRectangle(10, 10, 200, 100) + filledRectangle(300, 300, 50, 50, "#FF00FF00"));
    PdfDocument pdf(convert(package));
    EXPECT_TRUE(pdf.pageHasVectorPaths(0));
    // A page turned into a bitmap would show up as an image.
    EXPECT_TRUE(pdf.images(0).empty());
}

// ContentTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Images : public ContentTest, public testing::WithParamInterface<ImageCase> {};

TEST_P(Images, KeepTheirSizeAndPixels)
{
    const ImageCase &c = GetParam();
    Bitmap bitmap = Bitmap::pattern(64, 48, c.channels);
    XpsPackage package;
    std::string part = package.addResource(c.file, c.encode(bitmap));
    package.addPage(imageRectangle(part, 64, 48, 100, 100, 256, 192));
    PdfDocument pdf(convert(package, c.name));

    // The colour samples, and for an image with alpha the alpha samples as
    // the image of a soft mask.
    std::vector<PdfImage> images = pdf.images(0);
    // Four channels are three of colour plus alpha, so PngAlpha expects two images, one with 3
    // components and one with 1; a grey or RGB case expects a single image.
    int colourChannels = c.channels == 4 ? 3 : c.channels;
    ASSERT_EQ(images.size(), c.channels == 4 ? 2u : 1u);
    for (const PdfImage &image : images) {
        EXPECT_EQ(image.width, 64);
        EXPECT_EQ(image.height, 48);
        ASSERT_EQ(image.bitsPerComponent, 8);
        // 256 x 192 at 96 per inch is 192 x 144 points (a soft mask's image
        // is drawn by the mask, not by the page).
        if (!image.inSoftMask) {
            EXPECT_NEAR(image.placedWidth, 192, 0.5);
            EXPECT_NEAR(image.placedHeight, 144, 0.5);
        }
        int channels = image.inSoftMask ? 1 : colourChannels;
        ASSERT_EQ(image.components, channels);
        // One byte per sample, which the check for 8 bits above ensures: 3072 bytes for grey or
        // alpha, 9216 for RGB.
        ASSERT_EQ(image.pixels.size(), 64u * 48u * channels);
        // Alpha is channel 3 of the bitmap, after the colour channels that start at 0.
        std::string expected =
            image.inSoftMask ? channelSamples(bitmap, 3, 1) : channelSamples(bitmap, 0, colourChannels);
        // The largest single difference counts, not an average, so one sample beyond the case's
        // tolerance fails.
        EXPECT_LE(largestSampleDifference(image.pixels, expected), c.tolerance)
            << (image.inSoftMask ? "alpha" : "colour");
    }
}

// The first field of each case becomes the suffix of its test name, so it must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, Images,
    testing::Values(ImageCase{"PngRgb", "rgb.png", 3, encodePng, 40},
                    ImageCase{"PngGray", "gray.png", 1, encodePng, 40},
                    ImageCase{"PngAlpha", "alpha.png", 4, encodePng, 40},
                    ImageCase{"JpegRgb", "photo.jpg", 3, [](const Bitmap &b) { return encodeJpeg(b); }, 60},
                    ImageCase{"JpegGray", "gray.jpg", 1, [](const Bitmap &b) { return encodeJpeg(b); }, 60},
                    ImageCase{"TiffRgb", "scan.tif", 3, encodeTiff, 40},
                    ImageCase{"TiffAlpha", "alpha.tif", 4, encodeTiff, 40}),
    [](const testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });

TEST_F(ContentTest, JpegImagesKeepTheirJpegData)
{
    for (int channels : {1, 3}) {
        std::string jpeg = encodeJpeg(Bitmap::pattern(200, 150, channels));
        XpsPackage package;
        std::string part = package.addResource("photo.jpg", jpeg);
        package.addPage(imageRectangle(part, 200, 150, 100, 100, 400, 300));
        PdfDocument pdf(convert(package, "jpeg" + std::to_string(channels)));
        std::vector<PdfImage> images = pdf.images(0);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].filter, "/DCTDecode");
        // Byte for byte, unlike the tolerance in the Images tests: decoding and encoding again
        // would fail here even if the picture looked the same.
        EXPECT_EQ(images[0].rawData, jpeg) << channels << " channels";
        EXPECT_EQ(images[0].components, channels);
    }
}

TEST_F(ContentTest, EveryKindOfBrushGivesAWellFormedDocument)
{
    XpsPackage package;
    std::string tile = package.addResource("tile.png", encodePng(Bitmap::pattern(16, 16, 3)));
    package.addPage(linearGradientRectangle(10, 10, 300, 100) +
                    radialGradientRectangle(10, 150, 300, 200) +
                    tiledImageRectangle(tile, 16, 16, 350, 10, 300, 300, 40) +
                    visualBrushRectangle(10, 400, 300, 200) +
                    opacityMaskedRectangle(350, 400, 300, 200));
    PdfDocument pdf(convert(package));
    ASSERT_EQ(pdf.pageCount(), 1);
    // Counts by PDF pattern type, 1 for tiling and 2 for shading. Indexing a type that is absent
    // yields 0, so the checks below fail with a plain message.
    std::map<int, int> patterns = pdf.patternTypes(0);
    EXPECT_GE(patterns[1], 1);  // the tiled image and the visual brush
    EXPECT_GE(patterns[2], 2);  // the gradients stay smooth shadings
}

TEST_F(ContentTest, OpacityMasksBecomeSoftMasks)
{
    // A mask from the helper, then one of a single colour with alpha 0x40 (about a quarter), then
    // an unmasked page that shows a soft mask is written only where the document has one.
    XpsPackage package;
    package.addPage(opacityMaskedRectangle(100, 100, 300, 200));
    package.addPage(
        "<Path Data=\"M 100,100 L 400,100 400,300 100,300 Z\" Fill=\"#FF0000FF\">"
        "<Path.OpacityMask><SolidColorBrush Color=\"#40000000\"/></Path.OpacityMask></Path>");
    package.addPage(filledRectangle(100, 100, 300, 200));
    PdfDocument pdf(convert(package));
    ASSERT_EQ(pdf.pageCount(), 3);
    EXPECT_EQ(pdf.softMaskCount(0), 1);
    EXPECT_EQ(pdf.softMaskCount(1), 1);
    EXPECT_EQ(pdf.softMaskCount(2), 0);
}

TEST_F(ContentTest, OpenXpsDocumentsConvert)
{
    // convert names the source open.xps, so the extension does not tell the engine that this is an
    // OpenXPS package.
    PdfDocument pdf(convert(simpleDocument("Open", 2, XpsPackage::Flavour::OpenXps), "open"));
    EXPECT_EQ(pdf.pageCount(), 2);
    EXPECT_TRUE(pdf.pageHasText(1));
}

TEST_F(ContentTest, PageSizesFollowTheFixedPage)
{
    XpsPackage package;
    package.addPage(filledRectangle(0, 0, 10, 10), 816, 1056);   // 8.5 x 11 in
    package.addPage(filledRectangle(0, 0, 10, 10), 1123, 794);   // A4 landscape
    PdfDocument pdf(convert(package));
    ASSERT_EQ(pdf.pageCount(), 2);
    // Items 2 and 3 are the upper right corner, which equals width and height for a box that
    // starts at 0,0.
    auto box = [&](int page) {
        QPDFObjectHandle mediaBox = QPDFPageObjectHelper(
            QPDFPageDocumentHelper(pdf.qpdf()).getAllPages()[page]).getMediaBox();
        return std::make_pair(mediaBox.getArrayItem(2).getNumericValue(),
                              mediaBox.getArrayItem(3).getNumericValue());
    };
    // Page units are 96 to the inch and points 72, a factor of 0.75: 816 x 1056 gives 612 x 792,
    // and 1123 x 794 gives 842.25 x 595.5, within the tolerance of 1.
    EXPECT_NEAR(box(0).first, 612, 1);
    EXPECT_NEAR(box(0).second, 792, 1);
    EXPECT_NEAR(box(1).first, 842, 1);
    EXPECT_NEAR(box(1).second, 595, 1);
}

}  // namespace
