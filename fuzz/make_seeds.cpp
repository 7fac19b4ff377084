// make-fuzz-seeds FOLDER: writes the fuzzers' starting points, one folder
// for each: in document/, small XPS packages that together use most of what
// the interpreter reads (text with plain and obfuscated fonts, every image
// format, brushes, gradients, opacity masks, resources, OpenXPS, a ZIP64
// directory, a package cut short, and small versions of the hostile
// benchmark's documents); in
// colour/, gradient/ and font/, inputs of the single readers' fuzzers:
// colours in every syntax, gradient brushes of every kind, and fonts.
#include "font_glyphs.h"
#include "hostile_cases.h"
#include "images.h"
#include "jpegxr.h"
#include "pdf_inspect.h"
#include "pl_main.h"
#include "xps_fixture.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The fonts the PDF writer embeds for the text of a document: subsets of a
// few kilobytes, which the font reader's fuzzer runs far faster than whole
// fonts. Converted beside the document.
std::vector<std::string> embeddedFonts(const std::string &document)
{
    // The PDF goes beside the package, so for text.xps it is text.xps.pdf in the same folder,
    // until the removal further down.
    std::string pdf = document + ".pdf";
    std::vector<std::string> args = {"xps", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf,
                                     "-r150x150", document};
    // The engine takes an argument vector of writable C strings, so argv points straight into the
    // strings of args. Adding to or changing args after this loop could leave those pointers
    // dangling during the call.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    std::vector<std::string> fonts;
    // A failed conversion gives an empty list, not an error: the caller then writes no subset for
    // that document and carries on.
    if (pl_main(static_cast<int>(argv.size()), argv.data()) != 0)
        return fonts;
    PdfDocument converted(pdf);
    // Going through every object of the PDF finds the font descriptors without following pages and
    // their resources. FontFile2 is the key for TrueType programs, so a font embedded under
    // FontFile or FontFile3 is passed over.
    for (QPDFObjectHandle object : converted.qpdf().getAllObjects()) {
        if (object.isDictionary() && object.hasKey("/FontFile2"))
        {
            // The stream is decoded through its filters, so that the seed is the bare font program
            // and not its compressed form.
            std::shared_ptr<Buffer> data = object.getKey("/FontFile2").getStreamData(qpdf_dl_all);
            // The length is passed along because a font program contains zero bytes, at which a
            // plain C string would end.
            fonts.emplace_back(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
        }
    }
    // Removed so that the document folder, which is the seed folder of the package fuzzer, is left
    // with packages alone.
    std::remove(pdf.c_str());
    return fonts;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds FOLDER\n");
        return 2;
    }
    const std::string top = argv[1];
    for (const char *reader : {"document", "colour", "gradient", "font"})
        std::filesystem::create_directories(top + "/" + reader);
    auto writeBytes = [&](const std::string &path, const std::string &bytes) {
        std::ofstream file(top + "/" + path, std::ios::binary);
        file << bytes;
        if (!file.flush()) {
            std::fprintf(stderr, "make-fuzz-seeds: cannot write %s\n", path.c_str());
            std::exit(1);
        }
    };
    const std::vector<std::string> colours = {
        "#FF336699", "#336699", "#8000FF00", "#F00", "#GG", "sc#1,0,0", "sc#0.5,0.2,0.4,0.6",
        "sc#1,2", "sc#1,0,0,0,0", "ContextColor /Resources/cmyk.icc 1,0,0.5,0.2,0.1",
        "ContextColor /Resources/missing.icc 1,0.5", "ContextColor", "#FF0000FF00", ""};
    for (std::size_t i = 0; i < colours.size(); ++i)
        writeBytes("colour/" + std::to_string(i), colours[i]);
    const std::string stops = "<LinearGradientBrush.GradientStops>"
                              "<GradientStop Color=\"#FFFF0000\" Offset=\"0\"/>"
                              "<GradientStop Color=\"sc#0.5,0,0,1\" Offset=\"0.4\"/>"
                              "<GradientStop Color=\"#FF00FF00\" Offset=\"1\"/>"
                              "</LinearGradientBrush.GradientStops>";
    auto radialStops = [&stops] {
        std::string radial = stops;
        for (std::size_t at; (at = radial.find("Linear")) != std::string::npos;)
            radial.replace(at, 6, "Radial");
        return radial;
    };
    const std::vector<std::string> gradients = {
        "<LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"0,0\" EndPoint=\"800,0\">" + stops +
            "</LinearGradientBrush>",
        "<LinearGradientBrush MappingMode=\"Absolute\" SpreadMethod=\"Reflect\" StartPoint=\"10,10\" "
        "EndPoint=\"60,90\" Opacity=\"0.5\">" + stops + "</LinearGradientBrush>",
        "<LinearGradientBrush MappingMode=\"RelativeToBoundingBox\" SpreadMethod=\"Repeat\" "
        "StartPoint=\"0,0\" EndPoint=\"0.1,0.1\" ColorInterpolationMode=\"ScRgbLinearInterpolation\" "
        "Transform=\"1,0.5,0,1,20,0\">" + stops + "</LinearGradientBrush>",
        "<RadialGradientBrush MappingMode=\"Absolute\" Center=\"400,400\" GradientOrigin=\"350,380\" "
        "RadiusX=\"300\" RadiusY=\"200\">" + radialStops() + "</RadialGradientBrush>",
        "<RadialGradientBrush MappingMode=\"Absolute\" SpreadMethod=\"Reflect\" Center=\"400,400\" "
        "GradientOrigin=\"400,400\" RadiusX=\"30\" RadiusY=\"30\">" + radialStops() + "</RadialGradientBrush>",
        "<RadialGradientBrush MappingMode=\"Absolute\" SpreadMethod=\"Repeat\" Center=\"0,0\" "
        "GradientOrigin=\"5,5\" RadiusX=\"0.5\" RadiusY=\"40\" Transform=\"0,1,1,0,0,0\">" + radialStops() +
            "</RadialGradientBrush>"};
    for (std::size_t i = 0; i < gradients.size(); ++i)
        writeBytes("gradient/" + std::to_string(i), gradients[i]);
    writeBytes("font/test.ttf", testFontBytes());
    writeBytes("font/unloadable-outlines.ttf", withUnloadableOutlines(testFontBytes()));

    auto write = [&](const std::string &name, const XpsPackage &package) {
        package.write(top + "/document/" + name + ".xps");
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
          Image{"progressive.jpg", encodeProgressiveJpeg(rgb)},
          Image{"table-after-scans.jpg", jpegWithMarkerAfterScan(JpegTail::BadTable, true)},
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
    // The package's directory in its ZIP64 form, and a package cut short
    // that is read from its entries' local headers.
    write("zip64", simpleDocument("Zip64", 2).useZip64());
    writeBytes("document/cut.xps", truncatedPackage(simpleDocument("Cut", 3).bytes()));
    // The classes of the hostile benchmark (bench/hostile_cases.cpp), each a
    // few hundred times smaller: many pages and entries, a dictionary shared
    // by pages, images claiming many pixels, a long path, a large font table
    // and attribute, entities.
    for (const HostileCase &hostile : hostileCases(true))
        write("hostile-" + hostile.name, hostile.package());
    int subsets = 0;
    for (const char *document : {"text", "glyphs"}) {
        for (const std::string &font : embeddedFonts(top + "/document/" + document + ".xps"))
            writeBytes("font/subset-" + std::to_string(++subsets) + ".ttf", font);
    }
    return 0;
}
