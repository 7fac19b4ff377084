/*
 * Builds XPS or OpenXPS packages in memory and makes the page markup that goes into them. The
 * XpsPackage methods that add or set something only record it; the zip comes into being in
 * archive, which bytes, bytesWithoutDocumentSequence and write all lead to. Resources are added
 * before the pages that use them, because addFont and addResource return the part name that
 * textRun and the image helpers put into the markup. archive is const and starts a new ZipWriter
 * on each call, so a package can be written, changed and written again.
 */
#include "xps_fixture.h"

#include "scratch_dir.h"
#include "zip_writer.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace testing_support {

namespace {

// Content types are looked up by file extension, so a resource with an extension not listed here
// needs a Default of its own. The xml entry can stand for core properties because
// docProps/core.xml is the part that uses it.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"fdseq\" "
    "ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/>"
    "<Default Extension=\"fdoc\" ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/>"
    "<Default Extension=\"fpage\" ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
    "<Default Extension=\"tif\" ContentType=\"image/tiff\"/>"
    "<Default Extension=\"wdp\" ContentType=\"image/vnd.ms-photo\"/>"
    "<Default Extension=\"ttf\" ContentType=\"application/vnd.ms-opentype\"/>"
    "<Default Extension=\"odttf\" ContentType=\"application/vnd.ms-package.obfuscated-opentype\"/>"
    "<Default Extension=\"struct\" "
    "ContentType=\"application/vnd.ms-package.xps-documentstructure+xml\"/>"
    "<Default Extension=\"xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "</Types>";

const char kXmlHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// archive appends suffixes such as /fixedrepresentation to the chosen namespace to form
// relationship types, so neither of the two may end in a slash.
const char kXpsNamespace[] = "http://schemas.microsoft.com/xps/2005/06";
const char kOpenXpsNamespace[] = "http://schemas.openxps.org/oxps/v1.0";
const char kRelsNamespace[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// The stream's defaults keep six significant digits and drop trailing zeros: 816.0 gives 816, and
// 0.1234567 gives 0.123457.
std::string format(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Goes clockwise from the top left corner and closes the figure: 96, 96, 300, 150 gives M 96,96 L
// 396,96 396,246 96,246 Z.
std::string rectangleData(double x, double y, double width, double height)
{
    return "M " + format(x) + "," + format(y) + " L " + format(x + width) + "," + format(y) +
           " " + format(x + width) + "," + format(y + height) + " " + format(x) + "," +
           format(y + height) + " Z";
}

// Makes text fit for element content and for attributes in double quotes; apostrophes stay as they
// are, so the result must not go into a single-quoted attribute. Each input character is looked at
// once, so the ampersand of a finished entity is not escaped again.
std::string xmlEscape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A GUID in the registry form used by obfuscated font part names; its hex
// digits, read in order, are the key.
const char kFontGuid[] = "6F0D8A2B-3C41-4E5F-9A7B-1C2D3E4F5A6B";

}  // namespace

// Needs a GUID with 32 hex digits once the hyphens are gone; a pair that does not start with a hex
// digit, such as one with a brace, makes stoi throw.
std::string obfuscateFont(std::string font, const std::string &guid)
{
    std::string digits;
    for (char c : guid) {
        if (c != '-')
            digits += c;
    }
    unsigned char key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<unsigned char>(std::stoi(digits.substr(i * 2, 2), nullptr, 16));
    // The key is applied backwards, and once to each half of the 32 bytes: font bytes 0 and 16
    // both meet key[15], bytes 15 and 31 both meet key[0]. A font shorter than 32 bytes comes back
    // unchanged, since the size test keeps the loop from starting.
    for (int i = 0; i < 16 && font.size() >= 32; ++i) {
        font[i] = static_cast<char>(font[i] ^ key[15 - i]);
        font[i + 16] = static_cast<char>(font[i + 16] ^ key[15 - i]);
    }
    return font;
}

XpsPackage &XpsPackage::addPage(const std::string &markup, double width, double height)
{
    // The markup is kept as given and later written without escaping, so it has to be well-formed
    // XML. The page starts without a name or link targets.
    pages_.push_back({markup, width, height, "", {}});
    return *this;
}

XpsPackage &XpsPackage::setPageName(std::size_t page, const std::string &name)
{
    // at throws std::out_of_range when the page has not been added yet.
    pages_.at(page).name = name;
    return *this;
}

XpsPackage &XpsPackage::addLinkTarget(std::size_t page, const std::string &name)
{
    pages_.at(page).linkTargets.push_back(name);
    return *this;
}

XpsPackage &XpsPackage::addOutlineEntry(int level, const std::string &description,
                                        const std::string &target)
{
    // Entries keep the order of the calls. archive puts the whole outline into the first document,
    // however many documents there are.
    outline_.push_back({level, description, target});
    return *this;
}

XpsPackage &XpsPackage::setCoreProperties(const CoreProperties &properties)
{
    // The flag is separate from the texts, so a call with four empty texts still produces a core
    // properties part, just without elements in it.
    hasCoreProperties_ = true;
    coreProperties_ = properties;
    return *this;
}

XpsPackage &XpsPackage::setPartStyle(const PartStyle &style)
{
    partStyle_ = style;
    return *this;
}

// The returned name starts with a slash, as markup and relationships want it; archive takes the
// slash off for the zip entry. File names are stored without a check for duplicates, so callers
// keep them distinct.
std::string XpsPackage::addResource(const std::string &fileName, const std::string &bytes)
{
    std::string part = "/Resources/" + fileName;
    resources_.emplace_back(part, bytes);
    return part;
}

std::string XpsPackage::addFont(const std::string &trueTypeBytes, bool obfuscated)
{
    if (obfuscated) {
        // Each obfuscated font of the package gets a GUID of its own: the
        // first kFontGuid, the next ones with its last digits counting up.
        std::size_t earlier = std::count_if(resources_.begin(), resources_.end(), [](const auto &part) {
            // The size test comes first so that the subtraction cannot wrap around for a short
            // name.
            return part.first.size() > 6 && part.first.compare(part.first.size() - 6, 6, ".odttf") == 0;
        });
        std::string guid = kFontGuid;
        if (earlier > 0) {
            char count[8];
            // Four hex digits replace the last four of the GUID: with one earlier font the ending
            // 5A6B becomes 0001, with ten it becomes 000A. The mask keeps the count to four
            // digits, so the GUID's length never changes.
            std::snprintf(count, sizeof count, "%04zX", earlier & 0xffff);
            guid.replace(guid.size() - 4, 4, count);
        }
        return addResource(guid + ".odttf", obfuscateFont(trueTypeBytes, guid));
    }
    // The number counts resources of every kind, so a font added after one image is font1.ttf. As
    // resources_ only grows, two plain fonts cannot get the same number.
    return addResource("font" + std::to_string(resources_.size()) + ".ttf", trueTypeBytes);
}

XpsPackage &XpsPackage::padEntry(const std::string &entryName, std::size_t emptyBlocks,
                                 std::size_t claimedSize)
{
    paddings_.push_back({entryName, emptyBlocks, claimedSize});
    return *this;
}

XpsPackage &XpsPackage::useZip64()
{
    zip64_ = true;
    return *this;
}

XpsPackage &XpsPackage::addUnreferencedParts(std::size_t count)
{
    // Repeated calls add up rather than replace the earlier count.
    unreferencedParts_ += count;
    return *this;
}

XpsPackage &XpsPackage::startDocument()
{
    // Records the index that the next page will get. Two pages, this call and one more page leave
    // the starts at 0 and 2. A call before the first page leaves the first document empty.
    documentStarts_.push_back(pages_.size());
    return *this;
}

// Writes the parts in a fixed order: unreferenced parts, content types, core properties, package
// relationships, sequence, documents, outline, pages, resources. Paddings come after them, and
// finish closes the zip.
std::string XpsPackage::archive(bool withSequence) const
{
    const std::string ns = flavour_ == Flavour::OpenXps ? kOpenXpsNamespace : kXpsNamespace;
    ZipWriter zip;
    if (partStyle_.ordinaryDeflate)
        zip.useOrdinaryDeflate();
    // These go straight to the ZipWriter and not through add below, so replacePart and
    // repeatInPart have no effect on them.
    for (std::size_t i = 0; i < unreferencedParts_; ++i)
        zip.add("Unreferenced/" + std::to_string(i), "", /*stored=*/true);
    // A part given other bytes is stored with them, under its own name.
    auto add = [&zip, this](const std::string &entryName, const std::string &given,
                            bool stored = false) {
        auto replaced = replacedParts_.find(entryName);
        const std::string &bytes = replaced == replacedParts_.end() ? given : replaced->second;
        auto repeat = repeats_.find(entryName);
        // The marker is looked for in the replaced bytes if there are any, so replacePart and
        // repeatInPart can work together on one entry. A marker that does not occur leaves the
        // part as it is, without an error.
        std::size_t at = repeat == repeats_.end() ? std::string::npos : bytes.find(repeat->second.marker);
        if (at == std::string::npos) {
            zip.add(entryName, bytes, stored);
            return;
        }
        // Only the first marker is expanded: with the marker @, the unit xy and three times, ab@cd
        // becomes abxyxyxycd. The stored flag is not passed on here.
        zip.addRepeated(entryName, bytes.substr(0, at), repeat->second.unit, repeat->second.times,
                        bytes.substr(at + repeat->second.marker.size()));
    };
    add("[Content_Types].xml", kContentTypes);
    // The root relationship is how a reader finds the document sequence. It is written even when
    // withSequence is false, and then points to a part that is not there.
    std::string packageRelations = std::string(kXmlHeader) + "<Relationships xmlns=\"" +
                                   kRelsNamespace + "\"><Relationship Id=\"R0\" Type=\"" + ns +
                                   "/fixedrepresentation\" Target=\"/FixedDocSeq.fdseq\"/>";
    if (hasCoreProperties_) {
        packageRelations +=
            "<Relationship Id=\"R1\" Type=\"http://schemas.openxmlformats.org/package/"
            "2006/relationships/metadata/core-properties\" "
            "Target=\"docProps/core.xml\"/>";
        std::string core =
            std::string(kXmlHeader) +
            "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/"
            "2006/metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
        auto element = [&core](const std::string &tag, const std::string &text) {
            if (!text.empty())
                core += "<" + tag + ">" + xmlEscape(text) + "</" + tag + ">";
        };
        element("dc:title", coreProperties_.title);
        element("dc:creator", coreProperties_.creator);
        element("dc:subject", coreProperties_.subject);
        element("cp:keywords", coreProperties_.keywords);
        core += "</cp:coreProperties>";
        add("docProps/core.xml", core);
    }
    packageRelations += "</Relationships>";
    // Has to wait until the core properties have had the chance to append their relationship.
    add("_rels/.rels", packageRelations);
    if (withSequence) {
        std::string sequence =
            std::string(kXmlHeader) + "<FixedDocumentSequence xmlns=\"" + ns + "\">";
        for (std::size_t d = 0; d < documentStarts_.size(); ++d)
            sequence += "<DocumentReference Source=\"/Documents/" + std::to_string(d + 1) +
                        "/FixedDoc.fdoc\"/>";
        add("FixedDocSeq.fdseq", sequence + "</FixedDocumentSequence>");
    }
    // Every page part lies in the first document's folder; each document
    // lists its own pages.
    for (std::size_t d = 0; d < documentStarts_.size(); ++d) {
        // One past the document's last page: the next document's start, or the page count for the
        // last document. With starts 0 and 2 and three pages, the ranges are 0 to 1 and 2 to 2.
        std::size_t end = d + 1 < documentStarts_.size() ? documentStarts_[d + 1] : pages_.size();
        std::string document = std::string(kXmlHeader) + "<FixedDocument xmlns=\"" + ns + "\">";
        // Page files are numbered through the whole package, not per document, so in that example
        // the second document lists /Documents/1/Pages/3.fpage. The page loop below must use the
        // same numbers.
        for (std::size_t i = documentStarts_[d]; i < end; ++i) {
            document +=
                "<PageContent Source=\"/Documents/1/Pages/" + std::to_string(i + 1) + ".fpage\">";
            if (!pages_[i].linkTargets.empty()) {
                document += "<PageContent.LinkTargets>";
                for (const std::string &name : pages_[i].linkTargets)
                    document += "<LinkTarget Name=\"" + xmlEscape(name) + "\"/>";
                document += "</PageContent.LinkTargets>";
            }
            document += "</PageContent>";
        }
        document += "</FixedDocument>";
        add("Documents/" + std::to_string(d + 1) + "/FixedDoc.fdoc", document);
    }
    if (!outline_.empty()) {
        const std::string structureNs = ns + "/documentstructure";
        // A part's relationships lie in a _rels folder beside it, under its name plus .rels. The
        // relative target starts from the part's own folder, Documents/1, and so leads to the
        // structure part added next.
        add("Documents/1/_rels/FixedDoc.fdoc.rels",
            std::string(kXmlHeader) + "<Relationships xmlns=\"" + kRelsNamespace +
                "\"><Relationship Id=\"S0\" Type=\"" + structureNs +
                "\" Target=\"Structure/DocStructure.struct\"/></Relationships>");
        std::string structure =
            std::string(kXmlHeader) + "<DocumentStructure xmlns=\"" + structureNs +
            "\"><DocumentStructure.Outline><DocumentOutline xml:lang=\"en-US\">";
        for (const OutlineEntry &entry : outline_) {
            structure += "<OutlineEntry OutlineLevel=\"" + std::to_string(entry.level) +
                         "\" OutlineTarget=\"" + xmlEscape(entry.target) + "\" Description=\"" +
                         xmlEscape(entry.description) + "\"/>";
        }
        structure += "</DocumentOutline></DocumentStructure.Outline></DocumentStructure>";
        add("Documents/1/Structure/DocStructure.struct", structure);
    }

    // One list serves all pages: each page declares every resource of the package as required,
    // whether its markup uses it or not. Callers therefore need not say which page uses what.
    std::string pageRelations = std::string(kXmlHeader) + "<Relationships xmlns=\"" + kRelsNamespace + "\">";
    for (std::size_t i = 0; i < resources_.size(); ++i) {
        pageRelations += "<Relationship Id=\"R" + std::to_string(i) +
                         "\" Type=\"" + ns + "/required-resource\" Target=\"" +
                         resources_[i].first + "\"/>";
    }
    pageRelations += "</Relationships>";

    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const Page &page = pages_[i];
        std::string name = std::to_string(i + 1) + ".fpage";
        // The text is not escaped, and XML forbids two hyphens in a row inside a comment, so
        // pageComment must not contain them.
        std::string comment =
            partStyle_.pageComment.empty() ? "" : "\n<!-- " + partStyle_.pageComment + " -->\n";
        // The declaration is only valid at the very start of the part, so nothing may be put
        // before it. The page name is escaped, while the markup goes in as it is.
        add("Documents/1/Pages/" + name,
            std::string(partStyle_.pageXmlDeclaration ? kXmlHeader : "") + "<FixedPage xmlns=\"" +
                ns + "\" xml:lang=\"en-US\"" +
                (page.name.empty() ? "" : " Name=\"" + xmlEscape(page.name) + "\"") +
                " Width=\"" + format(page.width) + "\" Height=\"" + format(page.height) + "\">" +
                comment + page.markup + "</FixedPage>");
        add("Documents/1/Pages/_rels/" + name + ".rels", pageRelations);
    }
    // Zip entry names have no leading slash, hence substr(1). JPEG data is already compressed, so
    // those parts are stored rather than deflated; the test is for a lower-case .jpg ending.
    for (const auto &[part, bytes] : resources_)
        add(part.substr(1), bytes, /*stored=*/part.size() > 4 && part.substr(part.size() - 4) == ".jpg");
    // Paddings refer to entries by name, so they are applied once all entries have been added.
    for (const Padding &padding : paddings_)
        zip.pad(padding.entryName, padding.emptyBlocks, padding.claimedSize);
    return zip.finish(zip64_ ? ZipWriter::Directory::Zip64 : ZipWriter::Directory::Classic);
}

XpsPackage &XpsPackage::repeatInPart(const std::string &entryName, const std::string &marker,
                                     const std::string &unit, std::size_t times)
{
    // An entry has one marker at most: a second call for the same entry replaces the first.
    repeats_[entryName] = {marker, unit, times};
    return *this;
}

XpsPackage &XpsPackage::replacePart(const std::string &entryName, const std::string &bytes)
{
    // The name has to match the zip entry exactly, without a leading slash, unlike the names
    // addResource returns. A name that archive never writes is ignored, so this cannot add a new
    // part.
    replacedParts_[entryName] = bytes;
    return *this;
}

std::string XpsPackage::bytes() const
{
    return archive(true);
}

std::string XpsPackage::bytesWithoutDocumentSequence() const
{
    // Only FixedDocSeq.fdseq is left out; the documents, pages and resources are still in the zip.
    return archive(false);
}

void XpsPackage::write(const std::string &path) const
{
    writeFile(path, bytes());
}

std::string filledRectangle(double x, double y, double width, double height,
                            const std::string &colour)
{
    return "<Path Data=\"" + rectangleData(x, y, width, height) + "\" Fill=\"" + colour + "\"/>";
}

// In XPS, OriginY is the baseline, so the letters stand above y. Only the text is escaped; the
// font part and colour must already be fit for an attribute.
std::string textRun(const std::string &fontPart, double x, double y, double size,
                    const std::string &text, const std::string &colour)
{
    return "<Glyphs FontUri=\"" + fontPart + "\" FontRenderingEmSize=\"" + format(size) +
           "\" OriginX=\"" + format(x) + "\" OriginY=\"" + format(y) + "\" UnicodeString=\"" +
           xmlEscape(text) + "\" Fill=\"" + colour + "\"/>";
}

// The Viewbox picks the whole image and the Viewport equals the rectangle, so the image is
// stretched to fit, even if that changes its proportions.
std::string imageRectangle(const std::string &imagePart, int pixelWidth, int pixelHeight, double x,
                           double y, double width, double height)
{
    return "<Path Data=\"" + rectangleData(x, y, width, height) +
           "\"><Path.Fill><ImageBrush ImageSource=\"" + imagePart + "\" Viewbox=\"0,0," +
           std::to_string(pixelWidth) + "," + std::to_string(pixelHeight) +
           "\" ViewboxUnits=\"Absolute\" Viewport=\"" +
           format(x) + "," + format(y) + "," + format(width) + "," + format(height) +
           "\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>";
}

// The Viewport is a single tile at the rectangle's top left corner, and TileMode repeats it from
// there. A 300 by 150 rectangle with tiles of 50 shows six by three of them.
std::string tiledImageRectangle(const std::string &imagePart, int pixelWidth, int pixelHeight,
                                double x, double y, double width, double height, double tileSize)
{
    return "<Path Data=\"" + rectangleData(x, y, width, height) +
           "\"><Path.Fill><ImageBrush ImageSource=\"" + imagePart +
           "\" TileMode=\"Tile\" Viewbox=\"0,0," + std::to_string(pixelWidth) + "," +
           std::to_string(pixelHeight) + "\" ViewboxUnits=\"Absolute\" Viewport=\"" + format(x) + "," + format(y) + "," + format(tileSize) + "," +
           format(tileSize) + "\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>";
}

// Runs from red at the top left corner to blue at the bottom right. Absolute mapping puts the
// points in the same coordinates as the path.
std::string linearGradientRectangle(double x, double y, double width, double height)
{
    return "<Path Data=\"" + rectangleData(x, y, width, height) +
           "\"><Path.Fill><LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"" +
           format(x) + "," + format(y) + "\" EndPoint=\"" + format(x + width) + "," +
           format(y + height) +
           "\"><LinearGradientBrush.GradientStops>"
           "<GradientStop Color=\"#FFFF0000\" Offset=\"0\"/>"
           "<GradientStop Color=\"#FF0000FF\" Offset=\"1\"/>"
           "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>";
}

std::string radialGradientRectangle(double x, double y, double width, double height)
{
    // The ellipse touches the middle of each side: for 96, 96, 300, 150 the centre is 246,171 and
    // the radii are 150 and 75. The corners lie outside it and take the last colour.
    std::string centre = format(x + width / 2) + "," + format(y + height / 2);
    return "<Path Data=\"" + rectangleData(x, y, width, height) +
           "\"><Path.Fill><RadialGradientBrush MappingMode=\"Absolute\" Center=\"" + centre +
           "\" GradientOrigin=\"" + centre + "\" RadiusX=\"" + format(width / 2) +
           "\" RadiusY=\"" + format(height / 2) +
           "\"><RadialGradientBrush.GradientStops>"
           "<GradientStop Color=\"#FFFFFF00\" Offset=\"0\"/>"
           "<GradientStop Color=\"#FF008000\" Offset=\"1\"/>"
           "</RadialGradientBrush.GradientStops></RadialGradientBrush></Path.Fill></Path>";
}

std::string visualBrushRectangle(double x, double y, double width, double height)
{
    // Viewbox and Viewport are both 20 by 20, so the tile is drawn unscaled. Two 10 by 10 squares
    // on its diagonal are filled and the other two stay transparent, which gives a chequered
    // pattern.
    return "<Path Data=\"" + rectangleData(x, y, width, height) +
           "\"><Path.Fill><VisualBrush TileMode=\"Tile\" Viewbox=\"0,0,20,20\" "
           "ViewboxUnits=\"Absolute\" Viewport=\"" + format(x) + "," + format(y) +
           ",20,20\" ViewportUnits=\"Absolute\"><VisualBrush.Visual><Canvas>" +
           filledRectangle(0, 0, 10, 10, "#FF00AA00") + filledRectangle(10, 10, 10, 10, "#FFAA0000") +
           "</Canvas></VisualBrush.Visual></VisualBrush></Path.Fill></Path>";
}

std::string withAttributes(const std::string &markup, const std::string &attributes)
{
    // Finds the end of the tag name, starting after the opening bracket: for a Path element with
    // attributes that is index 5, and the new ones go in there, before the existing ones. Text
    // that does not start with a tag comes back unchanged.
    std::size_t end = markup.find_first_of(" />", 1);
    if (markup.empty() || markup[0] != '<' || end == std::string::npos)
        return markup;
    return markup.substr(0, end) + " " + attributes + markup.substr(end);
}

// A mask uses only the alpha of its colours, so the blue fill fades from opaque at the left edge
// to invisible at the right. Both points share the same y, which keeps the fade horizontal.
std::string opacityMaskedRectangle(double x, double y, double width, double height)
{
    return "<Path Data=\"" + rectangleData(x, y, width, height) +
           "\" Fill=\"#FF0000FF\"><Path.OpacityMask><LinearGradientBrush MappingMode=\"Absolute\" "
           "StartPoint=\"" + format(x) + "," + format(y) + "\" EndPoint=\"" + format(x + width) +
           "," + format(y) +
           "\"><LinearGradientBrush.GradientStops>"
           "<GradientStop Color=\"#FF000000\" Offset=\"0\"/>"
           "<GradientStop Color=\"#00000000\" Offset=\"1\"/>"
           "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.OpacityMask></Path>";
}

std::string testFontBytes()
{
    // The macro must expand to the path of a font file; readFile throws if that cannot be opened.
    return readFile(XPS2PDF_TEST_FONT);
}

XpsPackage simpleDocument(const std::string &text, int pages, XpsPackage::Flavour flavour)
{
    XpsPackage package(flavour);
    // Added once, and its part name is shared by every page. The rectangle ends at y 246, well
    // above the text's baseline at 400, and the page number makes each page's text different:
    // Hello 1, Hello 2.
    std::string font = package.addFont(testFontBytes());
    for (int i = 0; i < pages; ++i) {
        package.addPage(filledRectangle(96, 96, 300, 150) +
                        textRun(font, 96, 400, 24, text + " " + std::to_string(i + 1)));
    }
    return package;
}

std::string notAZip()
{
    return "This is a plain text file that was given the name of an XPS document.\n";
}

std::string truncatedPackage(const std::string &bytes)
{
    // A zip's directory lies at its end, so the first half lacks it. An odd size rounds down: 1001
    // bytes leave 500.
    return bytes.substr(0, bytes.size() / 2);
}

}  // namespace testing_support
