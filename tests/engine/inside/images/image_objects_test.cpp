// Images in the PDF: an image part drawn many times is one image object, and
// PNG data that a PDF image can hold is written as it is, while every image
// keeps its pixels.
#include "engine_test_support.h"

#include "images.h"
#include "pdf_inspect.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <zlib.h>

#include <set>

using namespace testing_support;
using namespace engine_test;

namespace {

// Every image object of the file.
std::vector<QPDFObjectHandle> imageObjects(PdfDocument &pdf)
{
    std::vector<QPDFObjectHandle> images;
    for (QPDFObjectHandle &object : pdf.qpdf().getAllObjects()) {
        if (object.isStream() && object.getDict().getKey("/Subtype").isName() &&
            object.getDict().getKey("/Subtype").getName() == "/Image")
            images.push_back(object);
    }
    return images;
}

class ImageObjectsTest : public testing::Test {
protected:
    std::string convert(const std::vector<XpsPackage> &inputs, const std::string &name,
                        const std::vector<std::string> &switches = {})
    {
        std::vector<std::string> args = pdfSwitches(scratch_ / (name + ".pdf")) + switches;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            std::string in = scratch_ / (name + std::to_string(i) + ".xps");
            inputs[i].write(in);
            args.push_back(in);
        }
        int code = runEngine(args);
        EXPECT_EQ(code, 0) << engine::last_messages();
        std::string report;
        EXPECT_TRUE(pdfCheckPasses(scratch_ / (name + ".pdf"), &report)) << report;
        return scratch_ / (name + ".pdf");
    }

    std::string convert(const XpsPackage &package, const std::string &name,
                        const std::vector<std::string> &switches = {})
    {
        return convert(std::vector<XpsPackage>{package}, name, switches);
    }

    ScratchDir scratch_;
};

class RepeatedImages : public ImageObjectsTest, public testing::WithParamInterface<ImageCase> {};

// Three pages draw the part: stretched at two sizes, repeated in tiles, and
// inside a canvas. The file holds one object for the colour (and one for the
// alpha), and every drawing shows the part's pixels at its own size. The
// writer's search for duplicate images is switched off: the one object must
// come from drawing the part's object again, not from finding copies.
TEST_P(RepeatedImages, AreOneObjectDrawnOnEveryPage)
{
    const ImageCase &c = GetParam();
    Bitmap bitmap = Bitmap::pattern(120, 80, c.channels);
    XpsPackage package;
    std::string part = package.addResource(c.file, c.encode(bitmap));
    package.addPage(imageRectangle(part, 120, 80, 10, 10, 240, 160));
    package.addPage(imageRectangle(part, 120, 80, 10, 10, 480, 320) +
                    tiledImageRectangle(part, 120, 80, 10, 400, 400, 300, 100));
    package.addPage("<Canvas RenderTransform=\"1,0,0,1,50,50\">" +
                    imageRectangle(part, 120, 80, 0, 0, 120, 80) + "</Canvas>");
    PdfDocument pdf(convert(package, c.name, {"-dDetectDuplicateImages=false"}));

    int colourChannels = c.channels == 4 ? 3 : c.channels;
    EXPECT_EQ(imageObjects(pdf).size(), c.channels == 4 ? 2u : 1u);
    const double expectedWidths[3][2] = {{180, 0}, {360, 0}, {90, 0}};
    for (int page = 0; page < 3; ++page) {
        std::vector<PdfImage> images = pdf.images(page);
        ASSERT_FALSE(images.empty()) << "page " << page;
        bool placed = false;
        for (const PdfImage &image : images) {
            std::string expected = image.inSoftMask ? channelSamples(bitmap, 3, 1)
                                                    : channelSamples(bitmap, 0, colourChannels);
            EXPECT_LE(largestSampleDifference(image.pixels, expected), c.tolerance)
                << "page " << page << (image.inSoftMask ? " alpha" : " colour");
            if (!image.inSoftMask && image.placedWidth > 0) {
                EXPECT_NEAR(image.placedWidth, expectedWidths[page][0], 0.5) << "page " << page;
                EXPECT_NEAR(image.placedHeight, expectedWidths[page][0] * 80 / 120, 0.5)
                    << "page " << page;
                placed = true;
            }
        }
        EXPECT_TRUE(placed) << "page " << page;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RepeatedImages,
    testing::Values(ImageCase{"PngRgb", "logo.png", 3, encodePng, 0},
                    ImageCase{"PngAlpha", "logo.png", 4, encodePng, 0},
                    ImageCase{"Jpeg", "logo.jpg", 3, [](const Bitmap &b) { return encodeJpeg(b); }, 60},
                    ImageCase{"Tiff", "logo.tif", 3, encodeTiff, 0}),
    [](const testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });

// A part drawn again is drawn exactly as a part drawn for the first time:
// a document whose second page draws the first page's part (the image
// clipped by a smaller path, with the brush's opacity, in a rotated canvas)
// comes out as the same document whose second page draws a copy of the part
// under another name.
TEST_F(ImageObjectsTest, ADrawingAgainIsTheSameAsAFirstDrawing)
{
    for (int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        std::string png = encodePng(Bitmap::pattern(120, 80, channels));
        auto page = [](const std::string &part) {
            return "<Canvas RenderTransform=\"0.8,0.6,-0.6,0.8,300,40\">"
                   "<Path Data=\"M 20,20 L 200,30 180,140 30,150 Z\"><Path.Fill><ImageBrush ImageSource=\"" +
                   part +
                   "\" Opacity=\"0.6\" Viewbox=\"0,0,120,80\" ViewboxUnits=\"Absolute\" "
                   "Viewport=\"0,0,240,160\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>"
                   "</Canvas>" +
                   imageRectangle(part, 120, 80, 100, 500, 360, 240);
        };
        XpsPackage again, copy;
        std::string part = again.addResource("logo.png", png);
        again.addPage(page(part)).addPage(page(part));
        copy.addResource("logo.png", png);
        copy.addResource("copy.png", png);
        copy.addPage(page(part)).addPage(page("/Resources/copy.png"));
        std::string drawnAgain = convert(again, "again" + std::to_string(channels));
        std::string drawnFirst = convert(copy, "copy" + std::to_string(channels));
        EXPECT_EQ(contentWithoutDatesAndIds(drawnAgain), contentWithoutDatesAndIds(drawnFirst));
    }
}

// In a merge every input has its own parts: the same part name in two
// documents names two different images.
TEST_F(ImageObjectsTest, InputsOfAMergeKeepTheirOwnImages)
{
    Bitmap first = Bitmap::pattern(64, 48, 3);
    Bitmap second = first;
    for (unsigned char &sample : second.pixels)
        sample = static_cast<unsigned char>(255 - sample);
    std::vector<XpsPackage> inputs(2);
    for (int i = 0; i < 2; ++i) {
        std::string part = inputs[i].addResource("logo.png", encodePng(i == 0 ? first : second));
        inputs[i].addPage(imageRectangle(part, 64, 48, 10, 10, 256, 192));
    }
    PdfDocument pdf(convert(inputs, "merge"));
    ASSERT_EQ(pdf.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        std::vector<PdfImage> images = pdf.images(page);
        ASSERT_EQ(images.size(), 1u) << "page " << page;
        EXPECT_EQ(largestSampleDifference(images[0].pixels,
                                          channelSamples(page == 0 ? first : second, 0, 3)),
                  0)
            << "page " << page;
    }
}

struct PassedCase {
    const char *name;
    int channels;
    int bitDepth;
    bool flat;  // one colour, its rows stored unfiltered
};

// The samples of a one-channel bitmap as a gray PNG of bits bits stores
// them (the top bits of each), in rows of whole bytes.
std::string storedGray(const Bitmap &bitmap, int bits)
{
    if (bits == 8)
        return channelSamples(bitmap, 0, 1);
    std::string rows;
    for (int y = 0; y < bitmap.height; ++y) {
        unsigned int byte = 0;
        int filled = 0;
        for (int x = 0; x < bitmap.width; ++x) {
            byte = (byte << bits) | (bitmap.at(x, y, 0) >> (8 - bits));
            filled += bits;
            if (filled == 8 || x == bitmap.width - 1) {
                rows += static_cast<char>(byte << (8 - filled));
                byte = 0;
                filled = 0;
            }
        }
    }
    return rows;
}

// A bitmap of one colour.
Bitmap flatBitmap(int width, int height, int channels)
{
    Bitmap b;
    b.width = width;
    b.height = height;
    b.channels = channels;
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < channels; ++c)
            b.pixels.push_back(static_cast<unsigned char>(90 + 60 * c));
    }
    return b;
}

class PassedThroughPngs : public ImageObjectsTest, public testing::WithParamInterface<PassedCase> {};

// The image's stream is the PNG's image data byte for byte, marked with the
// predictors that undo the PNG's row filters, and decodes to the pixels.
// Gray of fewer than eight bits is stored unfiltered by the PNG library, and
// so is a flat colour here (wide rows of it compress several hundred to
// one): neither is worth decoding for the writer to compress its own way,
// nor is one-bit gray of one colour worth decoding for the writer's fax
// coding.
TEST_P(PassedThroughPngs, KeepTheirImageDataAsItIs)
{
    const PassedCase &c = GetParam();
    Bitmap bitmap =
        c.flat ? flatBitmap(1600, 400, c.channels) : Bitmap::pattern(200, 120, c.channels);
    PngLayout layout;
    layout.bitDepth = c.bitDepth;
    if (c.flat)
        layout.filter = 0;
    std::string png = encodePng(bitmap, layout);
    XpsPackage package;
    std::string part = package.addResource("image.png", png);
    package.addPage(imageRectangle(part, bitmap.width, bitmap.height, 10, 10, 400, 240));
    PdfDocument pdf(convert(package, c.name));

    std::vector<QPDFObjectHandle> objects = imageObjects(pdf);
    ASSERT_EQ(objects.size(), 1u);
    QPDFObjectHandle dict = objects[0].getDict();
    EXPECT_EQ(dict.getKey("/Filter").unparse(), "/FlateDecode");
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    ASSERT_TRUE(parms.isDictionary()) << dict.unparse();
    EXPECT_EQ(parms.getKey("/Predictor").getIntValueAsInt(), 15);
    EXPECT_EQ(parms.getKey("/Colors").getIntValueAsInt(), c.channels);
    EXPECT_EQ(parms.getKey("/BitsPerComponent").getIntValueAsInt(), c.bitDepth);
    EXPECT_EQ(parms.getKey("/Columns").getIntValueAsInt(), bitmap.width);
    EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValueAsInt(), c.bitDepth);

    std::vector<PdfImage> images = pdf.images(0);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].rawData == pngImageData(png)) << "the stream is not the PNG's data";
    EXPECT_EQ(images[0].components, c.channels);
    EXPECT_EQ(largestSampleDifference(images[0].pixels, c.channels == 1
                                                            ? storedGray(bitmap, c.bitDepth)
                                                            : channelSamples(bitmap, 0, 3)),
              0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PassedThroughPngs,
                         testing::Values(PassedCase{"Gray8", 1, 8, false},
                                         PassedCase{"Rgb8", 3, 8, false},
                                         PassedCase{"Gray2", 1, 2, false},
                                         PassedCase{"Gray4", 1, 4, false},
                                         PassedCase{"FlatGray1", 1, 1, true},
                                         PassedCase{"FlatGray8", 1, 8, true},
                                         PassedCase{"FlatRgb8", 3, 8, true}),
                         [](const testing::TestParamInfo<PassedCase> &info) {
                             return std::string(info.param.name);
                         });

// A bitmap of stripes in as many distinct colours as given.
Bitmap stripes(int width, int height, int colours)
{
    Bitmap b;
    b.width = width;
    b.height = height;
    b.channels = 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int index = (x / 7 + y / 5) % colours;
            b.pixels.push_back(static_cast<unsigned char>(index * 255 / (colours > 1 ? colours - 1 : 1)));
            b.pixels.push_back(static_cast<unsigned char>(index % 2 * 200));
            b.pixels.push_back(static_cast<unsigned char>(255 - index));
        }
    }
    return b;
}

// A palette PNG keeps its indices, of any size: the stream is its image
// data, in an indexed colour space whose table holds the palette's colours.
TEST_F(ImageObjectsTest, PalettePngsKeepTheirIndices)
{
    const struct {
        int bits;
        Bitmap bitmap;
    } cases[] = {
        // Large enough not to be written inline.
        {1, stripes(400, 240, 2)},
        {2, stripes(400, 240, 4)},
        {4, stripes(201, 120, 13)},
        {8, posterized(Bitmap::pattern(100, 60, 3), 64)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit indices");
        PngLayout palette;
        palette.palette = true;
        palette.bitDepth = c.bits;
        std::string png = encodePng(c.bitmap, palette);
        XpsPackage package;
        std::string part = package.addResource("image.png", png);
        package.addPage(imageRectangle(part, c.bitmap.width, c.bitmap.height, 10, 10, 400, 240));
        PdfDocument pdf(convert(package, "palette" + std::to_string(c.bits)));

        std::vector<QPDFObjectHandle> objects = imageObjects(pdf);
        ASSERT_EQ(objects.size(), 1u);
        QPDFObjectHandle dict = objects[0].getDict();
        EXPECT_EQ(dict.getKey("/Filter").unparse(), "/FlateDecode");
        EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValueAsInt(), c.bits);
        QPDFObjectHandle parms = dict.getKey("/DecodeParms");
        ASSERT_TRUE(parms.isDictionary()) << dict.unparse();
        EXPECT_EQ(parms.getKey("/Predictor").getIntValueAsInt(), 15);
        EXPECT_EQ(parms.getKey("/Colors").getIntValueAsInt(), 1);
        EXPECT_EQ(parms.getKey("/BitsPerComponent").getIntValueAsInt(), c.bits);
        EXPECT_EQ(parms.getKey("/Columns").getIntValueAsInt(), c.bitmap.width);
        QPDFObjectHandle space = dict.getKey("/ColorSpace");
        ASSERT_TRUE(space.isArray()) << dict.unparse();
        EXPECT_EQ(space.getArrayItem(0).unparse(), "/Indexed");

        std::vector<PdfImage> images = pdf.images(0);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_TRUE(images[0].rawData == pngImageData(png)) << "the stream is not the PNG's data";
        EXPECT_EQ(largestSampleDifference(colourSamples(images[0]), channelSamples(c.bitmap, 0, 3)), 0);
    }
}

// A brush that names a colour profile for a palette image gives the
// palette's colours in that profile: the image is drawn from its colours,
// as before, not as indices into sRGB.
TEST_F(ImageObjectsTest, APaletteImageInANamedProfileKeepsItsColours)
{
    Bitmap few = posterized(Bitmap::pattern(100, 60, 3), 64);
    PngLayout palette;
    palette.palette = true;
    XpsPackage package;
    std::string part = package.addResource("image.png", encodePng(few, palette));
    std::string profile = package.addResource("profile.icc", srgbProfile());
    package.addPage(imageRectangle("{ColorConvertedBitmap " + part + " " + profile + "}", 100, 60,
                                   10, 10, 400, 240));
    PdfDocument pdf(convert(package, "palette in a profile"));

    std::vector<PdfImage> images = pdf.images(0);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].palette.empty()) << "drawn as indices";
    EXPECT_EQ(images[0].components, 3);
    EXPECT_EQ(largestSampleDifference(images[0].pixels, channelSamples(few, 0, 3)), 0);
}

// A TIFF whose image is one Deflate strip keeps the strip as its stream,
// with predictor 2 where the samples are stored as differences.
TEST_F(ImageObjectsTest, SingleStripDeflateTiffsKeepTheirStrip)
{
    for (int channels : {1, 3}) {
        for (bool differenced : {false, true}) {
            SCOPED_TRACE(std::to_string(channels) + (differenced ? " differenced" : " plain"));
            Bitmap bitmap = Bitmap::pattern(100, 60, channels);
            std::string tiff = encodeDeflateTiff(bitmap, differenced);
            XpsPackage package;
            std::string part = package.addResource("scan.tif", tiff);
            package.addPage(imageRectangle(part, 100, 60, 10, 10, 400, 240));
            PdfDocument pdf(convert(package, "tiff" + std::to_string(channels) +
                                                 (differenced ? "d" : "p")));

            std::vector<QPDFObjectHandle> objects = imageObjects(pdf);
            ASSERT_EQ(objects.size(), 1u);
            QPDFObjectHandle dict = objects[0].getDict();
            EXPECT_EQ(dict.getKey("/Filter").unparse(), "/FlateDecode");
            QPDFObjectHandle parms = dict.getKey("/DecodeParms");
            if (differenced) {
                ASSERT_TRUE(parms.isDictionary()) << dict.unparse();
                EXPECT_EQ(parms.getKey("/Predictor").getIntValueAsInt(), 2);
                EXPECT_EQ(parms.getKey("/Colors").getIntValueAsInt(), channels);
                EXPECT_EQ(parms.getKey("/BitsPerComponent").getIntValueAsInt(), 8);
                EXPECT_EQ(parms.getKey("/Columns").getIntValueAsInt(), 100);
            } else {
                EXPECT_TRUE(parms.isNull()) << dict.unparse();
            }
            std::vector<PdfImage> images = pdf.images(0);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_TRUE(images[0].rawData == tiffStripData(tiff)) << "the stream is not the strip";
            EXPECT_EQ(largestSampleDifference(images[0].pixels, channelSamples(bitmap, 0, channels)),
                      0);
        }
    }
}

// Images whose own data could go into the PDF are not decoded unless the
// writer declines the data; it does for an image small enough to be written
// inline in the page, which must then still show its pixels.
TEST_F(ImageObjectsTest, SmallImagesWrittenInlineKeepTheirPixels)
{
    Bitmap gray = Bitmap::pattern(8, 6, 1);
    Bitmap rgb = Bitmap::pattern(8, 6, 3);
    PngLayout palette;
    palette.palette = true;
    const struct {
        const char *name;
        const char *file;
        Bitmap bitmap;
        std::string bytes;
        int tolerance;
    } cases[] = {
        {"jpeg gray", "image.jpg", gray, encodeJpeg(gray), 60},
        {"jpeg rgb", "image.jpg", rgb, encodeJpeg(rgb), 60},
        {"png", "image.png", rgb, encodePng(rgb), 0},
        {"tiff", "image.tif", rgb, encodeDeflateTiff(rgb, true), 0},
        {"palette", "image.png", rgb, encodePng(rgb, palette), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        XpsPackage package;
        std::string part = package.addResource(c.file, c.bytes);
        package.addPage(imageRectangle(part, 8, 6, 10, 10, 80, 60));
        PdfDocument pdf(convert(package, std::string("small ") + c.name));
        EXPECT_TRUE(imageObjects(pdf).empty()) << "the image was not written inline";
        std::vector<PdfImage> images = pdf.images(0);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_LE(largestSampleDifference(colourSamples(images[0]),
                                          channelSamples(c.bitmap, 0, c.bitmap.channels)),
                  c.tolerance);
    }
}

struct DecodedCase {
    const char *name;
    const char *file;
    Bitmap bitmap;
    std::string bytes;
};

// PNGs whose stored samples are not what the PDF image holds (alpha, a
// transparent colour, interlaced rows, palette indices among them, 16-bit
// samples that the writer keeps eight bits of), whose eight-bit rows were
// stored unfiltered without compressing well, or whose file is not sound,
// and TIFFs that are not one Deflate strip, are drawn from their decoded
// pixels.
TEST_F(ImageObjectsTest, OtherImagesAreDrawnFromTheirPixels)
{
    Bitmap rgb = Bitmap::pattern(100, 60, 3);
    Bitmap gray = Bitmap::pattern(100, 60, 1);
    Bitmap few = posterized(rgb, 64);
    Bitmap rgba = Bitmap::pattern(100, 60, 4);
    PngLayout palette;
    palette.palette = true;
    palette.interlaced = true;
    PngLayout palette4 = palette;
    palette4.bitDepth = 4;
    PngLayout interlaced;
    interlaced.interlaced = true;
    PngLayout deep;
    deep.bitDepth = 16;
    PngLayout unfiltered;
    unfiltered.filter = 0;
    const std::vector<DecodedCase> cases = {
        {"interlaced palette", "image.png", few, encodePng(few, palette)},
        {"interlaced 4-bit palette", "image.png", stripes(100, 60, 16), encodePng(stripes(100, 60, 16), palette4)},
        {"interlaced", "image.png", rgb, encodePng(rgb, interlaced)},
        {"alpha", "image.png", rgba, encodePng(rgba)},
        {"16-bit", "image.png", rgb, encodePng(rgb, deep)},
        {"16-bit gray", "image.png", gray, encodePng(gray, deep)},
        {"unfiltered", "image.png", rgb, encodePng(rgb, unfiltered)},
        {"unfiltered gray", "image.png", gray, encodePng(gray, unfiltered)},
        // A colour that no pixel has made transparent: an alpha channel of
        // its own, all opaque.
        {"transparent colour", "image.png", rgb,
         withPngChunk(encodePng(rgb), 0, "tRNS", std::string("\0\1\0\2\0\3", 6))},
        // TIFF data that is not one Deflate strip: LZW, and Deflate in
        // several strips.
        {"lzw", "image.tif", rgb, encodeTiff(rgb)},
        {"strips", "image.tif", rgb, encodeDeflateTiff(rgb, true, 16)},
        // A strip that holds fewer rows than the image claims: drawn with
        // the rows it has (the rest as the decoder fills them).
        {"short strip", "image.tif", rgb,
         withTiffTag(withTiffTag(encodeDeflateTiff(rgb, false), 257, 64), 278, 64)},
        // The PNG library uses the data of a chunk whose checksum is wrong;
        // such data is not trusted to pass through.
        {"checksum", "image.png", rgb, damagePng(encodePng(rgb), PngDamage::Checksum)},
    };
    for (const DecodedCase &c : cases) {
        SCOPED_TRACE(c.name);
        XpsPackage package;
        std::string part = package.addResource(c.file, c.bytes);
        package.addPage(imageRectangle(part, 100, 60, 10, 10, 400, 240));
        PdfDocument pdf(convert(package, c.name));
        std::vector<PdfImage> images = pdf.images(0);
        int colourChannels = c.bitmap.channels == 4 ? 3 : c.bitmap.channels;
        bool transparentColour = c.bytes.find("tRNS") != std::string::npos;
        ASSERT_EQ(images.size(), c.bitmap.channels == 4 || transparentColour ? 2u : 1u);
        for (const PdfImage &image : images) {
            EXPECT_EQ(image.rawData.find(c.bytes.substr(c.bytes.size() / 2, 32)), std::string::npos)
                << "the file's data was passed through";
            std::string opaque(static_cast<std::size_t>(c.bitmap.width) * c.bitmap.height, '\xff');
            std::string expected = !image.inSoftMask ? channelSamples(c.bitmap, 0, colourChannels)
                                   : transparentColour ? opaque
                                                       : channelSamples(c.bitmap, 3, 1);
            // Only the rows the file holds are compared.
            EXPECT_EQ(largestSampleDifference(colourSamples(image).substr(0, expected.size()), expected), 0)
                << (image.inSoftMask ? "alpha" : "colour");
        }
    }
}

// The first page of pdf as the poppler renderer draws it: RGB samples.
std::string rendered(const std::string &pdf, const std::string &folder)
{
    std::string prefix = folder + "/page";
    ProgramResult result = runProgram(
        "/usr/bin/pdftoppm", {"-r", "40", "-f", "1", "-l", "1", "-singlefile", pdf, prefix}, folder);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return readFile(prefix + ".ppm");
}

// The PNG with an embedded colour profile (an iCCP chunk) of sRGB.
std::string withOwnProfile(const std::string &png)
{
    std::string profile = srgbProfile();
    uLongf size = compressBound(profile.size());
    std::string packed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef *>(&packed[0]), &size,
                       reinterpret_cast<const Bytef *>(profile.data()), profile.size()),
              Z_OK);
    packed.resize(size);
    return withPngChunk(png, 0, "iCCP", std::string("sRGB\0\0", 6) + packed);
}

// The kind of an image's colour space: its name, or the name its array
// starts with.
std::string spaceKind(QPDFObjectHandle image)
{
    QPDFObjectHandle space = image.getDict().getKey("/ColorSpace");
    return space.isArray() ? space.getArrayItem(0).unparse() : space.unparse();
}

// Image data passed through is drawn where and as the decoded image is,
// also repeated in tiles of a brush and turned by a transform, and in the
// colour space of a profile of its own: the page rendered with the PNG's
// data as it is and with the same samples interlaced (which are decoded) is
// the same page. Gray of one bit is left to the writer, which codes it for
// fax.
TEST_F(ImageObjectsTest, PassedPngsLookAsDecodedOnesInTilesAndTransforms)
{
    PngLayout gray2, gray4, palette2, rgb;
    gray2.bitDepth = 2;
    gray4.bitDepth = 4;
    palette2.palette = true;
    palette2.bitDepth = 2;
    PngLayout gray1;
    gray1.bitDepth = 1;
    const struct {
        const char *name;
        Bitmap bitmap;
        PngLayout layout;
        const char *filter;  // of the image passed through
        bool ownProfile = false;
    } cases[] = {
        {"gray 2-bit", Bitmap::pattern(200, 120, 1), gray2, "/FlateDecode"},
        {"gray 4-bit", Bitmap::pattern(200, 120, 1), gray4, "/FlateDecode"},
        {"palette 2-bit", stripes(200, 120, 4), palette2, "/FlateDecode"},
        {"rgb", Bitmap::pattern(200, 120, 3), rgb, "/FlateDecode"},
        {"rgb in its own profile", Bitmap::pattern(200, 120, 3), rgb, "/FlateDecode", true},
        // (Large enough not to be written inline.)
        {"gray 1-bit", Bitmap::pattern(400, 240, 1), gray1, "/CCITTFaxDecode"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PngLayout interlaced = c.layout;
        interlaced.interlaced = true;
        std::string renderings[2], spaces[2];
        for (int decoded = 0; decoded < 2; ++decoded) {
            std::string png = encodePng(c.bitmap, decoded ? interlaced : c.layout);
            if (c.ownProfile)
                png = withOwnProfile(png);
            XpsPackage package;
            std::string part = package.addResource("image.png", png);
            package.addPage("<Canvas RenderTransform=\"0.7,0.35,-0.35,0.7,260,20\">" +
                            tiledImageRectangle(part, c.bitmap.width, c.bitmap.height, 0, 0, 500,
                                                400, 90) +
                            imageRectangle(part, c.bitmap.width, c.bitmap.height, 40, 450, 300,
                                           180) +
                            "</Canvas>");
            std::string name = std::string(c.name) + (decoded ? " decoded" : " passed");
            std::string pdfPath = convert(package, name);
            PdfDocument pdf(pdfPath);
            std::vector<QPDFObjectHandle> objects = imageObjects(pdf);
            ASSERT_EQ(objects.size(), 1u);
            std::shared_ptr<Buffer> raw = objects[0].getRawStreamData();
            bool passed = std::string(reinterpret_cast<const char *>(raw->getBuffer()),
                                      raw->getSize()) == pngImageData(png);
            EXPECT_EQ(passed, !decoded && std::string(c.filter) == "/FlateDecode");
            if (!decoded) {
                EXPECT_EQ(objects[0].getDict().getKey("/Filter").unparse(), c.filter);
            }
            spaces[decoded] = spaceKind(objects[0]);
            renderings[decoded] = rendered(pdfPath, scratch_.path());
        }
        EXPECT_EQ(spaces[0], spaces[1]);
        if (c.ownProfile) {
            EXPECT_EQ(spaces[0], "/ICCBased");
        }
        ASSERT_FALSE(renderings[0].empty());
        EXPECT_EQ(largestSampleDifference(renderings[0], renderings[1]), 0);
    }
}

}  // namespace
