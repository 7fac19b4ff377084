// Builds XPS packages for tests: pages of markup, with fonts and images as
// resource parts, zipped the way XPS writers do.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class XpsPackage {
public:
    enum class Flavour {
        Xps,      // the original XPS namespaces
        OpenXps,  // the standardised OpenXPS namespaces (.oxps)
    };

    explicit XpsPackage(Flavour flavour = Flavour::Xps) : flavour_(flavour) {}

    // Adds a page of the given size (in 1/96 inch) whose content is markup.
    XpsPackage &addPage(const std::string &markup, double width = 816, double height = 1056);

    // Adds a resource part and returns its part name ("/Resources/<name>").
    std::string addResource(const std::string &fileName, const std::string &bytes);

    // Adds a TrueType font; obfuscated fonts are stored the way XPS writers
    // protect embedded fonts (.odttf, first 32 bytes mixed with the GUID of
    // the part name).
    std::string addFont(const std::string &trueTypeBytes, bool obfuscated = false);

    // The package as a zip archive.
    std::string bytes() const;

    // The package without its document sequence: the part that names the
    // documents is missing, so there is nothing to render.
    std::string bytesWithoutDocumentSequence() const;

    void write(const std::string &path) const;

    std::size_t pageCount() const { return pages_.size(); }

    // The pages added from now on belong to a new FixedDocument of the
    // sequence (the first document holds the pages added before).
    XpsPackage &startDocument();

    // The Name of a page's FixedPage element (pages count from 0).
    XpsPackage &setPageName(std::size_t page, const std::string &name);
    // A LinkTarget entry of a page in the FixedDocument.
    XpsPackage &addLinkTarget(std::size_t page, const std::string &name);

    // An entry of the document outline, in the DocumentStructure part that
    // the FixedDocument's relationships name. The target is relative to that
    // part ("../FixedDoc.fdoc#Name" names an element of the document).
    XpsPackage &addOutlineEntry(int level, const std::string &description,
                                const std::string &target);

    // The named part's zip entry declares claimedSize bytes, and its Deflate
    // data is padded to about five times emptyBlocks bytes with blocks that
    // hold nothing (ZipWriter::pad).
    XpsPackage &padEntry(const std::string &entryName, std::size_t emptyBlocks, std::size_t claimedSize);

    // The zip entry (such as "Documents/1/FixedDoc.fdoc") holds bytes instead
    // of the part the package would write there.
    XpsPackage &replacePart(const std::string &entryName, const std::string &bytes);
    // Where the zip entry's bytes hold marker, they hold unit repeated times
    // times instead, deflated as it is made (ZipWriter::addRepeated): parts
    // of hundreds of megabytes that pack to a few.
    XpsPackage &repeatInPart(const std::string &entryName, const std::string &marker,
                             const std::string &unit, std::size_t times);
    // The package's zip directory in its ZIP64 form (ZipWriter::Directory).
    XpsPackage &useZip64();
    // count parts that nothing refers to, put first in the package, so that
    // the document's own parts come after them in its zip directory.
    XpsPackage &addUnreferencedParts(std::size_t count);

    // The package's core properties part; empty texts are left out.
    struct CoreProperties {
        std::string title, creator, subject, keywords;
    };
    XpsPackage &setCoreProperties(const CoreProperties &properties);

    // How the parts are written. A printer driver's document converter
    // writes its pages without an XML declaration, with a comment of its
    // own right inside the page element, and deflates every part at zlib's
    // ordinary level rather than its best.
    struct PartStyle {
        bool pageXmlDeclaration = true;
        std::string pageComment;  // the comment's text; none when empty
        bool ordinaryDeflate = false;
    };
    XpsPackage &setPartStyle(const PartStyle &style);

  private:
    std::string archive(bool withSequence) const;

    struct Page {
        std::string markup;
        double width;
        double height;
        std::string name;
        std::vector<std::string> linkTargets;
    };
    struct OutlineEntry {
        int level;
        std::string description;
        std::string target;
    };
    Flavour flavour_;
    std::vector<Page> pages_;
    std::vector<std::pair<std::string, std::string>> resources_;  // part name, bytes
    std::vector<OutlineEntry> outline_;
    std::vector<std::size_t> documentStarts_ = {0};  // the first page of each document
    struct Padding {
        std::string entryName;
        std::size_t emptyBlocks;
        std::size_t claimedSize;
    };
    std::vector<Padding> paddings_;
    std::map<std::string, std::string> replacedParts_;  // zip entry name, bytes
    struct Repeat {
        std::string marker, unit;
        std::size_t times;
    };
    std::map<std::string, Repeat> repeats_;  // zip entry name, what its marker stands for
    bool zip64_ = false;
    std::size_t unreferencedParts_ = 0;
    bool hasCoreProperties_ = false;
    CoreProperties coreProperties_;
    PartStyle partStyle_;
};

// Markup for page content.
std::string filledRectangle(double x, double y, double width, double height,
                            const std::string &colour = "#FF336699");
std::string textRun(const std::string &fontPart, double x, double y, double size,
                    const std::string &text, const std::string &colour = "#FF000000");
// An image of pixelWidth x pixelHeight pixels (at 96 pixels per inch)
// stretched over a rectangle, or repeated over it in square tiles.
std::string imageRectangle(const std::string &imagePart, int pixelWidth, int pixelHeight, double x,
                           double y, double width, double height);
std::string tiledImageRectangle(const std::string &imagePart, int pixelWidth, int pixelHeight,
                                double x, double y, double width, double height, double tileSize);
std::string linearGradientRectangle(double x, double y, double width, double height);
std::string radialGradientRectangle(double x, double y, double width, double height);
std::string visualBrushRectangle(double x, double y, double width, double height);
std::string opacityMaskedRectangle(double x, double y, double width, double height);
// The element markup with attributes added to its first tag, as in
// withAttributes(filledRectangle(...), "FixedPage.NavigateUri=\"#Top\"").
std::string withAttributes(const std::string &markup, const std::string &attributes);

// A font obfuscated the way XPS writers protect embedded fonts: its first 32
// bytes mixed with the GUID of its part name (registry form, hyphens
// allowed). The mixing is its own inverse.
std::string obfuscateFont(std::string font, const std::string &guid);

// The bytes of the TrueType font the tests embed.
std::string testFontBytes();

// A document whose pages hold a rectangle and a line of text.
XpsPackage simpleDocument(const std::string &text = "Hello", int pages = 1,
                          XpsPackage::Flavour flavour = XpsPackage::Flavour::Xps);

// Damaged inputs.
std::string notAZip();                                 // text that only looks like a file
std::string truncatedPackage(const std::string &bytes);  // the first half of a package

}  // namespace testing_support
