// JPEG XR (HD Photo) images: decoded into the PDF with their size, pixels,
// alpha and resolution; damaged ones leave the rest of the page intact.
#include "engine_test_support.h"

#include "jpegxr.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace engine_test;

namespace {

// 62 is three blocks and 14 pixels, 38 is two blocks and 6, so the last column and row of blocks
// are only partly used and the decoder must crop them.
constexpr int kWidth = 62, kHeight = 38;  // not whole 16-pixel blocks

// convert leaves the engine's result in code_ instead of checking it, since the test with damaged
// images expects a failure. Each test gets its own fixture object, and with it its own scratch
// directory.
class JpegXrTest : public testing::Test {
protected:
    // A page with a vector rectangle and the image stretched over 244 x 148
    // units (183 x 111 points); returns the PDF.
    std::string convert(const std::string &imageFile, const std::string &imageBytes,
                        int viewWidth = kWidth, int viewHeight = kHeight,
                        const std::string &name = "doc")
    {
        XpsPackage package;
        std::string part = package.addResource(imageFile, imageBytes);
        package.addPage(filledRectangle(20, 20, 100, 50, "#FF00AA00") +
                        imageRectangle(part, viewWidth, viewHeight, 100, 100, 244, 148));
        // The name decides both paths, so a second conversion within a test overwrites the first
        // unless it passes another name.
        std::string in = scratch_ / (name + ".xps");
        std::string out = scratch_ / (name + ".pdf");
        package.write(in);
        // The + that joins the lists is the one from engine_test, which appends the right list to
        // the left. The input path comes last, after the switches.
        code_ = runEngine(pdfSwitches(out) + std::vector<std::string>{"-wProducer=(P)", in});
        std::string report;
        // Checked whatever code_ says, so a conversion that reports a lost image must still
        // produce a valid PDF.
        EXPECT_TRUE(pdfCheckPasses(out, &report)) << report;
        return out;
    }

    ScratchDir scratch_;
    int code_ = -1;
};

// 8-bit view of decoded samples: the high byte of 16-bit ones.
std::string eightBit(const PdfImage &image)
{
    if (image.bitsPerComponent == 8)
        return image.pixels;
    std::string out;
    // PDF stores 16-bit samples with the high byte first, so every second byte from the start is
    // kept: 0x12 0x34 gives 0x12.
    for (std::size_t i = 0; i + 1 < image.pixels.size(); i += 2)
        out += image.pixels[i];
    return out;
}

// Checks that the PDF draws the colours (and alpha, as a soft mask) of bitmap
// over the whole rectangle.
void expectImage(const std::string &pdfPath, const Bitmap &bitmap, int colours, bool alpha)
{
    PdfDocument pdf(pdfPath);
    EXPECT_TRUE(pdf.pageHasVectorPaths(0));
    std::vector<PdfImage> images = pdf.images(0);
    // An image with alpha appears as two, the colours and their soft mask. A failed ASSERT returns
    // from this function only, and the calling test goes on.
    ASSERT_EQ(images.size(), alpha ? 2u : 1u);
    for (const PdfImage &image : images) {
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        int expectedComponents = image.inSoftMask ? 1 : colours;
        ASSERT_EQ(image.components, expectedComponents);
        // Alpha is the channel right after the colours: for four channels with three colours, the
        // mask is compared with channel 3 and the image with channels 0 to 2.
        std::string expected =
            image.inSoftMask ? channelSamples(bitmap, colours, 1) : channelSamples(bitmap, 0, colours);
        // The PDF writer may store photographs with lossy compression.
        EXPECT_LE(largestSampleDifference(eightBit(image), expected), 40)
            << (image.inSoftMask ? "alpha" : "colours");
        if (!image.inSoftMask) {
            // XPS units are 1/96 inch and PDF points 1/72, so 244 x 148 units become 183 x 111
            // points.
            EXPECT_NEAR(image.placedWidth, 183, 0.5);
            EXPECT_NEAR(image.placedHeight, 111, 0.5);
        }
    }
}

// channels includes the alpha channel, so CMYK with alpha has five; bits is the size of one
// sample.
struct FormatCase {
    const char *name;
    int channels;
    int bits;
    bool cmyk;
    JpegXrFormat format;
    JpegXrAlpha alpha;
};

// JpegXrTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class Formats : public JpegXrTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, DecodeIntoTheDocument)
{
    const FormatCase &c = GetParam();
    Bitmap bitmap = Bitmap::pattern(kWidth, kHeight, c.channels);
    std::string pdf = convert("photo.wdp", encodeJpegXr(bitmap, c.bits, c.cmyk, c.format, c.alpha));
    EXPECT_EQ(code_, 0) << engine::last_messages();
    // The cmyk flag is needed because the channel count alone is ambiguous: four channels are
    // three colours and alpha here, while five with cmyk are four inks and alpha.
    int colours = c.cmyk ? 4 : c.channels >= 3 ? 3 : 1;
    expectImage(pdf, bitmap, colours, c.alpha != JpegXrAlpha::None);
}

// The lambda turns the case name into the end of the test name, so each name must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    JpegXr, Formats,
    testing::Values(
        FormatCase{"Gray8", 1, 8, false, JpegXrFormat::Gray8, JpegXrAlpha::None},
        FormatCase{"Gray16", 1, 16, false, JpegXrFormat::Gray16, JpegXrAlpha::None},
        FormatCase{"Rgb8", 3, 8, false, JpegXrFormat::Rgb24, JpegXrAlpha::None},
        FormatCase{"Rgb16", 3, 16, false, JpegXrFormat::Rgb48, JpegXrAlpha::None},
        FormatCase{"BgraPlanarAlpha", 4, 8, false, JpegXrFormat::Bgra32, JpegXrAlpha::Planar},
        FormatCase{"BgraInterleavedAlpha", 4, 8, false, JpegXrFormat::Bgra32,
                   JpegXrAlpha::Interleaved},
        FormatCase{"Rgba16", 4, 16, false, JpegXrFormat::Rgba64, JpegXrAlpha::Planar},
        FormatCase{"CmykAlpha8", 5, 8, true, JpegXrFormat::CmykAlpha40, JpegXrAlpha::Planar}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// expectImage asks for four components, so an image converted to RGB on the way would fail here
// even if it looked the same.
TEST_F(JpegXrTest, CmykImagesKeepTheirInks)
{
    Bitmap bitmap = Bitmap::pattern(kWidth, kHeight, 4);
    std::string pdf = convert("cmyk.wdp", encodeJpegXrCmyk(bitmap));
    EXPECT_EQ(code_, 0) << engine::last_messages();
    expectImage(pdf, bitmap, 4, false);
}

TEST_F(JpegXrTest, TheResolutionComesFromTheImage)
{
    // At 192 dots per inch the image is half as large in page units, so a
    // view box of half its pixels shows all of it.
    Bitmap bitmap = Bitmap::pattern(kWidth, kHeight, 4);
    // The 62 x 38 pixels cover 31 x 19 units at 192 dots per inch. Were the resolution taken as
    // 96, that view box would hold only a quarter of the image, and the placed size would be
    // double the 183 x 111 points that expectImage wants.
    std::string pdf =
        convert("fine.wdp", encodeJpegXrCmyk(bitmap, 192), kWidth / 2, kHeight / 2);
    EXPECT_EQ(code_, 0);
    expectImage(pdf, bitmap, 4, false);
}

TEST_F(JpegXrTest, MatchesTheSameDocumentWithAPngPhoto)
{
    Bitmap bitmap = Bitmap::pattern(kWidth, kHeight, 3);
    PdfDocument fromJpegXr(convert("photo.wdp", encodeJpegXr(bitmap, 8, false, JpegXrFormat::Rgb24),
                                   kWidth, kHeight, "jxr"));
    PdfDocument fromPng(convert("photo.png", encodePng(bitmap), kWidth, kHeight, "png"));
    std::vector<PdfImage> a = fromJpegXr.images(0), b = fromPng.images(0);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].width, b[0].width);
    EXPECT_EQ(a[0].height, b[0].height);
    EXPECT_EQ(a[0].components, b[0].components);
    // Both photos pass through the same PDF writer, so the limit can be far tighter than the 40
    // allowed against the source pixels.
    EXPECT_LE(largestSampleDifference(eightBit(a[0]), eightBit(b[0])), 2);
    EXPECT_DOUBLE_EQ(a[0].placedWidth, b[0].placedWidth);
    EXPECT_DOUBLE_EQ(a[0].placedHeight, b[0].placedHeight);
}

TEST_F(JpegXrTest, DamagedImagesLeaveTheRestOfThePage)
{
    std::string good = encodeJpegXr(Bitmap::pattern(kWidth, kHeight, 3), 8, false,
                                     JpegXrFormat::Rgb24);
    // The four bytes that open a JPEG XR file, so that the data is recognised by its signature and
    // fails only further in. The bytes after them follow a fixed formula and are the same on every
    // run.
    std::string noise = "II\xBC\x01";
    for (int i = 0; i < 4000; ++i)
        noise += static_cast<char>((i * 7919 + 13) % 251);
    // The cuts fall at different depths: half the file keeps the header and part of the image
    // data, while six bytes end inside the offset that follows the four-byte signature.
    struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 40)},
        {"noise", noise},
        {"cut in the header", good.substr(0, 6)},
    };
    for (const auto &c : cases) {
        std::string pdf = convert("photo.wdp", c.bytes, kWidth, kHeight, "damaged");
        // The lost image fails the call; the page is written without it.
        EXPECT_EQ(code_, -1) << c.name;
        EXPECT_NE(engine::last_messages().find("Image /Resources/photo.wdp could not be used"),
                  std::string::npos)
            << c.name << ": " << engine::last_messages();
        PdfDocument document(pdf);
        // The green rectangle must survive although the image beside it is gone.
        EXPECT_TRUE(document.pageHasVectorPaths(0)) << c.name;
        EXPECT_TRUE(document.images(0).empty()) << c.name;
    }
}

}  // namespace
