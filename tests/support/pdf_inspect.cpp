/*
 * Opens PDFs with qpdf and reports what they hold in plain values that tests can compare.
 * Questions about resources are answered by walking dictionaries from the page down, with sets of
 * object ids to stop at repeats; questions about drawing and text are answered by parser callbacks
 * that gather operands until an operator arrives and then act on it. Image queries join both kinds
 * of walk by object id. The free functions at the end check a whole file, turn it into comparable
 * text and expand palette images.
 */
#include "pdf_inspect.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

// Finds a page by its index from 0. The page list is fetched anew on each call, and an index
// outside it throws rather than giving a null object.
QPDFObjectHandle page(QPDF &qpdf, int index)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(qpdf).getAllPages();
    if (index < 0 || index >= static_cast<int>(pages.size()))
        throw std::out_of_range("no such page");
    return pages[index].getObjectHandle();
}

// Samples per pixel in a colour space. An indexed space counts as 1, since its pixels hold one
// palette index each; an ICC profile's stream states its own count in /N. A missing or other space
// gives 0.
int componentsOf(QPDFObjectHandle colourSpace)
{
    if (colourSpace.isName()) {
        std::string name = colourSpace.getName();
        if (name == "/DeviceGray")
            return 1;
        if (name == "/DeviceRGB")
            return 3;
        if (name == "/DeviceCMYK")
            return 4;
    } else if (colourSpace.isArray() && colourSpace.getArrayNItems() >= 2) {
        std::string family = colourSpace.getArrayItem(0).getName();
        if (family == "/ICCBased")
            return colourSpace.getArrayItem(1).getDict().getKey("/N").getIntValueAsInt();
        if (family == "/Indexed")
            return 1;
        if (family == "/CalRGB" || family == "/Lab")
            return 3;
        if (family == "/CalGray")
            return 1;
    }
    return 0;
}

// Gathers an image's properties together with its data in two forms: decoded samples and the bytes
// as stored.
PdfImage readImage(QPDFObjectHandle stream, bool inSoftMask)
{
    QPDFObjectHandle dict = stream.getDict();
    PdfImage image;
    image.width = dict.getKey("/Width").getIntValueAsInt();
    image.height = dict.getKey("/Height").getIntValueAsInt();
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
    // An image mask may leave this key out, and its samples have one bit.
    image.bitsPerComponent = bits.isInteger() ? bits.getIntValueAsInt() : 1;
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    image.components = componentsOf(space);
    // An indexed space is the array [/Indexed base highest-index table], and the table may be a
    // string or a stream.
    if (space.isArray() && space.getArrayNItems() == 4 && space.getArrayItem(0).isName() &&
        space.getArrayItem(0).getName() == "/Indexed") {
        QPDFObjectHandle table = space.getArrayItem(3);
        if (table.isString()) {
            image.palette = table.getStringValue();
        } else if (table.isStream()) {
            std::shared_ptr<Buffer> entries = table.getStreamData(qpdf_dl_all);
            image.palette.assign(reinterpret_cast<char *>(entries->getBuffer()), entries->getSize());
        }
    }
    image.inSoftMask = inSoftMask;
    // This level undoes lossy filters such as DCTDecode too, so pixels holds samples even for a
    // JPEG; rawData below keeps the file as embedded.
    std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
    image.pixels.assign(reinterpret_cast<char *>(data->getBuffer()), data->getSize());
    QPDFObjectHandle filter = dict.getKey("/Filter");
    // A single filter gives its plain name. A chain of filters gives the array as written in PDF
    // syntax, and a missing filter gives "null".
    image.filter = filter.isName() ? filter.getName() : filter.unparse();
    std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    image.rawData.assign(reinterpret_cast<char *>(raw->getBuffer()), raw->getSize());
    QPDFObjectHandle mask = dict.getKey("/SMask");
    if (mask.isStream()) {
        image.hasSoftMask = true;
        std::shared_ptr<Buffer> maskData = mask.getStreamData(qpdf_dl_all);
        image.softMaskPixels.assign(reinterpret_cast<char *>(maskData->getBuffer()),
                                    maskData->getSize());
    }
    return image;
}

// Collects the images drawn by a content holder (a page, a form, a tiling
// pattern or a soft mask's group), inline images included, and those of the
// holders it uses; each holder once.
using FoundImages = std::vector<std::pair<QPDFObjGen, PdfImage>>;

// Walks depth first and appends images in the order found. The seen set is shared by holders and
// images, so an image reached twice is listed once, with the inSoftMask value of the first visit,
// and resources that refer back to their holder end the walk instead of looping.
void collectImages(QPDFObjectHandle holder, bool inSoftMask, FoundImages &images,
                   std::set<QPDFObjGen> &seen)
{
    if (!seen.insert(holder.getObjGen()).second)
        return;
    // Turns inline images of whatever size (minimum 0) into XObjects, in the document held in
    // memory. It must come before the resources are read, as it adds the new images there. The
    // true keeps it to this holder; the recursion takes care of nested ones.
    QPDFPageObjectHelper(holder).externalizeInlineImages(0, true);
    QPDFObjectHandle resources =
        holder.isStream() ? holder.getDict().getKey("/Resources") : holder.getKey("/Resources");
    if (!resources.isDictionary())
        return;

    // Soft masks first: their groups may be listed among the forms too.
    QPDFObjectHandle states = resources.getKey("/ExtGState");
    if (states.isDictionary()) {
        for (const std::string &key : states.getKeys()) {
            // A graphics state may also say /SMask /None, which is a name and is passed over here.
            QPDFObjectHandle mask = states.getKey(key).getKey("/SMask");
            if (mask.isDictionary() && mask.getKey("/G").isStream())
                collectImages(mask.getKey("/G"), true, images, seen);
        }
    }
    QPDFObjectHandle objects = resources.getKey("/XObject");
    if (objects.isDictionary()) {
        for (const std::string &key : objects.getKeys()) {
            QPDFObjectHandle object = objects.getKey(key);
            if (!object.isStream())
                continue;
            if (object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
                if (seen.insert(object.getObjGen()).second)
                    images.emplace_back(object.getObjGen(), readImage(object, inSoftMask));
            } else {
                // The flag is handed down, so images in forms nested inside a mask's group count
                // as part of the mask too.
                collectImages(object, inSoftMask, images, seen);
            }
        }
    }
    QPDFObjectHandle patterns = resources.getKey("/Pattern");
    if (patterns.isDictionary()) {
        for (const std::string &key : patterns.getKeys()) {
            QPDFObjectHandle pattern = patterns.getKey(key);
            if (pattern.isStream())  // tiling patterns hold content
                collectImages(pattern, inSoftMask, images, seen);
        }
    }
}

using Matrix = PdfMatrix;

// Follows the current transformation through a content stream and records
// the matrix in effect at every XObject it draws.
class PlacementTracker : public QPDFObjectHandle::ParserCallbacks {
public:
    // start is the matrix in effect where the content begins, so that nested forms are tracked in
    // the page's space.
    explicit PlacementTracker(Matrix start) : current_(start) {}

    // The parser delivers operands before their operator. They pile up in operands_ until an
    // operator comes, which uses them or not, and are then dropped.
    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        std::string op = object.getOperatorValue();
        if (op == "q") {
            // q saves the matrix and Q brings it back; a Q with nothing saved leaves the matrix as
            // it is.
            saved_.push_back(current_);
        } else if (op == "Q" && !saved_.empty()) {
            current_ = saved_.back();
            saved_.pop_back();
        } else if (op == "cm" && operands_.size() == 6) {
            std::vector<double> six;
            for (QPDFObjectHandle &operand : operands_)
                six.push_back(operand.getNumericValue());
            // The new matrix applies before the one in effect. Under a scaling by 2, "1 0 0 1 10 0
            // cm" moves the origin by 10 * 2 = 20 points.
            current_ = pdfMatrixOf(six).then(current_);
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName()) {
            // Only the name is known here; trackPlacements looks it up in the resources of the
            // same holder.
            drawn.emplace_back(operands_[0].getName(), current_);
        }
        operands_.clear();
    }
    void handleEOF() override {}

    // Resource names and matrices in drawing order; a name drawn twice appears twice.
    std::vector<std::pair<std::string, Matrix>> drawn;

private:
    Matrix current_;
    // Matrices saved by q and not yet restored, the latest last.
    std::vector<Matrix> saved_;
    std::vector<QPDFObjectHandle> operands_;
};

// Records the size in points at which every image drawn by a content
// holder (and the forms it draws) is placed.
void trackPlacements(QPDFObjectHandle holder, const Matrix &start,
                     std::map<QPDFObjGen, std::pair<double, double>> &sizes, int depth = 0)
{
    // Ends the descent for forms that draw themselves. A set of visited forms would not do here,
    // since the same form may be drawn again under another matrix.
    if (depth > 16)
        return;
    PlacementTracker tracker(start);
    QPDFObjectHandle resources;
    if (holder.isStream()) {
        // A form is one stream. A page's content may be an array of streams, which the page helper
        // below parses as one.
        holder.parseAsContents(&tracker);
        resources = holder.getDict().getKey("/Resources");
    } else {
        QPDFPageObjectHelper(holder).parseContents(&tracker);
        resources = holder.getKey("/Resources");
    }
    QPDFObjectHandle objects = resources.isDictionary() ? resources.getKey("/XObject")
                                                        : QPDFObjectHandle::newNull();
    if (!objects.isDictionary())
        return;
    for (const auto &[name, matrix] : tracker.drawn) {
        QPDFObjectHandle object = objects.getKey(name);
        if (!object.isStream())
            continue;
        QPDFObjectHandle dict = object.getDict();
        if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
            // An image fills the unit square, so its sides are the lengths of the transformed unit
            // vectors, whatever the rotation: 0 200 -100 0 gives a width of 200 and a height of
            // 100. An image drawn several times keeps the size of its last drawing.
            sizes[object.getObjGen()] = {std::hypot(matrix.a, matrix.b), std::hypot(matrix.c, matrix.d)};
        } else {
            // Without a /Matrix of six entries the form keeps the default matrix, the same one
            // that images() starts the page with.
            Matrix form;
            QPDFObjectHandle formMatrix = dict.getKey("/Matrix");
            if (formMatrix.isArray() && formMatrix.getArrayNItems() == 6) {
                std::vector<double> six;
                for (int i = 0; i < 6; ++i)
                    six.push_back(formMatrix.getArrayItem(i).getNumericValue());
                form = pdfMatrixOf(six);
            }
            // Coordinates in the form pass through its own /Matrix first, then through the matrix
            // in effect at its Do.
            trackPlacements(object, form.then(matrix), sizes, depth + 1);
        }
    }
}

// Counts the content operators of a page.
class OperatorCounter : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle object) override
    {
        if (object.isOperator())
            ++counts[object.getOperatorValue()];
    }
    void handleEOF() override {}
    std::map<std::string, int> counts;
};

// Counts the operators in the page's own content; the content of forms it draws is not entered.
std::map<std::string, int> countOperators(QPDF &qpdf, int pageIndex)
{
    OperatorCounter counter;
    QPDFPageObjectHelper(page(qpdf, pageIndex)).parseContents(&counter);
    return counter.counts;
}

// A font's /ToUnicode map: codes of codeLength bytes to UTF-16 text.
struct UnicodeMap {
    // Never below 1 once read, as TextCollector::show steps through strings by this length.
    std::size_t codeLength = 1;
    std::map<std::string, std::u16string> characters;  // code bytes to text
};

// Joins big-endian byte pairs: 00 41 becomes U+0041. The casts to unsigned char keep bytes from
// 0x80 up from being sign-extended, and an odd last byte is dropped.
std::u16string utf16Of(const std::string &bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                      static_cast<unsigned char>(bytes[i + 1]));
    return text;
}

// Reads the codespace, bfchar and bfrange sections of a CMap stream.
UnicodeMap readUnicodeMap(QPDFObjectHandle stream)
{
    UnicodeMap map;
    std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    std::string text(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
    auto input = std::make_shared<BufferInputSource>("ToUnicode", text);
    QPDFTokenizer tokenizer;
    std::vector<std::string> strings;  // hex strings since the section began
    std::string section;
    for (;;) {
        // The true makes the tokenizer return a bad token instead of throwing, so a damaged map
        // yields what was read up to there.
        QPDFTokenizer::Token token = tokenizer.readToken(input, "ToUnicode", true);
        if (token.getType() == QPDFTokenizer::tt_eof || token.getType() == QPDFTokenizer::tt_bad)
            break;
        if (token.getType() == QPDFTokenizer::tt_string) {
            strings.push_back(token.getValue());
            continue;
        }
        if (token.getType() != QPDFTokenizer::tt_word)
            continue;
        const std::string &word = token.getValue();
        if (word == "begincodespacerange" || word == "beginbfchar" || word == "beginbfrange") {
            section = word;
            // Strings from before the section must go, or the pairs and triples below would be
            // counted from the wrong place.
            strings.clear();
        } else if (word == "endcodespacerange" && !strings.empty()) {
            // The low end of the first range sets the code length for the whole map.
            map.codeLength = std::max<std::size_t>(1, strings[0].size());
        } else if (word == "endbfchar") {
            for (std::size_t i = 0; i + 1 < strings.size(); i += 2)
                map.characters[strings[i]] = utf16Of(strings[i + 1]);
        } else if (word == "endbfrange") {
            // Each entry is first code, last code and first text: <01> <03> <0041> maps 01 to A,
            // 02 to B and 03 to C.
            for (std::size_t i = 0; i + 2 < strings.size(); i += 3) {
                std::string code = strings[i];
                std::u16string target = utf16Of(strings[i + 2]);
                for (;;) {
                    map.characters[code] = target;
                    // The last code is still mapped before the loop ends. The tests for empty
                    // strings come before the back() calls below, which need at least one element.
                    if (code == strings[i + 1] || code.empty() || target.empty())
                        break;
                    // The next code and the next character: the last byte
                    // and the last UTF-16 unit count up.
                    code.back() = static_cast<char>(code.back() + 1);
                    target.back() = static_cast<char16_t>(target.back() + 1);
                    // The last byte has wrapped from FF to 00. As no carry goes into the byte
                    // before it, an end not met by now would never be met.
                    if (code.back() == 0)
                        break;
                }
            }
        }
    }
    return map;
}

// Writes one code point in one to four bytes. U+00E9 takes two: 0xC0 | 3 = C3, then 0x80 | 0x29 =
// A9.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::string &out, const std::u16string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = U+1F600. The extra step of i then skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, c);
    }
}

// Follows Tf and the text-showing operators of one content stream.
class TextCollector : public QPDFObjectHandle::ParserCallbacks {
public:
    // fonts is the /Font resource dictionary, or null when there is none; fonts are then treated
    // as having no /ToUnicode map.
    explicit TextCollector(QPDFObjectHandle fonts) : fonts_(fonts) {}

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        std::string op = object.getOperatorValue();
        if (op == "Tf" && operands_.size() == 2 && operands_[0].isName()) {
            font_ = operands_[0].getName();
            // A font's map is read when the font is first selected and then kept. A font without a
            // /ToUnicode stream gets an empty map, so its codes come out as U+FFFD.
            if (!maps_.count(font_)) {
                QPDFObjectHandle font =
                    fonts_.isDictionary() ? fonts_.getKey(font_) : QPDFObjectHandle::newNull();
                QPDFObjectHandle toUnicode =
                    font.isDictionary() ? font.getKey("/ToUnicode") : QPDFObjectHandle::newNull();
                maps_[font_] = toUnicode.isStream() ? readUnicodeMap(toUnicode) : UnicodeMap{};
            }
        } else if ((op == "Tj" || op == "'") && !operands_.empty()) {
            // Both operators take the string as their last operand.
            show(operands_.back());
        } else if (op == "\"" && operands_.size() == 3) {
            // This operator sets word and character spacing first, so the string is the third
            // operand.
            show(operands_[2]);
        } else if (op == "TJ" && operands_.size() == 1 && operands_[0].isArray()) {
            // The array mixes strings with numbers that shift the position; show passes over the
            // numbers, so they add no spaces to the text.
            for (QPDFObjectHandle item : operands_[0].getArrayAsVector())
                show(item);
        }
        operands_.clear();
    }
    void handleEOF() override {}

    std::string text;

private:
    // Cuts the string into codes of the current font's length and appends the text of each. Codes
    // the map lacks become U+FFFD, so that unmapped text shows up in a comparison rather than
    // vanishing.
    void show(QPDFObjectHandle string)
    {
        if (!string.isString())
            return;
        // Before any Tf the name is empty, and this lookup creates an empty map with one-byte
        // codes.
        const UnicodeMap &map = maps_[font_];
        std::string codes = string.getStringValue();
        for (std::size_t at = 0; at < codes.size(); at += map.codeLength) {
            auto found = map.characters.find(codes.substr(at, map.codeLength));
            if (found == map.characters.end())
                appendUtf8(text, 0xFFFD);
            else
                appendUtf16(text, found->second);
        }
    }

    QPDFObjectHandle fonts_;
    std::vector<QPDFObjectHandle> operands_;
    std::string font_;
    // Keyed by resource name, which is enough because one collector serves a single resource
    // dictionary.
    std::map<std::string, UnicodeMap> maps_;
};

}  // namespace

PdfDocument::PdfDocument(const std::string &path, const std::string &password)
    : path_(path), qpdf_(std::make_unique<QPDF>())
{
    // Set before the file is read, as reading it may already give warnings.
    qpdf_->setSuppressWarnings(true);
    // An empty password is passed as none at all.
    qpdf_->processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
}

// Defined here, where QPDF is a complete type, which the unique_ptr needs to delete it.
PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount()
{
    return static_cast<int>(QPDFPageDocumentHelper(*qpdf_).getAllPages().size());
}

// Maps each key, with its slash, to its text; a file without an information dictionary gives an
// empty map.
std::map<std::string, std::string> PdfDocument::info()
{
    std::map<std::string, std::string> values;
    QPDFObjectHandle info = qpdf_->getTrailer().getKey("/Info");
    if (!info.isDictionary())
        return values;
    for (const std::string &key : info.getKeys()) {
        QPDFObjectHandle value = info.getKey(key);
        // Strings are converted to UTF-8. Other values are shown in PDF syntax, so a name keeps
        // its slash, as in "/True".
        values[key] = value.isString() ? value.getUTF8Value() : value.unparse();
    }
    return values;
}

namespace {

// Compares object ids. Returns -1 when the object is none of the pages, as with a destination that
// gives a page number instead of a page.
int pageIndexOf(QPDF &qpdf, QPDFObjectHandle pageObject)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(qpdf).getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].getObjectHandle().getObjGen() == pageObject.getObjGen())
            return static_cast<int>(i);
    }
    return -1;
}

// The page and top of an explicit destination [page /XYZ left top zoom].
void readDestination(QPDF &qpdf, QPDFObjectHandle dest, int &pageIndex, std::optional<double> &top)
{
    // A destination that is not an array, such as a named one, leaves both results as the caller
    // set them.
    if (!dest.isArray() || dest.getArrayNItems() < 1)
        return;
    pageIndex = pageIndexOf(qpdf, dest.getArrayItem(0));
    // The top is the fourth element: [page /XYZ 0 700 null] gives 700. A null top, meaning
    // unchanged, leaves it unset.
    if (dest.getArrayNItems() >= 4 && dest.getArrayItem(1).isName() &&
        dest.getArrayItem(1).getName() == "/XYZ" && dest.getArrayItem(3).isNumber())
        top = dest.getArrayItem(3).getNumericValue();
}

// Lists each item before its children, and the children before the next sibling, so the order is
// that of a fully opened outline.
void collectBookmarks(QPDF &qpdf, QPDFObjectHandle item, int depth, std::vector<PdfBookmark> &out)
{
    // Guards one level only: a /Next chain that leads back to an earlier sibling stops there.
    std::set<QPDFObjGen> seen;
    for (; item.isDictionary() && seen.insert(item.getObjGen()).second;
         item = item.getKey("/Next")) {
        PdfBookmark bookmark;
        bookmark.title =
            item.getKey("/Title").isString() ? item.getKey("/Title").getUTF8Value() : "";
        bookmark.depth = depth;
        QPDFObjectHandle dest = item.getKey("/Dest");
        QPDFObjectHandle action = item.getKey("/A");
        // A bookmark may carry its destination itself or in an action; an array in /Dest wins.
        if (!dest.isArray() && action.isDictionary())
            dest = action.getKey("/D");
        readDestination(qpdf, dest, bookmark.pageIndex, bookmark.top);
        out.push_back(bookmark);
        collectBookmarks(qpdf, item.getKey("/First"), depth + 1, out);
    }
}

}  // namespace

std::vector<PdfBookmark> PdfDocument::bookmarks()
{
    std::vector<PdfBookmark> out;
    QPDFObjectHandle outlines = qpdf_->getRoot().getKey("/Outlines");
    // The outline dictionary is not a bookmark itself; its first child starts the list at depth 0.
    if (outlines.isDictionary())
        collectBookmarks(*qpdf_, outlines.getKey("/First"), 0, out);
    return out;
}

std::vector<std::string> PdfDocument::annotationTypes(int pageIndex)
{
    std::vector<std::string> types;
    QPDFObjectHandle annots = page(*qpdf_, pageIndex).getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle subtype = annots.getArrayItem(i).getKey("/Subtype");
        // An annotation without a subtype still gets an entry, so positions match those in
        // /Annots.
        types.push_back(subtype.isName() ? subtype.getName() : "");
    }
    return types;
}

std::vector<PdfLink> PdfDocument::links(int pageIndex)
{
    std::vector<PdfLink> links;
    QPDFObjectHandle annots = page(*qpdf_, pageIndex).getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle annot = annots.getArrayItem(i);
        QPDFObjectHandle subtype = annot.getKey("/Subtype");
        if (!subtype.isName() || subtype.getName() != "/Link")
            continue;
        PdfLink link;
        QPDFObjectHandle::Rectangle rect = annot.getKey("/Rect").getArrayAsRectangle();
        // The two corners of a /Rect may come in either order; sorting them makes x0 <= x1 and y0
        // <= y1.
        link.x0 = std::min(rect.llx, rect.urx);
        link.x1 = std::max(rect.llx, rect.urx);
        link.y0 = std::min(rect.lly, rect.ury);
        link.y1 = std::max(rect.lly, rect.ury);
        QPDFObjectHandle dest = annot.getKey("/Dest");
        QPDFObjectHandle action = annot.getKey("/A");
        if (action.isDictionary()) {
            if (action.getKey("/S").isName())
                link.actionType = action.getKey("/S").getName();
            if (action.getKey("/URI").isString())
                link.uri = action.getKey("/URI").getUTF8Value();
            // The action's destination counts only when the annotation has no array of its own in
            // /Dest.
            if (!dest.isArray())
                dest = action.getKey("/D");
        }
        readDestination(*qpdf_, dest, link.pageIndex, link.top);
        QPDFObjectHandle border = annot.getKey("/Border");
        // The third element of /Border is the line width, and 0 draws no border. Without a usable
        // /Border the field keeps its default.
        if (border.isArray() && border.getArrayNItems() >= 3 && border.getArrayItem(2).isNumber())
            link.borderVisible = border.getArrayItem(2).getNumericValue() != 0;
        links.push_back(link);
    }
    return links;
}

// Lists the keys as written. A parsed dictionary yields its keys sorted, so this finds where the
// dictionary's text lies through the cross-reference table and reads it again token by token.
std::vector<std::string> PdfDocument::infoKeysInFileOrder()
{
    QPDFObjGen id = qpdf_->getTrailer().getKey("/Info").getObjGen();
    std::map<QPDFObjGen, QPDFXRefEntry> xref = qpdf_->getXRefTable();
    auto entry = xref.find(id);
    // An /Info written directly in the trailer has no object id to look up, and type 0 marks a
    // free entry; neither can be located.
    if (entry == xref.end() || entry->second.getType() == 0)
        throw std::runtime_error("the document information is not an object");

    // The dictionary's text: in the file itself, or in an object stream,
    // whose data starts with pairs of object number and offset.
    std::shared_ptr<InputSource> input;
    // Type 1 is an object at a byte offset in the file; otherwise the object is inside an object
    // stream.
    if (entry->second.getType() == 1) {
        input = std::make_shared<FileInputSource>(path_.c_str());
        input->seek(entry->second.getOffset(), SEEK_SET);
    } else {
        QPDFObjectHandle objects = qpdf_->getObjectByID(entry->second.getObjStreamNumber(), 0);
        std::shared_ptr<Buffer> data = objects.getStreamData(qpdf_dl_generalized);
        std::string text(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
        std::istringstream header(text);
        // Offsets in the header count from /First, where the first object starts.
        long long first = objects.getDict().getKey("/First").getIntValue();
        long long number = 0, offset = -1, candidate = 0;
        // Reads pairs up to the object's index. With the header "5 0 8 42 ", /First 9 and index 1,
        // number ends as 8 and offset as 42, so the text starts at 9 + 42 = 51.
        for (int i = 0; i <= entry->second.getObjStreamIndex() && header >> number >> candidate; ++i)
            offset = candidate;
        // The number read must be that of /Info; a header that is too short or does not fit the
        // index is caught here.
        if (number != id.getObj() || offset < 0)
            throw std::runtime_error("the document information is not in its object stream");
        input = std::make_shared<BufferInputSource>("object stream", text);
        input->seek(first + offset, SEEK_SET);
    }
    QPDFTokenizer tokenizer;
    std::vector<std::string> keys;
    // Open dictionaries and arrays. At depth 1 the tokens are the dictionary's own keys and
    // values; deeper ones belong to a nested value.
    int depth = 0;
    bool expectKey = false;
    for (;;) {
        QPDFTokenizer::Token token = tokenizer.readToken(input, path_);
        switch (token.getType()) {
        case QPDFTokenizer::tt_dict_open:
        case QPDFTokenizer::tt_array_open:
            ++depth;
            expectKey = depth == 1 && token.getType() == QPDFTokenizer::tt_dict_open;
            continue;
        case QPDFTokenizer::tt_dict_close:
        case QPDFTokenizer::tt_array_close:
            // Closing the outermost dictionary ends the search; whatever follows it is not read.
            if (--depth == 0)
                return keys;
            // Back at depth 1 a nested value has just ended, so a key comes next.
            expectKey = depth == 1;
            continue;
        case QPDFTokenizer::tt_eof:
        case QPDFTokenizer::tt_bad:
            throw std::runtime_error("unreadable document information");
        default:
            break;
        }
        // Also skips the "12 0 obj" that stands before the dictionary when it is read from the
        // file.
        if (depth != 1)
            continue;
        if (expectKey && token.getType() == QPDFTokenizer::tt_name)
            keys.push_back(token.getValue());
        // Keys and values alternate, so in "/Trapped /True" the second name is not taken for a
        // key. A reference such as 5 0 R is three tokens, an odd number, and the flag still ends
        // up expecting a key.
        expectKey = !expectKey;
    }
}

// Reads the page's own dictionary only. No value means that the page itself has no integer
// /Rotate, which is told apart from an explicit 0; pageTreeRootHasRotate looks at the place it
// could be inherited from.
std::optional<long long> PdfDocument::pageRotation(int pageIndex)
{
    QPDFObjectHandle rotate = page(*qpdf_, pageIndex).getKey("/Rotate");
    if (!rotate.isInteger())
        return std::nullopt;
    return rotate.getIntValue();
}

bool PdfDocument::pageTreeRootHasRotate()
{
    return qpdf_->getRoot().getKey("/Pages").hasKey("/Rotate");
}

bool PdfDocument::hasMetadataStream()
{
    return qpdf_->getRoot().hasKey("/Metadata");
}

// Combines the /Encrypt dictionary as written with what qpdf found when opening the file. Without
// that dictionary the result keeps its defaults.
PdfEncryption PdfDocument::encryption()
{
    PdfEncryption result;
    QPDFObjectHandle encrypt = qpdf_->getTrailer().getKey("/Encrypt");
    if (!encrypt.isDictionary())
        return result;
    result.encrypted = true;
    result.revision = encrypt.getKey("/R").getIntValueAsInt();
    QPDFObjectHandle length = encrypt.getKey("/Length");
    // The standard's default length is 40 bits.
    result.keyLength = length.isInteger() ? length.getIntValueAsInt() : 40;
    result.permissions = encrypt.getKey("/P").getIntValue();
    int r = 0, p = 0, v = 0;
    QPDF::encryption_method_e streams, strings, files;
    // The methods are filled in by this call. Streams and strings must both use AESV3 for aes256
    // to be set.
    if (qpdf_->isEncrypted(r, p, v, streams, strings, files))
        result.aes256 = streams == QPDF::e_aesv3 && strings == QPDF::e_aesv3;
    // Tells which role the password given to the constructor fits; both can be true when the two
    // passwords are the same.
    result.ownerPasswordMatched = qpdf_->ownerPasswordMatched();
    result.userPasswordMatched = qpdf_->userPasswordMatched();
    return result;
}

// Collects the images first, then measures them. The order matters: collecting turns inline images
// into XObjects, and only then does the second walk meet them as named objects drawn with Do.
std::vector<PdfImage> PdfDocument::images(int pageIndex)
{
    FoundImages found;
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle drawn = page(*qpdf_, pageIndex);
    collectImages(drawn, false, found, seen);
    std::map<QPDFObjGen, std::pair<double, double>> sizes;
    trackPlacements(drawn, Matrix(), sizes);

    std::vector<PdfImage> images;
    for (auto &[id, image] : found) {
        auto size = sizes.find(id);
        // Images reached only through a pattern or a soft mask's group have no entry, because
        // trackPlacements does not follow those; their placed size keeps its default.
        if (size != sizes.end()) {
            image.placedWidth = size->second.first;
            image.placedHeight = size->second.second;
        }
        images.push_back(std::move(image));
    }
    return images;
}

namespace {

// Adds up the graphics states with a soft mask dictionary in the holder's resources and in the
// forms below it. The seen set makes a form used in several places count once and stops cycles.
int countSoftMasks(QPDFObjectHandle holder, std::set<QPDFObjGen> &seen)
{
    if (!seen.insert(holder.getObjGen()).second)
        return 0;
    QPDFObjectHandle resources =
        holder.isStream() ? holder.getDict().getKey("/Resources") : holder.getKey("/Resources");
    if (!resources.isDictionary())
        return 0;
    int count = 0;
    QPDFObjectHandle states = resources.getKey("/ExtGState");
    if (states.isDictionary()) {
        // The test adds 1 or 0, so a state with /SMask /None or without the key adds nothing.
        // States count by being listed, whether or not the content selects them.
        for (const std::string &key : states.getKeys())
            count += states.getKey(key).getKey("/SMask").isDictionary();
    }
    QPDFObjectHandle objects = resources.getKey("/XObject");
    if (objects.isDictionary()) {
        for (const std::string &key : objects.getKeys()) {
            QPDFObjectHandle object = objects.getKey(key);
            if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
                count += countSoftMasks(object, seen);
        }
    }
    return count;
}

}  // namespace

int PdfDocument::softMaskCount(int pageIndex)
{
    std::set<QPDFObjGen> seen;
    return countSoftMasks(page(*qpdf_, pageIndex), seen);
}

// Counts the patterns listed in the page's resources by type, 1 for tiling and 2 for shading, used
// or not.
std::map<int, int> PdfDocument::patternTypes(int pageIndex)
{
    std::map<int, int> counts;
    QPDFObjectHandle patterns = page(*qpdf_, pageIndex).getKey("/Resources").getKey("/Pattern");
    if (!patterns.isDictionary())
        return counts;
    for (const std::string &key : patterns.getKeys()) {
        QPDFObjectHandle pattern = patterns.getKey(key);
        // A tiling pattern is a stream with its keys in the stream's dictionary; a shading pattern
        // is a plain dictionary.
        QPDFObjectHandle dict = pattern.isStream() ? pattern.getDict() : pattern;
        ++counts[dict.getKey("/PatternType").getIntValueAsInt()];
    }
    return counts;
}

namespace {

// Records the number operands of each operator that sets a fill colour, in content order. Stroke
// colours use the uppercase operators and are left out.
class FillColourCollector : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            // Names are dropped, so "/P1 scn", which selects a pattern, is recorded as an empty
            // list.
            if (object.isNumber())
                numbers_.push_back(object.getNumericValue());
            return;
        }
        std::string op = object.getOperatorValue();
        if (op == "rg" || op == "g" || op == "k" || op == "sc" || op == "scn")
            colours.push_back(numbers_);
        // Cleared after other operators too, or the four numbers of a preceding re would end up in
        // the next colour.
        numbers_.clear();
    }
    void handleEOF() override {}

    std::vector<std::vector<double>> colours;

private:
    std::vector<double> numbers_;
};

}  // namespace

std::vector<std::vector<double>> PdfDocument::fillColours(int pageIndex)
{
    FillColourCollector collector;
    QPDFPageObjectHelper(page(*qpdf_, pageIndex)).parseContents(&collector);
    return collector.colours;
}

bool PdfDocument::pageHasText(int pageIndex)
{
    std::map<std::string, int> counts = countOperators(*qpdf_, pageIndex);
    // Indexing inserts a 0 for operators that did not occur, which is harmless in this local copy.
    // Both a font selection and a text-showing operator are needed.
    return counts["Tf"] > 0 && (counts["Tj"] + counts["TJ"] + counts["'"] + counts["\""]) > 0;
}

std::string PdfDocument::pageText(int pageIndex)
{
    QPDFPageObjectHelper helper(page(*qpdf_, pageIndex));
    // Unlike a plain getKey, this also finds resources inherited from the page tree; the false
    // asks for no private copy, as they are only read.
    QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
    TextCollector collector(resources.isDictionary() ? resources.getKey("/Font")
                                                     : QPDFObjectHandle::newNull());
    helper.parseContents(&collector);
    return collector.text;
}

// Needs an operator that builds a path and one that paints: a page whose only path is a clip, as
// in "re W n", gives false.
bool PdfDocument::pageHasVectorPaths(int pageIndex)
{
    std::map<std::string, int> counts = countOperators(*qpdf_, pageIndex);
    return counts["re"] + counts["l"] + counts["c"] > 0 &&
           counts["f"] + counts["f*"] + counts["S"] + counts["B"] + counts["b"] > 0;
}

std::string PdfDocument::pageContents(int pageIndex)
{
    std::string contents;
    // The pipeline appends what it receives to contents; nullptr means that no further stage
    // follows it.
    Pl_String collected("page contents", nullptr, contents);
    QPDFPageObjectHelper(page(*qpdf_, pageIndex)).pipeContents(&collected);
    return contents;
}

std::map<std::string, int> PdfDocument::operatorCounts(int pageIndex)
{
    return countOperators(*qpdf_, pageIndex);
}

// Runs qpdf's own --check inside this process. The report, if wanted, receives the normal and the
// error output in that order, whether the check passes or not.
bool pdfCheckPasses(const std::string &path, std::string *report)
{
    std::ostringstream out;
    std::ostringstream err;
    QPDFJob job;
    // A logger of its own keeps the job's output away from the test's and makes it available for
    // the report.
    auto logger = QPDFLogger::create();
    logger->setOutputStreams(&out, &err);
    job.setLogger(logger);
    try {
        // The argument list ends with a null pointer, as argv does.
        job.initializeFromArgv(std::vector<const char *>{"qpdf", "--check", path.c_str(), nullptr}.data());
        job.run();
    } catch (std::exception &error) {
        // A file that qpdf gives up on counts as failed, and the reason joins the report.
        err << error.what();
        if (report != nullptr)
            *report = out.str() + err.str();
        return false;
    }
    if (report != nullptr)
        *report = out.str() + err.str();
    // Warnings give a nonzero exit code too, so only a file without them passes.
    return job.getExitCode() == 0;
}

// Writes the objects of a file out as one text, so that two files can be compared as strings even
// if they were made at different times.
std::string contentWithoutDatesAndIds(const std::string &path)
{
    QPDF qpdf;
    qpdf.processFile(path.c_str());
    QPDFObjectHandle info = qpdf.getTrailer().getKey("/Info");
    std::string text;
    for (QPDFObjectHandle object : qpdf.getAllObjects()) {
        // A cross-reference stream holds the /ID and the offsets of the
        // objects; an object stream, objects that are listed on their own.
        if (object.isStream() && (object.getDict().getKey("/Type").isNameAndEquals("/XRef") ||
                                  object.getDict().getKey("/Type").isNameAndEquals("/ObjStm")))
            continue;
        // The object's number is part of the text, so files with the same objects numbered
        // differently do not compare equal.
        text += object.getObjGen().unparse(' ') + ": ";
        if (object.isStream()) {
            // The raw bytes are taken, so a difference in compression shows as well as one in
            // content.
            std::shared_ptr<Buffer> data = object.getRawStreamData();
            text += object.getDict().unparseResolved() + " stream ";
            text.append(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
        } else if (object.getObjGen() == info.getObjGen() && object.isDictionary()) {
            // The dates are removed from a copy, leaving the document's own dictionary as it was.
            QPDFObjectHandle shown = object.shallowCopy();
            shown.removeKey("/CreationDate");
            shown.removeKey("/ModDate");
            text += shown.unparseResolved();
        } else {
            text += object.unparseResolved();
        }
        text += "\n";
    }
    // Of the trailer, what names the document's parts: a cross-reference
    // stream's trailer also holds how that stream is laid out.
    text += "trailer";
    // /ID is not among the keys, since it may differ from file to file. A key the trailer lacks is
    // written as null, so its absence is compared too.
    for (const char *key : {"/Root", "/Info", "/Encrypt", "/Size"})
        text += std::string(" ") + key + " " + qpdf.getTrailer().getKey(key).unparse();
    return text + "\n";
}

// Replaces palette indices by their three-byte colours; an image without a palette is returned as
// it is.
std::string colourSamples(const PdfImage &image)
{
    if (image.palette.empty())
        return image.pixels;
    const int bits = image.bitsPerComponent;
    // Each row starts on a whole byte: 5 pixels of 4 bits are 20 bits and take (20 + 7) / 8 = 3
    // bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width) * bits + 7) / 8;
    std::string samples;
    // Goes by the data present rather than by the stated height; an incomplete last row is left
    // out.
    for (std::size_t row = 0; (row + 1) * rowBytes <= image.pixels.size(); ++row) {
        for (int x = 0; x < image.width; ++x) {
            std::size_t bit = static_cast<std::size_t>(x) * bits;
            unsigned char byte = static_cast<unsigned char>(image.pixels[row * rowBytes + bit / 8]);
            // Indices are packed from the top bit down. With 2 bits, pixel 5 starts at bit 10:
            // byte 1, bit 2, so the shift is 8 - 2 - 2 = 4 and the mask 3. With 8 bits the shift
            // is 0.
            unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            std::size_t at = 3 * static_cast<std::size_t>(index);
            // An index past the end of the palette gives three zero bytes, which keeps the output
            // at three bytes per pixel.
            samples += at + 3 <= image.palette.size() ? image.palette.substr(at, 3)
                                                      : std::string(3, '\0');
        }
    }
    return samples;
}

// The matrix that applies this one first and outer second. Scaling by 2 and then moving by 10
// gives e = 0 * 1 + 0 * 0 + 10 = 10; the other way round it would be 20.
PdfMatrix PdfMatrix::then(const PdfMatrix &outer) const
{
    return {a * outer.a + b * outer.c,         a * outer.b + b * outer.d,
            c * outer.a + d * outer.c,         c * outer.b + d * outer.d,
            e * outer.a + f * outer.c + outer.e, e * outer.b + f * outer.d + outer.f};
}

// Needs at least six numbers and does not check; the callers here make sure of six beforehand.
PdfMatrix pdfMatrixOf(const std::vector<double> &six)
{
    return {six[0], six[1], six[2], six[3], six[4], six[5]};
}

}  // namespace testing_support
