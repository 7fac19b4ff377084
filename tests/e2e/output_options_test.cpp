// The switches that shape the PDF a document becomes, through the real
// program: --gray (every colour gray, seen on a rendered page),
// --image-dpi and --jpeg-quality (the images' objects as libqpdf reads them)
// and --linearize (libqpdf's check of the linearization, with and without
// encryption and PDF/A), and the values they refuse.
#include "images.h"
#include "page_rendering.h"
#include "pdf_inspect.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <qpdf/QPDF.hh>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class OutputOptionsTest : public ::testing::Test {
  protected:
    ProgramResult run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"-g", "off"});
        return runProgram(builtProgram("xps2pdf"), arguments, scratch.path());
    }

    // Converts input to output with the switches given, expecting success
    // and no messages.
    void convert(const std::string &input, const std::string &output,
                 const std::vector<std::string> &switches)
    {
        std::vector<std::string> arguments = {"-i", input, "-o", output};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        ProgramResult result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }

    // The first page of pdf as the poppler renderer draws it.
    Rendering render(const std::string &pdf) { return renderPage(pdf, 0, 36, scratch.path()); }

    static int colouredPixels(const Rendering &page)
    {
        int coloured = 0;
        for (std::size_t i = 0; i + 2 < page.pixels.size(); i += 3) {
            if (page.pixels[i] != page.pixels[i + 1] || page.pixels[i] != page.pixels[i + 2])
                ++coloured;
        }
        return coloured;
    }

    ScratchDir scratch;
};

// Everything a page can hold in colour: a fill, coloured text, both kinds of
// gradient, an opacity mask, and RGB images of each format the engine can
// pass through undecoded (JPEG, PNG, TIFF) and a palette PNG.
XpsPackage colourfulDocument()
{
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    Bitmap bitmap = Bitmap::pattern(48, 48, 3);
    std::string jpeg = package.addResource("photo.jpg", encodeJpeg(bitmap));
    std::string png = package.addResource("chart.png", encodePng(bitmap));
    std::string tiff = package.addResource("scan.tif", encodeDeflateTiff(bitmap, true));
    PngLayout palette;
    palette.palette = true;
    std::string indexed =
        package.addResource("logo.png", encodePng(posterized(bitmap, 128), palette));
    package.addPage(filledRectangle(10, 10, 100, 40, "#FFE03020") +
                        textRun(font, 10, 90, 24, "Coloured", "#FF1060F0") +
                        linearGradientRectangle(120, 10, 100, 80) +
                        radialGradientRectangle(230, 10, 100, 80) +
                        opacityMaskedRectangle(340, 10, 100, 80) +
                        imageRectangle(jpeg, 48, 48, 10, 120, 96, 96) +
                        imageRectangle(png, 48, 48, 120, 120, 96, 96) +
                        imageRectangle(tiff, 48, 48, 230, 120, 96, 96) +
                        imageRectangle(indexed, 48, 48, 340, 120, 96, 96),
                    460, 240);
    return package;
}

TEST_F(OutputOptionsTest, GrayLeavesNoColourOnThePage)
{
    colourfulDocument().write(scratch / "colour.xps");
    convert(scratch / "colour.xps", scratch / "colour.pdf", {});
    convert(scratch / "colour.xps", scratch / "gray.pdf", {"--gray"});

    // The fixture does show colour without the switch.
    EXPECT_GT(colouredPixels(render(scratch / "colour.pdf")), 1000);
    Rendering gray = render(scratch / "gray.pdf");
    EXPECT_EQ(colouredPixels(gray), 0);
    // Not blank: the page still shows its content in shades of gray.
    int dark = 0;
    for (char sample : gray.pixels)
        dark += static_cast<unsigned char>(sample) < 200;
    EXPECT_GT(dark, 1000);
    // Every image is written with one colour component.
    PdfDocument pdf(scratch / "gray.pdf");
    std::vector<PdfImage> images = pdf.images(0);
    EXPECT_GE(images.size(), 4u);
    for (const PdfImage &image : images)
        EXPECT_EQ(image.components, 1) << image.filter;
}

// A gray JPEG is already gray: it keeps its own data.
TEST_F(OutputOptionsTest, GrayKeepsAGrayJpegAsItIs)
{
    std::string jpeg = encodeJpeg(Bitmap::pattern(64, 64, 1));
    XpsPackage package;
    std::string part = package.addResource("gray.jpg", jpeg);
    package.addPage(imageRectangle(part, 64, 64, 10, 10, 96, 96), 200, 200);
    package.write(scratch / "gray.xps");
    convert(scratch / "gray.xps", scratch / "gray.pdf", {"--gray"});

    std::vector<PdfImage> images = PdfDocument(scratch / "gray.pdf").images(0);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].filter, "/DCTDecode");
    EXPECT_EQ(images[0].rawData, jpeg);
}

// A colour JPEG becomes a gray JPEG of the same size whose pixels are the
// luminance of the colour ones (to within the JPEG coding's error), and so
// does a colour PNG.
TEST_F(OutputOptionsTest, GrayKeepsTheLuminanceOfColourImages)
{
    Bitmap bitmap = Bitmap::pattern(160, 120, 3);
    XpsPackage package;
    std::string jpeg = package.addResource("photo.jpg", encodeJpeg(bitmap));
    std::string png = package.addResource("chart.png", encodePng(bitmap));
    package.addPage(imageRectangle(jpeg, 160, 120, 10, 10, 160, 120) +
                        imageRectangle(png, 160, 120, 200, 10, 160, 120),
                    400, 150);
    package.write(scratch / "colour.xps");
    convert(scratch / "colour.xps", scratch / "gray.pdf", {"--gray"});

    std::vector<PdfImage> images = PdfDocument(scratch / "gray.pdf").images(0);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_NE(images[0].filter, images[1].filter);
    for (const PdfImage &image : images) {
        SCOPED_TRACE(image.filter);
        EXPECT_TRUE(image.filter == "/DCTDecode" || image.filter == "/FlateDecode");
        ASSERT_EQ(image.components, 1);
        ASSERT_EQ(image.width, 160);
        ASSERT_EQ(image.height, 120);
        ASSERT_EQ(image.pixels.size(), 160u * 120u);
        double error = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 160; ++x) {
                double luminance = 0.30 * bitmap.at(x, y, 0) + 0.59 * bitmap.at(x, y, 1) +
                                   0.11 * bitmap.at(x, y, 2);
                double gray = static_cast<unsigned char>(image.pixels[y * 160 + x]);
                error += std::abs(gray - luminance);
            }
        }
        EXPECT_LT(error / (160 * 120), image.filter == "/FlateDecode" ? 1.0 : 2.0);
    }
}

// With --jpeg-quality, a colour JPEG turned gray is encoded again at that
// quality: a gray JPEG still, of the same luminance, smaller at a low
// quality and larger at a high one than the copy of its luma that --gray
// alone keeps.
TEST_F(OutputOptionsTest, JpegQualityReachesTheJpegsTurnedGray)
{
    Bitmap bitmap = Bitmap::pattern(320, 240, 3);
    XpsPackage package;
    std::string jpeg = package.addResource("photo.jpg", encodeJpeg(bitmap));
    package.addPage(imageRectangle(jpeg, 320, 240, 10, 10, 320, 240), 400, 300);
    package.write(scratch / "colour.xps");
    std::map<std::string, PdfImage> written;
    for (const char *quality : {"", "5", "95"}) {
        std::vector<std::string> options = {"--gray"};
        if (*quality != '\0')
            options.insert(options.end(), {"--jpeg-quality", quality});
        std::string out = scratch / (std::string("gray") + quality + ".pdf");
        convert(scratch / "colour.xps", out, options);
        std::vector<PdfImage> images = PdfDocument(out).images(0);
        ASSERT_EQ(images.size(), 1u) << quality;
        written[quality] = images[0];
    }
    for (const auto &[quality, image] : written) {
        SCOPED_TRACE(quality);
        EXPECT_EQ(image.filter, "/DCTDecode");
        ASSERT_EQ(image.components, 1);
        ASSERT_EQ(image.pixels.size(), 320u * 240u);
        double error = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                double luminance = 0.30 * bitmap.at(x, y, 0) + 0.59 * bitmap.at(x, y, 1) +
                                   0.11 * bitmap.at(x, y, 2);
                error += std::abs(static_cast<unsigned char>(image.pixels[y * 320 + x]) - luminance);
            }
        }
        EXPECT_LT(error / (320 * 240), quality == "5" ? 12.0 : 2.0);
    }
    EXPECT_LT(written["5"].rawData.size(), written[""].rawData.size());
    EXPECT_GT(written["95"].rawData.size(), written[""].rawData.size());
}

// Three images of known resolution, told apart by the size they are drawn
// at: a JPEG photo of 600 pixels over one and a half inches (400 per inch),
// a JPEG thumbnail of 60 pixels over one inch (60 per inch), and a PNG chart
// of 600 pixels over two inches (300 per inch).
struct Drawn {
    PdfImage photo, thumbnail, chart;
};

Drawn drawnImages(const std::string &pdf)
{
    Drawn drawn;
    std::vector<PdfImage> images = PdfDocument(pdf).images(0);
    EXPECT_EQ(images.size(), 3u) << pdf;
    for (const PdfImage &image : images) {
        double inches = image.placedWidth / 72;
        if (std::abs(inches - 1.5) < 0.01)
            drawn.photo = image;
        else if (std::abs(inches - 1) < 0.01)
            drawn.thumbnail = image;
        else if (std::abs(inches - 2) < 0.01)
            drawn.chart = image;
        else
            ADD_FAILURE() << "an image drawn " << inches << " inches wide";
    }
    return drawn;
}

TEST_F(OutputOptionsTest, ImageDpiDownsamplesOnlyTheImagesAboveIt)
{
    std::string photoJpeg = encodeJpeg(Bitmap::pattern(600, 600, 3));
    std::string thumbnailJpeg = encodeJpeg(Bitmap::pattern(60, 60, 3));
    std::string chartPng = encodePng(Bitmap::pattern(600, 600, 3));
    XpsPackage package;
    std::string photo = package.addResource("photo.jpg", photoJpeg);
    std::string thumbnail = package.addResource("thumbnail.jpg", thumbnailJpeg);
    std::string chart = package.addResource("chart.png", chartPng);
    package.addPage(imageRectangle(photo, 600, 600, 0, 0, 144, 144) +
                        imageRectangle(thumbnail, 60, 60, 150, 0, 96, 96) +
                        imageRectangle(chart, 600, 600, 250, 0, 192, 192),
                    450, 200);
    package.write(scratch / "photos.xps");

    convert(scratch / "photos.xps", scratch / "plain.pdf", {});
    convert(scratch / "photos.xps", scratch / "100.pdf", {"--image-dpi", "100"});
    convert(scratch / "photos.xps", scratch / "low.pdf",
            {"--image-dpi=100", "--jpeg-quality", "10"});
    convert(scratch / "photos.xps", scratch / "high.pdf",
            {"--image-dpi=100", "--jpeg-quality=95"});

    // Without the switch every image keeps its size and its own data.
    Drawn plain = drawnImages(scratch / "plain.pdf");
    EXPECT_EQ(plain.photo.width, 600);
    EXPECT_EQ(plain.photo.rawData, photoJpeg);
    EXPECT_EQ(plain.chart.width, 600);

    Drawn downsampled = drawnImages(scratch / "100.pdf");
    // The photo is 150 pixels across and high, and stays a JPEG.
    EXPECT_NEAR(downsampled.photo.width, 150, 1);
    EXPECT_NEAR(downsampled.photo.height, 150, 1);
    EXPECT_EQ(downsampled.photo.filter, "/DCTDecode");
    // The thumbnail is below the limit: its JPEG data unchanged.
    EXPECT_EQ(downsampled.thumbnail.width, 60);
    EXPECT_EQ(downsampled.thumbnail.filter, "/DCTDecode");
    EXPECT_EQ(downsampled.thumbnail.rawData, thumbnailJpeg);
    // The PNG is downsampled too, and stays lossless.
    EXPECT_NEAR(downsampled.chart.width, 200, 1);
    EXPECT_NEAR(downsampled.chart.height, 200, 1);
    EXPECT_EQ(downsampled.chart.filter, "/FlateDecode");

    // The quality asked for sets the JPEG encoder's; the thumbnail passes
    // through whatever the quality.
    Drawn low = drawnImages(scratch / "low.pdf");
    Drawn high = drawnImages(scratch / "high.pdf");
    EXPECT_EQ(high.photo.filter, "/DCTDecode");
    EXPECT_LT(low.photo.rawData.size() * 2, high.photo.rawData.size());
    EXPECT_EQ(low.thumbnail.rawData, thumbnailJpeg);
    EXPECT_EQ(high.thumbnail.rawData, thumbnailJpeg);
}

// A JPEG drawn far above the limit comes out at the limit, as JPEG, drawn
// where it was: exactly at a quarter of its size, or after a smaller
// reduction of its own and the writer's downsampling for the rest; in gray
// with --gray as well.
TEST_F(OutputOptionsTest, ImageDpiBringsAJpegToTheLimitFromAnyResolution)
{
    std::string jpeg = encodeJpeg(Bitmap::pattern(600, 600, 3));
    struct Case {
        double inches;  // drawn width and height
        bool gray;
    };
    for (const Case &c : {Case{1.5, false},      // 400 per inch
                          Case{2.8125, false},   // 213 per inch
                          Case{0.6, false},      // 1000 per inch
                          Case{2.8125, true}}) {
        SCOPED_TRACE(std::to_string(c.inches) + (c.gray ? " gray" : ""));
        XpsPackage package;
        std::string part = package.addResource("photo.jpg", jpeg);
        package.addPage(imageRectangle(part, 600, 600, 10, 10, c.inches * 96, c.inches * 96),
                        300, 300);
        package.write(scratch / "photo.xps");
        std::vector<std::string> switches = {"-w", "--image-dpi", "100"};
        if (c.gray)
            switches.push_back("--gray");
        convert(scratch / "photo.xps", scratch / "photo.pdf", switches);

        std::vector<PdfImage> images = PdfDocument(scratch / "photo.pdf").images(0);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_NEAR(images[0].width, 100 * c.inches, 1);
        EXPECT_NEAR(images[0].height, 100 * c.inches, 1);
        EXPECT_NEAR(images[0].placedWidth, 72 * c.inches, 0.01);
        EXPECT_EQ(images[0].filter, "/DCTDecode");
        EXPECT_EQ(images[0].components, c.gray ? 1 : 3);
    }
}

TEST_F(OutputOptionsTest, LinearizedFilesPassTheLinearizationCheck)
{
    simpleDocument("Fast", 3).write(scratch / "a.xps");
    struct Case {
        std::vector<std::string> switches;
        std::string password;  // opens the file; empty: not encrypted
        bool aes256;
    };
    const Case cases[] = {
        {{"--linearize"}, "", false},
        {{"--linearize", "-l", "256", "-u", "user"}, "user", true},
        {{"--linearize", "-l", "128", "-u", "user", "-n", "owner"}, "owner", false},
        {{"--linearize", "-n", "owner"}, "owner", false},
        {{"--linearize", "--pdfa"}, "", false},
        {{"--linearize", "--gray", "--image-dpi", "150"}, "", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string output = scratch / ("out" + std::to_string(n++) + ".pdf");
        SCOPED_TRACE(output);
        convert(scratch / "a.xps", output, c.switches);
        PdfDocument pdf(output, c.password);
        EXPECT_TRUE(pdf.qpdf().isLinearized());
        EXPECT_TRUE(pdf.qpdf().checkLinearization());
        EXPECT_EQ(pdf.pageCount(), 3);
        PdfEncryption encryption = pdf.encryption();
        EXPECT_EQ(encryption.encrypted, !c.password.empty());
        EXPECT_EQ(encryption.aes256, c.aes256);
        std::string report;
        if (c.password.empty()) {
            EXPECT_TRUE(pdfCheckPasses(output, &report)) << report;
        }
    }

    // Without the switch the file is not linearized.
    convert(scratch / "a.xps", scratch / "plain.pdf", {});
    EXPECT_FALSE(PdfDocument(scratch / "plain.pdf").qpdf().isLinearized());
}

// The pixels a document's images decode are counted against its budget:
// the image that would pass it is left out and named in the reason, the
// others are drawn, and a budget that holds them all converts the document.
// An image whose data goes into the PDF as it is decodes no pixels, and
// costs none.
TEST_F(OutputOptionsTest, MaxPixelsIsABudgetOfTheDocumentsDecodedImages)
{
    XpsPackage package;
    std::string markup;
    for (int i = 0; i < 3; ++i) {
        // Parts of their own, each with other pixels, and with alpha: their
        // pixels are decoded (not taken into the PDF as they are).
        std::string part = package.addResource("image" + std::to_string(i) + ".png",
                                               encodePng(Bitmap::pattern(40, 40 + i, 4)));
        markup += imageRectangle(part, 40, 40 + i, 10 + 110 * i, 10, 100, 100);
    }
    package.addPage(markup, 400, 200);
    package.write(scratch / "images.xps");

    ProgramResult result = run({"-i", scratch / "images.xps", "-o", scratch / "cut.pdf",
                                "--max-pixels", "3300"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("Images of more than 3300 decoded pixels in all, the budget of a "
                              "document (--max-pixels)"),
              std::string::npos)
        << result.err;
    // Each image drawn with its soft mask.
    EXPECT_EQ(PdfDocument(scratch / "cut.pdf").images(0).size(), 2u * 2);

    convert(scratch / "images.xps", scratch / "all.pdf", {"--max-pixels=4920"});
    EXPECT_EQ(PdfDocument(scratch / "all.pdf").images(0).size(), 3u * 2);

    XpsPackage photo;
    std::string jpeg = photo.addResource("photo.jpg", encodeJpeg(Bitmap::pattern(200, 200, 3)));
    photo.addPage(imageRectangle(jpeg, 200, 200, 10, 10, 200, 200), 400, 400);
    photo.write(scratch / "photo.xps");
    convert(scratch / "photo.xps", scratch / "photo.pdf", {"--max-pixels", "1000"});
    EXPECT_EQ(PdfDocument(scratch / "photo.pdf").images(0).size(), 1u);

    // PNGs of one colour each, of eight and of one bit a pixel, their rows
    // stored unfiltered: many pixels from little data, all of it taken as
    // it is. (Rows of white one-bit pixels, a byte of filter type before
    // each run of ones, compress well enough only when they are long.)
    const struct {
        int width, height, bits, value;
    } flats[] = {{1600, 400, 8, 60}, {1600, 400, 1, 0}, {1600, 400, 8, 200}, {16000, 40, 1, 255}};
    XpsPackage flat;
    std::string pages;
    for (int i = 0; i < 4; ++i) {
        const auto &f = flats[i];
        Bitmap one;
        one.width = f.width;
        one.height = f.height;
        one.channels = 1;
        one.pixels.assign(std::size_t(one.width) * one.height, static_cast<unsigned char>(f.value));
        PngLayout unfiltered;
        unfiltered.filter = 0;
        unfiltered.bitDepth = f.bits;
        std::string part =
            flat.addResource("flat" + std::to_string(i) + ".png", encodePng(one, unfiltered));
        pages += imageRectangle(part, f.width, f.height, 10, 10 + 50 * i, 160, 40);
    }
    flat.addPage(pages, 400, 400);
    flat.write(scratch / "flat.xps");
    convert(scratch / "flat.xps", scratch / "flat.pdf", {"--max-pixels", "1000"});
    EXPECT_EQ(PdfDocument(scratch / "flat.pdf").images(0).size(), 4u);
}

// A path's data and a part's unpacked size have budgets of their own: one
// page whose path holds 1.5 MiB of data fails under a budget of 1 MiB of
// either, naming its switch, and converts under budgets of 2 MiB.
TEST_F(OutputOptionsTest, PathAndPartSizesAreBudgetsNamedInTheReason)
{
    XpsPackage package;
    std::string data = "M 0,0";
    while (data.size() < (3u << 19))
        data += " L 1,1";
    package.addPage("<Path Data=\"" + data + "\" Fill=\"#FF000000\"/>");
    package.addPage(filledRectangle(10, 10, 100, 40, "#FF000000"));
    package.write(scratch / "long.xps");

    const struct {
        std::vector<std::string> switches;
        std::string reason;
    } cases[] = {
        {{"--max-path-size", "1"},
         "Path data of " + std::to_string(data.size()) +
             " bytes, more than the budget of 1 MiB for one path (--max-path-size)"},
        {{"--max-part-size=1"},
         "Package entry Documents/1/Pages/1.fpage unpacks to more than 1 MiB, the budget of a "
         "part's unpacked size (--max-part-size)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.switches.front());
        std::vector<std::string> arguments = {"-i", scratch / "long.xps", "-o", scratch / "cut.pdf"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    }
    convert(scratch / "long.xps", scratch / "all.pdf",
            {"--max-path-size=2", "--max-part-size", "2"});
    EXPECT_EQ(PdfDocument(scratch / "all.pdf").pageCount(), 2);
}

TEST_F(OutputOptionsTest, MeaninglessValuesAreUsageErrors)
{
    simpleDocument().write(scratch / "a.xps");
    struct Case {
        std::vector<std::string> switches;
        std::string message;
    };
    const std::string kQuality = "is not a JPEG quality from 1 to 100";
    const std::string kDpi = "is not a number of pixels per inch from 10 to 10000";
    const std::string kMiB = "is not a whole number of MiB from 1 to 2047";
    const Case cases[] = {
        {{"--jpeg-quality", "0"}, "--jpeg-quality: '0' " + kQuality},
        {{"--jpeg-quality=101"}, "--jpeg-quality: '101' " + kQuality},
        {{"--jpeg-quality", "high"}, "--jpeg-quality: 'high' " + kQuality},
        {{"--image-dpi", "abc"}, "--image-dpi: 'abc' " + kDpi},
        {{"--image-dpi=5"}, "--image-dpi: '5' " + kDpi},
        {{"--image-dpi", "-100"}, "--image-dpi: '-100' " + kDpi},
        {{"--image-dpi"}, "--image-dpi needs a value"},
        {{"--max-pixels", "0"}, "--max-pixels: '0' is not a number of pixels from 1 to 10^15"},
        {{"--max-pixels=1e9"}, "--max-pixels: '1e9' is not a number of pixels from 1 to 10^15"},
        {{"--max-path-size", "0"}, "--max-path-size: '0' " + kMiB},
        {{"--max-part-size=2048"}, "--max-part-size: '2048' " + kMiB},
        {{"--max-part-size", "1.5"}, "--max-part-size: '1.5' " + kMiB},
        {{"--gray=yes"}, "--gray takes no value"},
        {{"--linearize=1"}, "--linearize takes no value"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"-i", scratch / "a.xps"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        EXPECT_EQ(result.err, "xps2pdf: " + c.message + " (see 'xps2pdf --help')\n");
        EXPECT_FALSE(fs::exists(scratch / "a.pdf"));
    }
}

}  // namespace
