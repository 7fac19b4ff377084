// Writes the example documents that "make run" converts: a small folder of
// XPS and OpenXPS documents with text, vector graphics, gradients, images and
// brushes.
//
//   make-examples FOLDER
#include "images.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <cstdio>

using namespace testing_support;

namespace {

// Builds a two-page document in which both pages share one font. Resources are added first because
// the page content refers to them by the strings that addFont and addResource return.
XpsPackage report()
{
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    // The 240 by 160 given here is repeated in the imageRectangle call below, so change both
    // together. The 300 by 200 there keeps the same 3:2 ratio.
    std::string chart = package.addResource("chart.png", encodePng(Bitmap::pattern(240, 160, 3)));
    package.addPage(textRun(font, 96, 130, 36, "Quarterly report") +
                    textRun(font, 96, 180, 16, "Converted from XPS: text stays searchable text.") +
                    filledRectangle(96, 220, 624, 4, "#FF1F4E79") +
                    linearGradientRectangle(96, 260, 300, 180) +
                    imageRectangle(chart, 240, 160, 420, 260, 300, 200) +
                    textRun(font, 96, 520, 14, "Figure 1: a gradient and a chart image."));
    package.addPage(textRun(font, 96, 130, 24, "Second page") +
                    radialGradientRectangle(96, 180, 400, 400) +
                    opacityMaskedRectangle(300, 300, 400, 200));
    return package;
}

// Puts a JPEG and a TIFF image on one page, so that two image formats besides the PNG of the other
// documents are converted. Unlike report, it passes addPage explicit numbers after the content.
XpsPackage photo()
{
    XpsPackage package;
    std::string font = package.addFont(testFontBytes(), /*obfuscated=*/true);
    std::string jpeg = package.addResource("photo.jpg", encodeJpeg(Bitmap::pattern(320, 240, 3)));
    std::string tiff = package.addResource("scan.tif", encodeTiff(Bitmap::pattern(160, 120, 4)));
    package.addPage(textRun(font, 96, 110, 20, "Photographs") +
                    imageRectangle(jpeg, 320, 240, 96, 140, 480, 360) +
                        imageRectangle(tiff, 160, 120, 96, 540, 320, 240),
                    816, 1056);
    return package;
}

// The one document built with the OpenXps flavour; main gives it the matching .oxps ending. Its
// tile is 24 by 24, and tiledImageRectangle is told the same size.
XpsPackage brochure()
{
    XpsPackage package(XpsPackage::Flavour::OpenXps);
    std::string font = package.addFont(testFontBytes());
    std::string tile = package.addResource("tile.png", encodePng(Bitmap::pattern(24, 24, 3)));
    package.addPage(textRun(font, 60, 80, 28, "OpenXPS brochure") +
                    tiledImageRectangle(tile, 24, 24, 60, 120, 500, 200, 48) +
                    visualBrushRectangle(600, 120, 400, 200),
                    1123, 794);
    return package;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    // Comes before the first write, since nothing else here creates a folder. The photos subfolder
    // gives the example input a nested level.
    makeFolders(folder + "/photos");
    report().write(folder + "/report.xps");
    photo().write(folder + "/photos/holiday.xps");
    brochure().write(folder + "/brochure.oxps");
    return 0;
}
