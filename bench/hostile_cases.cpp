#include "hostile_cases.h"

#include "images.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <zlib.h>

using namespace testing_support;

namespace {

const char kPageNamespace[] = "http://schemas.microsoft.com/xps/2005/06";
const char kKeyNamespace[] = "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key";
// Stands for the repeated bytes in a part (XpsPackage::repeatInPart).
const char kMarker[] = "@REPEATED@";

void putBigEndian(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
}

// A PNG of side x side pixels of one colour, one bit a pixel, every pixel 0:
// gray (black), or of a palette of that one colour.
std::string oneColourPng(int side, bool palette)
{
    std::string header;
    putBigEndian(header, side, 4);
    putBigEndian(header, side, 4);
    header += std::string(palette ? "\x01\x03" : "\x01\x00", 2);  // 1 bit, palette or gray
    header += std::string(3, '\0');  // deflate, no filter, no interlace
    const std::size_t row = 1 + (static_cast<std::size_t>(side) + 7) / 8;
    std::string rows(row * side, '\0');
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(&packed[0]), &packedSize,
                  reinterpret_cast<const Bytef *>(rows.data()), static_cast<uLong>(rows.size()),
                  9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(png, "IHDR", header);
    if (palette)
        appendPngChunk(png, "PLTE", std::string("\x33\x66\x99", 3));
    appendPngChunk(png, "IDAT", packed);
    appendPngChunk(png, "IEND", "");
    return png;
}

// The font with one more table, of tag "zzzz" (last in the directory's
// order) and length bytes, after its own tables; the table's bytes are the
// marker (for XpsPackage::repeatInPart to stand in for).
std::string fontWithTable(const std::string &font, std::uint32_t length)
{
    auto read16 = [&font](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(font[at]) << 8 |
                                     static_cast<unsigned char>(font[at + 1]));
    };
    auto read32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(read16(at)) << 16 | read16(at + 2);
    };
    const unsigned tables = read16(4);
    std::string out = font.substr(0, 4);
    putBigEndian(out, tables + 1, 2);
    unsigned power = 1, log = 0;
    while (power * 2 <= tables + 1) {
        power *= 2;
        ++log;
    }
    putBigEndian(out, power * 16, 2);
    putBigEndian(out, log, 2);
    putBigEndian(out, (tables + 1 - power) * 16, 2);
    for (unsigned i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * i;
        out += font.substr(entry, 8);  // tag and checksum
        putBigEndian(out, read32(entry + 8) + 16, 4);
        out += font.substr(entry + 12, 4);
    }
    std::string body = font.substr(12 + 16 * tables);
    body.resize((body.size() + 3) / 4 * 4, '\0');
    out += "zzzz";
    putBigEndian(out, 0, 4);
    putBigEndian(out, static_cast<std::uint32_t>(12 + 16 * (tables + 1) + body.size()), 4);
    putBigEndian(out, length, 4);
    return out + body + kMarker;
}

std::string square(double x, double y)
{
    return filledRectangle(x, y, 100, 100);
}

// Pages of one line of text each.
XpsPackage manyPages(int pages)
{
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    for (int i = 1; i <= pages; ++i)
        package.addPage(textRun(font, 40, 80, 14, "Page " + std::to_string(i)));
    return package;
}

// A dictionary part of entries brushes, which every page takes its
// resources from.
XpsPackage sharedDictionary(int entries, int pages)
{
    XpsPackage package;
    std::string dictionary = std::string("<ResourceDictionary xmlns=\"") + kPageNamespace +
                             "\" xmlns:x=\"" + kKeyNamespace + "\">";
    for (int i = 0; i < entries; ++i) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#FF%06X", (i * 2654435761u) & 0xffffff);
        dictionary +=
            "<SolidColorBrush x:Key=\"B" + std::to_string(i) + "\" Color=\"" + colour + "\"/>";
    }
    std::string part = package.addResource("shared.dict", dictionary + "</ResourceDictionary>");
    for (int i = 0; i < pages; ++i) {
        std::string key = "B" + std::to_string(static_cast<long long>(i) * 7919 % entries);
        package.addPage("<Canvas><Canvas.Resources><ResourceDictionary Source=\"" + part +
                        "\"/></Canvas.Resources><Path Data=\"M 40,40 L 400,40 400,400 40,400 Z\" "
                        "Fill=\"{StaticResource " +
                        key + "}\"/></Canvas>");
    }
    return package;
}

// images pages, each showing the image of side x side pixels from a part
// of its own (named stem, its number and the extension).
XpsPackage imagePages(const std::string &image, const std::string &stem,
                      const std::string &extension, int images, int side)
{
    XpsPackage package;
    for (int i = 0; i < images; ++i) {
        std::string part = package.addResource(stem + std::to_string(i) + extension, image);
        package.addPage(imageRectangle(part, side, side, 40, 40, 700, 700));
    }
    return package;
}

// A path of segments line segments (one point of four bytes each, all in
// one run of abbreviated syntax) beside a square, and a second page.
XpsPackage longPath(std::size_t segments)
{
    XpsPackage package;
    package.addPage(square(20, 20) + "<Path Data=\"M 0,0 L " + kMarker +
                    "\" Stroke=\"#FF000000\"/>");
    package.addPage(square(20, 20));
    return package.repeatInPart("Documents/1/Pages/1.fpage", kMarker, "1,1 ", segments);
}

// A font with a table of bytes bytes, which the text of the first page
// uses; a second page with none.
XpsPackage fontWithLargeTable(std::uint32_t bytes)
{
    XpsPackage package;
    std::string font = package.addFont(fontWithTable(testFontBytes(), bytes));
    package.addPage(textRun(font, 40, 80, 14, "A font with a large table"));
    package.addPage(square(20, 20));
    return package.repeatInPart(font.substr(1), kMarker, std::string(1 << 16, '\0'), bytes >> 16);
}

// An attribute of bytes bytes (a canvas's name), and a second page.
XpsPackage longAttribute(std::size_t bytes)
{
    XpsPackage package;
    package.addPage(std::string("<Canvas Name=\"N") + kMarker + "\">" + square(20, 20) +
                    "</Canvas>");
    package.addPage(square(20, 20));
    return package.repeatInPart("Documents/1/Pages/1.fpage", kMarker, std::string(1 << 16, 'a'),
                                bytes >> 16);
}

// A package in the ZIP64 form whose second page is blanks of bytes bytes
// after a square (its entry of 4 GiB or more when bytes is).
XpsPackage largeEntry(unsigned long long bytes)
{
    XpsPackage package;
    package.addPage(square(20, 20));
    package.addPage(square(20, 20) + kMarker);
    return package.useZip64().repeatInPart("Documents/1/Pages/2.fpage", kMarker,
                                           std::string(1 << 16, ' '), bytes >> 16);
}

// The page part of a package whose markup defines entities: each expanding
// to ten of the one before, levels deep, or one read from outside.
XpsPackage entities(const std::string &doctype, const std::string &use)
{
    XpsPackage package = simpleDocument("Entities", 2);
    return package.replacePart("Documents/1/Pages/1.fpage",
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + doctype +
                                   "<FixedPage xmlns=\"" + kPageNamespace +
                                   "\" Width=\"816\" Height=\"1056\"><Path Data=\"M 0,0 L 9,9\" "
                                   "Stroke=\"#FF000000\" Name=\"" +
                                   use + "\"/></FixedPage>");
}

std::string laughs(int levels)
{
    std::string doctype = "<!DOCTYPE FixedPage [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= levels; ++i) {
        doctype += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            doctype += "&l" + std::to_string(i - 1) + ";";
        doctype += "\">";
    }
    return doctype + "]>";
}

}  // namespace

std::vector<HostileCase> hostileCases(bool small)
{
    const int pages = small ? 300 : 100000;
    const int entries = small ? 300 : 100000, sharing = small ? 10 : 1000;
    const int side = small ? 1000 : 16000, images = small ? 2 : 20, jpegs = small ? 2 : 4;
    const std::size_t segments = small ? 100000 : 40000000;
    const std::uint32_t bytes = small ? 4u << 20 : 1u << 30;
    const int levels = small ? 3 : 9;  // entities of 3 x 10^levels bytes
    const std::string n = std::to_string(side) + "x" + std::to_string(side);
    const std::string size = small ? "4mib" : "1gib";
    const char kPartBudget[] = "budget of a part's unpacked size \\(--max-part-size\\)";
    return {
        {"pages-" + std::to_string(pages), [=] { return manyPages(pages); }, true, pages, "", ""},
        {"dictionary-" + std::to_string(entries) + "-entries-" + std::to_string(sharing) + "-pages",
         [=] { return sharedDictionary(entries, sharing); }, true, sharing, "", ""},
        {"png-" + std::to_string(images) + "-one-colour-" + n + "-gray",
         [=] { return imagePages(oneColourPng(side, false), "plain", ".png", images, side); }, true,
         images, "", ""},
        {"png-" + std::to_string(images) + "-one-colour-" + n + "-palette",
         [=] { return imagePages(oneColourPng(side, true), "plain", ".png", images, side); }, true,
         images, "", ""},
        {"jpeg-" + std::to_string(jpegs) + "-claiming-" + n + "-gray",
         [=] { return imagePages(jpegClaiming(side, side), "claiming", ".jpg", jpegs, side); },
         true, jpegs, "", "--gray"},
        {"path-" + std::to_string(segments) + "-segments", [=] { return longPath(segments); },
         small, 2, "budget of 16 MiB for one path \\(--max-path-size\\)", ""},
        {"font-table-" + size, [=] { return fontWithLargeTable(bytes); }, small, 2, kPartBudget,
         ""},
        {"attribute-" + size, [=] { return longAttribute(bytes); }, small, 2, kPartBudget, ""},
        {"zip64-" + std::to_string(small ? 300 : 70000) + "-entries",
         [=] {
             return simpleDocument("Zip64", 3).addUnreferencedParts(small ? 300 : 70000).useZip64();
         },
         true, 3, "", ""},
        {small ? "zip64-entry-4mib" : "zip64-entry-4608mib",
         [=] { return largeEntry(small ? 4ull << 20 : 4608ull << 20); }, small, 2, kPartBudget, ""},
        {"entities-" + std::to_string(levels) + "-levels",
         [=] { return entities(laughs(levels), "&l" + std::to_string(levels) + ";"); }, small, 2,
         "amplification", ""},
        {"entities-external",
         [] {
             return entities("<!DOCTYPE FixedPage [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>",
                             "&x;");
         },
         false, 2, "external entity", ""},
    };
}
