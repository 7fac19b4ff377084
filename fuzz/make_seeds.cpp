// make-fuzz-seeds FOLDER: writes small XPS packages that together use most of
// what the interpreter reads (text with plain and obfuscated fonts, every
// image format, brushes, gradients, opacity masks, resources, OpenXPS), as
// the fuzzer's starting points.
#include "images.h"
#include "jpegxr.h"
#include "xps_fixture.h"

#include <cstdio>
#include <string>

using namespace testing_support;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    auto write = [&](const std::string &name, const XpsPackage &package) {
        package.write(folder + "/" + name + ".xps");
    };

    write("text", simpleDocument("Hello, fuzzing", 2));
    write("openxps", simpleDocument("Open", 1, XpsPackage::Flavour::OpenXps));
    {
        XpsPackage package;
        std::string font = package.addFont(testFontBytes(), true);
        package.addPage(textRun(font, 40, 80, 14, "Obfuscated font text") +
                        "<Glyphs FontUri=\"" + font + "\" OriginX=\"40\" OriginY=\"120\" "
                        "FontRenderingEmSize=\"12\" Fill=\"#FF000000\" UnicodeString=\"Indexed\" "
                        "Indices=\"44,60;72;,30,1,2\" BidiLevel=\"1\" IsSideways=\"true\"/>");
        write("glyphs", package);
    }
    Bitmap rgb = Bitmap::pattern(24, 16, 3), gray = Bitmap::pattern(16, 16, 1),
           rgba = Bitmap::pattern(16, 24, 4);
    struct Image {
        const char *file;
        std::string bytes;
    };
    // PNGs of more than 16 KiB of rows: below that the PNG library's writer
    // declares a smaller zlib window, and their rows are left to the library.
    PngLayout deep;
    deep.bitDepth = 16;
    for (const Image &image :
         {Image{"rgb.png", encodePng(rgb)}, Image{"alpha.png", encodePng(rgba)},
          Image{"large-alpha.png", encodePng(Bitmap::pattern(100, 60, 4))},
          Image{"deep.png", encodePng(Bitmap::pattern(60, 50, 3), deep)},
          Image{"gray.jpg", encodeJpeg(gray)}, Image{"rgb.jpg", encodeJpeg(rgb)},
          Image{"rgb.tif", encodeTiff(rgb)}, Image{"cmyk.tif", encodeTiff(rgba, 16, true)},
          Image{"rgb.wdp", encodeJpegXr(rgb, 8, false, JpegXrFormat::Rgb24)},
          Image{"cmyk.wdp", encodeJpegXrCmyk(rgba)}}) {
        XpsPackage package;
        std::string part = package.addResource(image.file, image.bytes);
        package.addPage(imageRectangle(part, 24, 16, 10, 10, 240, 160) +
                        tiledImageRectangle(part, 24, 16, 10, 200, 300, 200, 30));
        write(std::string("image-") + image.file, package);
    }
    {
        XpsPackage package;
        package.addPage(linearGradientRectangle(10, 10, 200, 100) + radialGradientRectangle(10, 150, 200, 100) +
                        visualBrushRectangle(10, 300, 200, 100) + opacityMaskedRectangle(10, 450, 200, 100));
        write("brushes", package);
    }
    {
        XpsPackage package;
        package.addResource("shared.dict",
                            "<ResourceDictionary xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
                            "xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\">"
                            "<SolidColorBrush x:Key=\"B\" Color=\"#FF112233\"/>"
                            "<PathGeometry x:Key=\"G\" Figures=\"M 0,0 L 50,0 50,50 Z\"/></ResourceDictionary>");
        package.addPage("<Canvas RenderTransform=\"1,0,0,1,20,20\" Clip=\"M 0,0 L 300,0 300,300 0,300 Z\">"
                        "<Canvas.Resources><ResourceDictionary Source=\"/Resources/shared.dict\"/>"
                        "</Canvas.Resources><Path Fill=\"{StaticResource B}\" Data=\"{StaticResource G}\"/>"
                        "<Path Stroke=\"#FF000000\" StrokeThickness=\"2\" StrokeDashArray=\"1 2\" "
                        "Data=\"M 10,10 C 20,30 40,50 60,10 A 20,20 0 1 1 90,90 Q 100,0 120,30 Z\"/>"
                        "<Path Data=\"M 0,100 L 100,200\" Stroke=\"#FF0000FF\" NavigateUri=\"http://example.com/\"/>"
                        "</Canvas>");
        write("resources", package);
    }
    {
        // Outline, links of every kind, named places and core properties.
        XpsPackage package;
        std::string font = package.addFont(testFontBytes());
        package.addPage(withAttributes(filledRectangle(20, 20, 100, 40), "Name=\"Top\"") +
                        withAttributes(textRun(font, 20, 120, 14, "Web"),
                                       "FixedPage.NavigateUri=\"https://example.com/(x)\"") +
                        "<Canvas Clip=\"M 0,0 L 90,0 90,90 Z\" FixedPage.NavigateUri=\"#Next\">" +
                        filledRectangle(10, 150, 60, 60) + "</Canvas>" +
                        withAttributes(filledRectangle(200, 20, 40, 40),
                                       "FixedPage.NavigateUri=\"javascript:void(0)\""));
        package.addPage(
            withAttributes(filledRectangle(20, 20, 40, 40),
                           "Name=\"Next\" FixedPage.NavigateUri=\"../FixedDoc.fdoc#Top\""));
        package.setPageName(1, "Second").addLinkTarget(1, "Later");
        package.addOutlineEntry(1, "One", "../FixedDoc.fdoc#Top")
            .addOutlineEntry(3, "Three", "../FixedDoc.fdoc#Later")
            .addOutlineEntry(2, "Nowhere", "#Missing");
        package.setCoreProperties({"Title", "Author", "Subject", "Keywords"});
        write("structure", package);
    }
    return 0;
}
