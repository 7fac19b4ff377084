/*
 * Makes altered packages for fuzzing by changing the unpacked parts rather than the ZIP bytes.
 * readPackage fills the parts, mutatePackage makes one change to them and writePackage packs them
 * again. Markup is edited by scanning the text, not by parsing it, so the result need not be
 * well-formed. A mutation that returns false has left its input as it was.
 */
#include "package_mutator.h"

#include "zip_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace fuzzing {
namespace {

bool isMarkup(const Part &part)
{
    const std::string &name = part.name;
    for (const char *suffix : {".fpage", ".fdoc", ".fdseq", ".rels", ".xml", ".dict", ".struct"}) {
        std::size_t n = std::strlen(suffix);
        // The length is checked first because name.size() - n would wrap round for a shorter name.
        if (name.size() >= n && name.compare(name.size() - n, n, suffix) == 0)
            return true;
    }
    return false;
}

// count must be at least 1: the range is inclusive, and 0 - 1 would wrap to the largest value.
// Callers deal with empty lists first.
std::size_t pick(std::mt19937 &random, std::size_t count)
{
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}

// A part to change, markup three times as likely as anything else.
Part *pickPart(std::vector<Part> &parts, std::mt19937 &random, bool markupOnly)
{
    // Each part is entered as often as its weight: one markup part and one image give four
    // entries, three of them for the markup. With markupOnly the image gets none, so null means
    // there is no markup.
    std::vector<Part *> weighted;
    for (Part &part : parts) {
        int weight = isMarkup(part) ? 3 : (markupOnly ? 0 : 1);
        for (int i = 0; i < weight; ++i)
            weighted.push_back(&part);
    }
    return weighted.empty() ? nullptr : weighted[pick(random, weighted.size())];
}

// Put in as text to strain number types: 1e308 fits a double but not a float, and 2147483648 is
// one more than a signed 32-bit integer holds.
const char *const kNumbers[] = {"NaN",    "Infinity", "-Infinity", "1e30", "-1e30", "1e308", "1e-30",
                                "0",      "-1",       "65535",     "2147483648", "-2147483649",
                                "0.0001", "1e5",      "3.4e38"};

// Each begins with a space because it is inserted directly behind an element's name.
const char *const kAttributes[] = {
    " Clip=\"M 0,0 L 1e30,0 0,1e30 Z\"",
    " RenderTransform=\"1e30,0,0,1e30,0,0\"",
    " RenderTransform=\"0,0,0,0,0,0\"",
    " Opacity=\"NaN\"",
    " Fill=\"{StaticResource B}\"",
    " OpacityMask=\"{StaticResource B}\"",
    " Fill=\"sc#NaN,1e30,-1\"",
    " Fill=\"ContextColor /nothing.icc 1,0,0\"",
    " NavigateUri=\"javascript:alert(1)\"",
    " NavigateUri=\"http://example.com/(a)\\\"",
    " Name=\"N\"",
    " StrokeThickness=\"1e30\"",
    " StrokeDashArray=\"0 0 0\"",
    " FontRenderingEmSize=\"1e30\"",
    " Indices=\"65535,1e30;0,-1e30\"",
    " Source=\"/Resources/a.dict\"",
    " ImageSource=\"/Resources/missing.png\"",
};

// Replaces a number in the markup with an extreme one.
bool replaceNumber(std::string &text, std::mt19937 &random)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        // Digits behind a digit or a point belong to the same number, so "12.5" has one start.
        // "1e30" has two, and a pick may change just its exponent.
        bool after = i > 0 && ((text[i - 1] >= '0' && text[i - 1] <= '9') || text[i - 1] == '.');
        if (digit && !after)
            starts.push_back(i);
    }
    if (starts.empty())
        return false;
    std::size_t at = starts[pick(random, starts.size())];
    std::size_t end = at;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.' || text[end] == 'e'))
        ++end;
    text.replace(at, end - at, kNumbers[pick(random, std::size(kNumbers))]);
    return true;
}

// The extent of a random element: from its start tag to its end tag.
bool pickElement(const std::string &text, std::mt19937 &random, std::size_t &begin, std::size_t &end,
                 std::string &tag)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '<' && std::isalpha(static_cast<unsigned char>(text[i + 1])))
            starts.push_back(i);
    }
    if (starts.empty())
        return false;
    begin = starts[pick(random, starts.size())];
    std::size_t nameEnd = text.find_first_of(" \t\r\n/>", begin + 1);
    std::size_t close = text.find('>', begin);
    if (nameEnd == std::string::npos || close == std::string::npos)
        return false;
    tag = text.substr(begin + 1, nameEnd - begin - 1);
    if (text[close - 1] == '/') {
        end = close + 1;
        return true;
    }
    // Counts elements of the same name to find the matching end tag: in "<a><a></a></a>" the depth
    // goes 1, 2, 1, 0.
    int depth = 1;
    for (std::size_t i = close + 1; i < text.size(); ++i) {
        if (text.compare(i, tag.size() + 2, "</" + tag) == 0 && --depth == 0) {
            std::size_t last = text.find('>', i);
            if (last == std::string::npos)
                return false;
            end = last + 1;
            return true;
        }
        if (text.compare(i, tag.size() + 1, "<" + tag) == 0)
            ++depth;
    }
    return false;
}

bool mutateMarkup(std::string &text, std::mt19937 &random)
{
    std::size_t begin = 0, end = 0;
    std::string tag;
    switch (pick(random, 5)) {
    case 0:
        return replaceNumber(text, random);
    case 1: {  // an attribute that asks for trouble
        std::vector<std::size_t> tags;
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '<' && std::isalpha(static_cast<unsigned char>(text[i + 1])))
                tags.push_back(i);
        if (tags.empty())
            return false;
        // The first space, '/' or '>' ends the name, so "<Path/>" becomes "<Path Name="N"/>".
        std::size_t at = text.find_first_of(" >/", tags[pick(random, tags.size())]);
        if (at == std::string::npos)
            return false;
        text.insert(at, kAttributes[pick(random, std::size(kAttributes))]);
        return true;
    }
    case 2: {  // an element nested in copies of its own start and end
        if (!pickElement(text, random, begin, end, tag))
            return false;
        // A power of two from 1 to 4096. The wrapping is made of Canvas elements, whatever the
        // element's own tag.
        int depth = 1 << pick(random, 13);
        std::string open = "<Canvas>", close = "</Canvas>";
        std::string element = text.substr(begin, end - begin);
        std::string nested;
        for (int i = 0; i < depth; ++i)
            nested += open;
        nested += element;
        for (int i = 0; i < depth; ++i)
            nested += close;
        text.replace(begin, end - begin, nested);
        return true;
    }
    case 3: {  // an element repeated
        if (!pickElement(text, random, begin, end, tag))
            return false;
        std::string element = text.substr(begin, end - begin);
        // From 1 to 512 copies; 1 leaves the text as it was, yet still returns true.
        int copies = 1 << pick(random, 10);
        std::string all;
        for (int i = 0; i < copies; ++i)
            all += element;
        text.replace(begin, end - begin, all);
        return true;
    }
    default:  // an element dropped, or its end tag
        if (!pickElement(text, random, begin, end, tag))
            return false;
        // The end tag "</Path>" is as long as its name plus 3, so 7 characters are cut before end.
        // For "<Path/>" the same count removes the whole element.
        if (pick(random, 2) == 0)
            text.erase(begin, end - begin);
        else
            text.erase(end - tag.size() - 3, tag.size() + 3);
        return true;
    }
}

}  // namespace

bool readPackage(const std::string &bytes, std::vector<Part> &parts)
{
    return testing_support::readZip(bytes, parts);
}

std::string writePackage(const std::vector<Part> &parts, bool stored)
{
    return testing_support::writeZip(parts, stored);
}

bool mutatePackage(std::vector<Part> &parts, std::mt19937 &random, const ByteMutator &mutateBytes)
{
    if (parts.empty())
        return false;
    switch (pick(random, 6)) {
    case 0:
    case 1: {  // the fuzzer's byte mutations, inside one part
        // Not null here: parts is not empty, and without markupOnly every part has a weight of at
        // least 1.
        Part *part = pickPart(parts, random, false);
        std::string &data = part->data;
        std::size_t size = data.size();
        // Room for the mutator to grow the data: 100 bytes become 264, and an empty part still
        // gets a buffer of 64. The size it returns then cuts off the unused rest.
        data.resize(size * 2 + 64);
        size = mutateBytes(reinterpret_cast<unsigned char *>(&data[0]), size, data.size());
        data.resize(size);
        return true;
    }
    case 2:
    case 3: {
        Part *part = pickPart(parts, random, true);
        return part != nullptr && mutateMarkup(part->data, random);
    }
    case 4: {  // a part cut short, or dropped
        std::size_t index = pick(random, parts.size());
        // One time in three the part is dropped, otherwise cut to a length from 0 to its full
        // size. The + 1 keeps the count for pick above 0 when the part is empty.
        if (pick(random, 3) == 0)
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(index));
        else
            parts[index].data.resize(pick(random, parts[index].data.size() + 1));
        return true;
    }
    default: {  // one part's bytes in another's place
        // Only the bytes are copied, so they turn up under another part's name. With a single part
        // both picks are equal and nothing changes.
        std::size_t from = pick(random, parts.size()), to = pick(random, parts.size());
        if (from == to)
            return false;
        parts[to].data = parts[from].data;
        return true;
    }
    }
}

}  // namespace fuzzing
