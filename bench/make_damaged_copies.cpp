// Writes damaged copies of the documents of a folder, for the recovery
// benchmark (bench/run-recovery.sh): each document damaged in each of the
// kinds of damage real damaged files show, COPIES times with other choices
// of where. The copies are the same on every run: every choice comes from a
// seed made of the document's name, the kind and the copy's number.
// Prints one line per copy written: its file name and its kind of damage.
//
//   make-damaged-copies FOLDER OUT [COPIES]
#include "fixed_random.h"
#include "font_glyphs.h"
#include "scratch_dir.h"
#include "xps_fixture.h"
#include "zip_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

using Random = testing_support::FixedRandom;

// Folds each byte into a 64-bit hash by XOR and multiplication; the unsigned arithmetic wraps on
// overflow, which is well defined. It is written out here because std::hash may give other values
// under another library, and then the copies would change between builds.
std::uint64_t seedOf(const std::string &text)
{
    std::uint64_t hash = 1469598103934665603ull;
    // Taken as unsigned char so that a name with bytes above 127 gives the same seed whether plain
    // char is signed or not.
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// The size test must come first: with a text shorter than end the subtraction would wrap round and
// compare would throw.
bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters, since tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isPage(const ZipPart &part) { return endsWith(lower(part.name), ".fpage"); }
bool isRelationships(const ZipPart &part) { return endsWith(lower(part.name), ".rels"); }
bool isSequenceOrDocument(const ZipPart &part)
{
    std::string name = lower(part.name);
    return endsWith(name, ".fdseq") || endsWith(name, ".fdoc");
}
bool isMarkup(const ZipPart &part)
{
    return isPage(part) || isRelationships(part) || isSequenceOrDocument(part);
}
bool isFont(const ZipPart &part)
{
    std::string name = lower(part.name);
    return endsWith(name, ".ttf") || endsWith(name, ".odttf") || endsWith(name, ".otf");
}
// Images are known by their first bytes, not by the part's name. A part shorter than the signature
// simply compares unequal.
bool isJpeg(const ZipPart &part) { return part.data.compare(0, 2, "\xff\xd8") == 0; }
bool isPng(const ZipPart &part) { return part.data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// One of the parts that pass the test, or nullptr when none does.
ZipPart *pick(std::vector<ZipPart> &parts, Random &random, const std::function<bool(const ZipPart &)> &test)
{
    // Holds pointers into parts, so the result of pick is good only until a part is added or
    // removed.
    std::vector<ZipPart *> matching;
    for (ZipPart &part : parts) {
        if (test(part))
            matching.push_back(&part);
    }
    // Nothing is drawn from random when no part matches, which also keeps below from being asked
    // for a number below 0.
    return matching.empty() ? nullptr : matching[random.below(matching.size())];
}

// Where each occurrence of what starts in text.
std::vector<std::size_t> occurrences(const std::string &text, const std::string &what)
{
    std::vector<std::size_t> at;
    // The search resumes one character further on, not after the whole match, so overlapping
    // occurrences are found too.
    for (std::size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1))
        at.push_back(i);
    return at;
}

// The value of an attribute of one of the names, picked at random: where its
// value starts and how long it is.
bool pickAttribute(const std::string &text, Random &random, const std::vector<std::string> &names,
                   std::size_t &start, std::size_t &length)
{
    // Every occurrence of every name goes into one list, so an attribute that is used often is
    // picked more often than a rare one.
    std::vector<std::pair<std::size_t, std::size_t>> values;
    for (const std::string &name : names) {
        // The leading blank keeps a name from matching the tail of a longer one: Width is not
        // found inside MinWidth.
        for (std::size_t at : occurrences(text, " " + name + "=\"")) {
            // The 3 counts the blank, the equals sign and the opening quote. For Width="48" with
            // its blank at 10, begin is 10 + 5 + 3 = 18, end is 20 and the length is 2.
            std::size_t begin = at + name.size() + 3;
            std::size_t end = text.find('"', begin);
            if (end != std::string::npos)
                values.push_back({begin, end - begin});
        }
    }
    // On false, start and length are left unset, so callers must not read them.
    if (values.empty())
        return false;
    auto value = values[random.below(values.size())];
    start = value.first;
    length = value.second;
    return true;
}

// Writes the high byte first, the order that fonts, PNG and JPEG use. A position without room for
// both bytes is ignored, so callers may pass offsets past the end without testing them.
void put16(std::string &bytes, std::size_t at, unsigned value)
{
    if (at + 2 <= bytes.size()) {
        bytes[at] = static_cast<char>(value >> 8);
        bytes[at + 1] = static_cast<char>(value & 0xff);
    }
}

// The GUID an obfuscated font's part name holds, or "" for a plain font.
std::string fontGuid(const std::string &partName)
{
    std::size_t slash = partName.rfind('/');
    std::string file = partName.substr(slash == std::string::npos ? 0 : slash + 1);
    // Only the test ignores case; the name itself is returned with its letters as they are.
    if (!endsWith(lower(file), ".odttf"))
        return "";
    // The 6 is the length of ".odttf": "/Fonts/AB.odttf" gives "AB".
    return file.substr(0, file.size() - 6);
}

// A table that is not found becomes the font's end, where put16 writes nothing and the loop over
// the glyph locations does not start. No caller needs its own test.
std::size_t tableOrEnd(const std::string &font, const char *tag)
{
    try {
        return tableAt(font, tag);
    } catch (const std::exception &) {
        return font.size();
    }
}

// The kinds of damage: each changes the parts (or, for the last ones, the
// archive's bytes) and returns false when the document has nothing it
// could damage.
struct Damage {
    // Part of the seed, of the copy's file name and of the printed line, so renaming a kind also
    // changes where its damage falls.
    const char *name;
    // Exactly one of the two functions is set in each entry of kDamages; main tests this one and
    // otherwise calls archive.
    std::function<bool(std::vector<ZipPart> &, Random &)> parts;
    std::function<bool(std::string &, Random &)> archive;
};

bool flipBits(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, isMarkup);
    if (part == nullptr || part->data.empty())
        return false;
    // One to eight flips, each at its own random byte and bit. From C++17 on the right side of ^=
    // is evaluated first, so the bit is drawn before the position; splitting the statement the
    // other way round would change the copies.
    for (std::size_t i = 1 + random.below(8); i > 0; --i)
        part->data[random.below(part->data.size())] ^= static_cast<char>(1u << random.below(8));
    return true;
}

bool badNumber(std::vector<ZipPart> &parts, Random &random)
{
    // Words instead of digits, an exponent without digits, and sizes at the limits: 1e39 fits a
    // double but not a float, whose largest value is about 3.4e38.
    static const char *const numbers[] = {"NaN", "Infinity", "-1e308", "1e39", "-0", "1e", "-100000"};
    ZipPart *part = pick(parts, random, isPage);
    std::size_t start, length;
    if (part == nullptr ||
        !pickAttribute(part->data, random,
                       {"FontRenderingEmSize", "OriginX", "OriginY", "StrokeThickness", "Opacity",
                        "RenderTransform", "Data", "Indices", "Width", "Height"},
                       start, length))
        return false;
    // The whole value goes, so a list such as Data or RenderTransform ends up as this single
    // number.
    part->data.replace(start, length, numbers[random.below(sizeof numbers / sizeof *numbers)]);
    return true;
}

bool brushOutOfRange(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, isPage);
    if (part == nullptr)
        return false;
    std::size_t start, length;
    // Three choices in order of preference: a tile box the page already has, then a gradient
    // point, then a brush put in by hand. A failed pickAttribute draws nothing from random.
    if (pickAttribute(part->data, random, {"Viewport", "Viewbox"}, start, length)) {
        static const char *const boxes[] = {"0,0,1e30,1e30", "0,0,1e-30,1e-30", "-1,1e9,1e,1e308", "NaN,0,1,1"};
        part->data.replace(start, length, boxes[random.below(4)]);
    } else if (pickAttribute(part->data, random, {"StartPoint", "EndPoint", "Center", "GradientOrigin"},
                             start, length)) {
        part->data.replace(start, length, random.below(2) ? "1e30,5" : "NaN,NaN");
    } else {
        // A tiling brush of its own, after the first element of the page.
        std::size_t at = part->data.find("/>");
        if (at == std::string::npos)
            return false;
        // Inserting two characters on puts the new element behind the closing "/>", not inside a
        // tag. Its box of 1e-30 mapped to a viewport of 1e30 asks for a scale of 1e60, which a
        // float cannot hold.
        part->data.insert(at + 2,
                          "<Path Data=\"M 0,0 L 50,0 50,50 Z\"><Path.Fill><VisualBrush TileMode=\"Tile\" "
                          "Viewbox=\"0,0,1e-30,1e-30\" Viewport=\"0,0,1e30,1e30\" ViewboxUnits=\"Absolute\" "
                          "ViewportUnits=\"Absolute\"><VisualBrush.Visual><Path Data=\"M 0,0 L 1,1 1,0 Z\" "
                          "Fill=\"#FF000000\"/></VisualBrush.Visual></VisualBrush></Path.Fill></Path>");
    }
    return true;
}

bool blanksBeforeDeclaration(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, isMarkup);
    if (part == nullptr)
        return false;
    // XML allows its declaration only at the very start. The line break and blanks push it away
    // from there; the other choice is the three bytes of a UTF-8 byte order mark.
    part->data.insert(0, random.below(2) ? "\xef\xbb\xbf" : "\r\n  ");
    return true;
}

bool cdata(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, isPage);
    if (part == nullptr)
        return false;
    std::vector<std::size_t> ends = occurrences(part->data, "/>");
    if (ends.empty())
        return false;
    // Inside CDATA the "<note>" and the bare "&" are plain text, so a reader that scans for tags
    // without knowing CDATA is misled by them.
    part->data.insert(ends[random.below(ends.size())] + 2, "<![CDATA[ a <note> & more ]]>");
    return true;
}

bool notUtf8(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, isRelationships);
    std::size_t start, length;
    // pickAttribute must succeed before length is read, and an empty value has no byte to replace.
    if (part == nullptr || !pickAttribute(part->data, random, {"Id", "Type", "Target"}, start, length) ||
        length == 0)
        return false;
    // Each of these breaks UTF-8 among ASCII text: 0xff never occurs in it, 0xc3 and 0xe9 announce
    // following bytes that are not there, and 0x80 is a following byte without a start.
    static const char bytes[] = {'\xff', '\xc3', '\x80', '\xe9'};
    part->data[start + random.below(length)] = bytes[random.below(4)];
    return true;
}

// A chunk of the part repeated right after itself.
bool repeatChunk(ZipPart *part, Random &random)
{
    // Takes the result of pick directly, hence the null test. The minimum size keeps both
    // arguments of below above zero.
    if (part == nullptr || part->data.size() < 8)
        return false;
    std::size_t start = random.below(part->data.size() - 4);
    // The chunk is 4 to 203 bytes long and stays inside the part. With 8 bytes and start at 3,
    // below(1) gives 0, so the length is 4 and the chunk ends at 7.
    std::size_t length = 4 + random.below(std::min<std::size_t>(200, part->data.size() - start - 4));
    part->data.insert(start + length, part->data.substr(start, length));
    return true;
}

bool unbalanced(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, isSequenceOrDocument);
    if (part == nullptr)
        return false;
    std::vector<std::size_t> ends = occurrences(part->data, ">");
    if (ends.empty())
        return false;
    // Two opening tags that nothing closes and two closing tags that nothing opened, so either way
    // the nesting no longer adds up.
    static const char *const stray[] = {"<DocumentReference>", "</PageContent>", "<FixedDocument>", "</Unknown>"};
    part->data.insert(ends[random.below(ends.size())] + 1, stray[random.below(4)]);
    return true;
}

bool pageCut(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, isPage);
    if (part == nullptr || part->data.size() < 2)
        return false;
    // Keeps at least one byte and drops at least one: a part of 100 bytes is left with 1 to 99.
    part->data.resize(1 + random.below(part->data.size() - 1));
    return true;
}

bool fontTable(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, isFont);
    if (part == nullptr)
        return false;
    std::string guid = fontGuid(part->name);
    std::string font = guid.empty() ? part->data : obfuscateFont(part->data, guid);
    switch (random.below(3)) {
    case 0:  // the naming table's header
        // In this header the count of names is at offset 2 and the start of their text at offset
        // 4; both now point far beyond what a usual table holds.
        put16(font, tableOrEnd(font, "name") + 2, 0xffff);
        put16(font, tableOrEnd(font, "name") + 4, 0xfff0);
        break;
    case 1: {  // the glyph locations
        std::size_t loca = tableOrEnd(font, "loca");
        // At most 64 bytes, which is 16 glyph offsets in the long format or 32 in the short one,
        // and fewer when the font ends earlier.
        for (std::size_t i = 0; i < 64 && loca + i < font.size(); ++i)
            font[loca + i] = static_cast<char>(random.next());
        break;
    }
    default:  // no glyphs at all
        // The glyph count follows the four-byte version of this table.
        put16(font, tableOrEnd(font, "maxp") + 4, 0);
    }
    part->data = guid.empty() ? font : obfuscateFont(font, guid);
    return true;
}

bool imageHeader(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, [](const ZipPart &p) { return isJpeg(p) || isPng(p); });
    if (part == nullptr)
        return false;
    if (isPng(*part)) {
        // The width follows the 8-byte signature and the first chunk's length and type, 8 + 4 + 4
        // = 16. The chunk's checksum is left as it was, so it no longer fits either.
        put16(part->data, 16, 0);  // a width of 0 (the high half)
        put16(part->data, 18, 0);
        return true;
    }
    // Looks for the frame header of a baseline JPEG, then of a progressive one. After the marker
    // come two bytes of length and one of precision, so the height is at 5, set to 1, and the
    // width at 7, set to 0.
    std::size_t frame = part->data.find("\xff\xc0");
    if (frame == std::string::npos)
        frame = part->data.find("\xff\xc2");
    if (frame == std::string::npos)
        return false;
    put16(part->data, frame + 5, 1);
    put16(part->data, frame + 7, 0);
    return true;
}

bool missingPart(std::vector<ZipPart> &parts, Random &random)
{
    ZipPart *part = pick(parts, random, [](const ZipPart &p) { return isPage(p) || isFont(p) || isJpeg(p) || isPng(p); });
    if (part == nullptr)
        return false;
    // Turns the pointer back into an index for erase; part must not be used afterwards. Whatever
    // refers to the part stays in the package.
    parts.erase(parts.begin() + (part - parts.data()));
    return true;
}

bool truncated(std::string &zip, Random &random)
{
    // Keeps at least half: 1000 bytes become 500 to 999. A zip's directory stands at its end, so
    // that is what the cut reaches first.
    zip.resize(zip.size() / 2 + random.below(zip.size() / 2));
    return true;
}

// A central directory record whose compressed size lies.
bool lyingDirectory(std::string &zip, Random &random)
{
    std::vector<std::size_t> records = occurrences(zip, std::string("PK\x01\x02", 4));
    if (records.empty())
        return false;
    // The compressed size is at offset 20 of a directory record, low byte first, so the bytes
    // below read as 0x7fffffff, or 2147483647.
    std::size_t at = records[random.below(records.size())] + 20;
    if (at + 4 > zip.size())
        return false;
    const char size[] = {'\xff', '\xff', '\xff', '\x7f'};
    std::copy(size, size + 4, zip.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// The order here sets only the order of the output. Seeds use the name and not the position, so
// adding an entry leaves the copies of the others as they were.
const Damage kDamages[] = {
    {"bit-flips", flipBits, nullptr},
    {"bad-number", badNumber, nullptr},
    {"brush-out-of-range", brushOutOfRange, nullptr},
    {"blanks-before-declaration", blanksBeforeDeclaration, nullptr},
    {"cdata", cdata, nullptr},
    {"rels-not-utf8", notUtf8, nullptr},
    {"rels-chunk-repeated", [](std::vector<ZipPart> &p, Random &r) { return repeatChunk(pick(p, r, isRelationships), r); }, nullptr},
    {"sequence-chunk-repeated", [](std::vector<ZipPart> &p, Random &r) { return repeatChunk(pick(p, r, isSequenceOrDocument), r); }, nullptr},
    {"unbalanced-element", unbalanced, nullptr},
    {"page-cut-short", pageCut, nullptr},
    {"font-table", fontTable, nullptr},
    {"image-header", imageHeader, nullptr},
    {"part-missing", missingPart, nullptr},
    {"package-truncated", nullptr, truncated},
    {"directory-size-lies", nullptr, lyingDirectory},
};

std::vector<std::string> documentsIn(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        throw std::runtime_error("cannot open " + folder);
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (endsWith(lower(name), ".xps") || endsWith(lower(name), ".oxps"))
            names.push_back(name);
    }
    closedir(dir);
    // readdir gives names in no promised order; sorting makes the printed list the same on each
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make-damaged-copies FOLDER OUT [COPIES]\n");
        return 2;
    }
    std::string folder = argv[1], out = argv[2];
    int copies = argc == 4 ? std::atoi(argv[3]) : 1;
    // atoi gives 0 for text that is not a number, so this test catches that as well.
    if (copies < 1) {
        std::fprintf(stderr, "make-damaged-copies: COPIES must be a positive whole number\n");
        return 2;
    }
    try {
        makeFolders(out);
        for (const std::string &name : documentsIn(folder)) {
            std::string original = readFile(folder + "/" + name);
            // Always found, since documentsIn returns only names that end in .xps or .oxps.
            std::size_t dot = name.rfind('.');
            for (const Damage &damage : kDamages) {
                for (int copy = 0; copy < copies; ++copy) {
                    std::string label = name + "/" + damage.name + "/" + std::to_string(copy);
                    // A fresh generator for each copy: copy 0 comes out the same whether COPIES is
                    // 1 or 10, and whatever other documents are in the folder. The folder's path
                    // is not part of the label.
                    Random random(seedOf(label));
                    std::string bytes = original;
                    bool damaged;
                    if (damage.parts) {
                        std::vector<ZipPart> parts;
                        // Read anew for every copy because the damage changes the parts in place.
                        // A document that cannot be read ends the whole run with exit code 1;
                        // copies already written stay.
                        if (!readZip(original, parts))
                            throw std::runtime_error(name + " is not a package this tool reads");
                        damaged = damage.parts(parts, random);
                        bytes = writeZip(parts);
                    } else {
                        damaged = damage.archive(bytes, random);
                    }
                    // Without damage no file is written and no line printed, so a document may
                    // yield fewer copies than kinds times COPIES.
                    if (!damaged)
                        continue;
                    // For a.xps, kind cdata and copy 0 this gives a-cdata-0.xps.
                    std::string file = name.substr(0, dot) + "-" + damage.name + "-" + std::to_string(copy) +
                                       name.substr(dot);
                    writeFile(out + "/" + file, bytes);
                    std::printf("%s %s\n", file.c_str(), damage.name);
                }
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make-damaged-copies: %s\n", error.what());
        return 1;
    }
    return 0;
}
