/*
 * Reads HTML in one forward pass into a tree of nodes that hold their children by value, and
 * answers questions about that tree. While parsing, a stack of open elements tells where the next
 * node belongs; start tags push, end tags pop, and text and attribute values have their entities
 * decoded on the way in. The search functions return pointers into the tree they were given, so
 * the tree must outlive the results and stay unchanged while they are used. The text functions all
 * build on rawText and differ in how they treat white space.
 */
#include "command_line/html_tree.h"

#include <optional>
#include <sstream>
#include <utility>

namespace xps2pdf {

namespace {

bool startsWithAt(const std::string &text, std::size_t position, const char *prefix)
{
    // Near the end of text, compare sees fewer characters and reports a difference, so callers
    // need no length check. position must not be beyond text.size(), or compare throws.
    return text.compare(position, std::char_traits<char>::length(prefix), prefix) == 0;
}

char lowerCase(char c)
{
    // Handles ASCII letters alone, so the result does not depend on the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The UTF-8 bytes of the character code; nothing for one that is no
// character.
std::string utf8(unsigned long code)
{
    std::string bytes;
    // Surrogates (D800 to DFFF) and codes above 10FFFF have no valid UTF-8 form.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // For example 0x2013 gives E2 (E0 | 2), 80 (80 | 0) and 93 (80 | 13).
        bytes += static_cast<char>(0xE0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (code >> 18));
        bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
    return bytes;
}

// The character of a numeric reference such as "&#8211;" or "&#x2013;" at
// text[position], and its length; nothing when there is none there.
std::optional<std::pair<std::string, std::size_t>> numericReference(const std::string &text,
                                                                     std::size_t position)
{
    // Skips the "&#" that decodeEntity has already matched.
    std::size_t at = position + 2;
    bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
    if (hex)
        ++at;
    std::size_t digits = at;
    unsigned long code = 0;
    // Eight digits are at most FFFFFFFF, which fits an unsigned long of 32 bits, so code cannot
    // overflow. With a ninth digit the loop stops before the ';' and the reference is refused
    // below.
    for (; at < text.size() && at - digits < 8; ++at) {
        char c = text[at];
        int digit = c >= '0' && c <= '9'             ? c - '0'
                    : hex && c >= 'a' && c <= 'f'   ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                                    : -1;
        if (digit < 0)
            break;
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    std::string character = utf8(code);
    if (at == digits || at >= text.size() || text[at] != ';' || character.empty())
        return std::nullopt;
    // at stands on the ';', which is counted in: for "&#8211;" it is position + 6, and the length
    // is 7.
    return std::make_pair(character, at + 1 - position);
}

// The character a reference such as "&amp;", "&ndash;" or "&#8211;" at
// text[position] stands for, and its length; a '&' that starts no known
// reference stands for itself. A no-break space is written as a space.
std::pair<std::string, std::size_t> decodeEntity(const std::string &text, std::size_t position)
{
    // The names are compared with their ';' and with regard to case, so "&amp" without it remains
    // as written.
    static const std::pair<const char *, const char *> entities[] = {
        {"&amp;", "&"},           {"&lt;", "<"},            {"&gt;", ">"},
        {"&quot;", "\""},         {"&apos;", "'"},          {"&nbsp;", " "},
        {"&ndash;", "\u2013"},    {"&mdash;", "\u2014"},    {"&minus;", "\u2212"},
        {"&times;", "\u00d7"},    {"&hellip;", "\u2026"},   {"&lsquo;", "\u2018"},
        {"&rsquo;", "\u2019"},    {"&ldquo;", "\u201c"},    {"&rdquo;", "\u201d"},
        {"&copy;", "\u00a9"},     {"&reg;", "\u00ae"},      {"&deg;", "\u00b0"},
        {"&middot;", "\u00b7"},   {"&bull;", "\u2022"},     {"&laquo;", "\u00ab"},
        {"&raquo;", "\u00bb"},    {"&rarr;", "\u2192"},     {"&larr;", "\u2190"},
        {"&le;", "\u2264"},       {"&ge;", "\u2265"},       {"&ne;", "\u2260"},
        {"&trade;", "\u2122"},    {"&sect;", "\u00a7"},     {"&euro;", "\u20ac"},
    };
    if (startsWithAt(text, position, "&#")) {
        if (auto reference = numericReference(text, position))
            return *reference;
        // Only the '&' is consumed; the characters after it are then read as ordinary text.
        return {"&", 1};
    }
    for (const auto &[entity, replacement] : entities) {
        if (startsWithAt(text, position, entity))
            return {replacement, std::char_traits<char>::length(entity)};
    }
    return {"&", 1};
}

// Decodes in a single pass and does not look at a replacement again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string decodeEntities(const std::string &text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            auto [replacement, length] = decodeEntity(text, i);
            decoded += replacement;
            i += length;
        } else {
            decoded += text[i++];
        }
    }
    return decoded;
}

// These elements have no end tag. If parseHtml opened them, everything that follows would become
// their content.
bool isVoidElement(const std::string &tag)
{
    return tag == "meta" || tag == "br" || tag == "hr" || tag == "link" || tag == "img";
}

// Reads the attributes of a start tag from text[position] up to its '>';
// returns the position after the '>' and whether the tag closed itself.
std::size_t readAttributes(const std::string &html, std::size_t position, HtmlNode &node,
                           bool &selfClosing)
{
    selfClosing = false;
    // Every turn moves position forward, by skipping one character or by reading a name, so
    // malformed tags cannot stall the loop.
    while (position < html.size() && html[position] != '>') {
        char c = html[position];
        if (c == '/') {
            selfClosing = true;
            ++position;
            continue;
        }
        if (!isNameCharacter(c)) {
            ++position;
            continue;
        }
        std::string name;
        while (position < html.size() && isNameCharacter(html[position]))
            name += lowerCase(html[position++]);
        std::string value;
        // A value is read only when '=' directly follows the name; otherwise the attribute is
        // stored with an empty value.
        if (position < html.size() && html[position] == '=') {
            ++position;
            char quote = position < html.size() ? html[position] : '\0';
            if (quote == '"' || quote == '\'') {
                std::size_t end = html.find(quote, position + 1);
                // Without a closing quote the value runs to the end of the document, and position
                // becomes html.size() + 1. The loop conditions here and in parseHtml take that as
                // the end.
                if (end == std::string::npos)
                    end = html.size();
                value = html.substr(position + 1, end - position - 1);
                position = end + 1;
            } else {
                // An unquoted value ends at a space or '>', so a '/' before the '>' belongs to the
                // value and does not close the tag.
                while (position < html.size() && html[position] != ' ' && html[position] != '>')
                    value += html[position++];
            }
        }
        // When a name is repeated in a tag, the later value replaces the earlier one.
        node.attributes[name] = decodeEntities(value);
        // A '/' followed by a further attribute did not end the tag.
        selfClosing = false;
    }
    return position < html.size() ? position + 1 : position;
}

}  // namespace

std::string HtmlNode::attribute(const std::string &name) const
{
    // An absent attribute and one with an empty value give the same result.
    auto found = attributes.find(name);
    return found == attributes.end() ? std::string() : found->second;
}

HtmlNode parseHtml(const std::string &html)
{
    HtmlNode root;
    root.tag = "#document";
    // The path from the root to the innermost open element, as pointers into the children vectors.
    // They stay valid because only the innermost element's vector grows: its reallocation moves
    // finished siblings, none of which is on the path. Adding a child to an outer element while an
    // inner one is open would leave dangling pointers.
    std::vector<HtmlNode *> open = {&root};
    for (std::size_t i = 0; i < html.size();) {
        // Must be tested before "<!", since a comment may contain a '>' that would end the shorter
        // match too early.
        if (startsWithAt(html, i, "<!--")) {
            std::size_t end = html.find("-->", i);
            i = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        if (startsWithAt(html, i, "<!")) {
            std::size_t end = html.find('>', i);
            i = end == std::string::npos ? html.size() : end + 1;
            continue;
        }
        if (html[i] == '<' && i + 1 < html.size() && html[i + 1] == '/') {
            std::size_t start = i + 2;
            std::string tag;
            while (start < html.size() && isNameCharacter(html[start]))
                tag += lowerCase(html[start++]);
            std::size_t end = html.find('>', i);
            i = end == std::string::npos ? html.size() : end + 1;
            // Searches from the innermost element outwards and stops before index 0, so the root
            // is never closed. With root, ul and li open, "</ul>" matches at depth 1 and the
            // resize closes li as well; a tag that matches nothing changes nothing.
            for (std::size_t depth = open.size(); depth-- > 1;) {
                if (open[depth]->tag == tag) {
                    open.resize(depth);
                    break;
                }
            }
            continue;
        }
        if (html[i] == '<' && i + 1 < html.size() && isNameCharacter(html[i + 1])) {
            HtmlNode node;
            std::size_t position = i + 1;
            while (position < html.size() && isNameCharacter(html[position]))
                node.tag += lowerCase(html[position++]);
            bool selfClosing = false;
            i = readAttributes(html, position, node, selfClosing);
            if (node.tag == "style" || node.tag == "script") {
                // Their content is not text of the document.
                std::size_t end = html.find("</" + node.tag, i);
                // Reading resumes at the end tag, which the branch above then ignores, because the
                // element was never opened.
                i = end == std::string::npos ? html.size() : end;
                continue;
            }
            std::vector<HtmlNode> &siblings = open.back()->children;
            siblings.push_back(std::move(node));
            // The address is taken only after the node has moved into the vector, its final place;
            // the local node is gone at the end of this turn.
            if (!selfClosing && !isVoidElement(siblings.back().tag))
                open.push_back(&siblings.back());
            continue;
        }
        // Searching from i + 1 guarantees progress when text[i] is itself a '<' that starts no
        // tag. "a < b" thus becomes two runs, "a " and "< b", which rawText joins again.
        std::size_t end = html.find('<', i + 1);
        if (end == std::string::npos)
            end = html.size();
        HtmlNode text;
        text.text = decodeEntities(html.substr(i, end - i));
        open.back()->children.push_back(std::move(text));
        i = end;
    }
    return root;
}

const HtmlNode *findElement(const HtmlNode &node, const std::string &attribute,
                            const std::string &value, const std::string &tag)
{
    // Text runs are passed over by their empty tag. Since an absent attribute reads as empty,
    // searching for an empty value also matches elements without the attribute.
    if (!node.tag.empty() && node.attribute(attribute) == value && (tag.empty() || node.tag == tag))
        return &node;
    for (const HtmlNode &child : node.children) {
        if (const HtmlNode *found = findElement(child, attribute, value, tag))
            return found;
    }
    return nullptr;
}

const HtmlNode *findTag(const HtmlNode &node, const std::string &tag)
{
    if (node.tag == tag)
        return &node;
    for (const HtmlNode &child : node.children) {
        if (const HtmlNode *found = findTag(child, tag))
            return found;
    }
    return nullptr;
}

std::string rawText(const HtmlNode &node)
{
    // A text run has no children and an element no text of its own, so this yields the runs in
    // document order.
    std::string text = node.text;
    for (const HtmlNode &child : node.children)
        text += rawText(child);
    return text;
}

std::string flowText(const HtmlNode &node)
{
    std::string text;
    for (char c : rawText(node)) {
        bool whiteSpace = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        // White space is added only after a character that is not a space, which drops it at the
        // start and leaves at most one space to remove at the end.
        if (!whiteSpace)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<std::string> preLines(const HtmlNode &node)
{
    std::string text = rawText(node);
    // One line break at most is removed from each end, and indentation is kept: "\na\n  b\n" gives
    // "a" and "  b".
    if (!text.empty() && text.front() == '\n')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

std::vector<const HtmlNode *> cellsOf(const HtmlNode &row)
{
    std::vector<const HtmlNode *> cells;
    for (const HtmlNode &child : row.children) {
        if (child.tag == "td" || child.tag == "th")
            cells.push_back(&child);
    }
    return cells;
}

std::vector<const HtmlNode *> bodyRows(const HtmlNode &table)
{
    std::vector<const HtmlNode *> rows;
    // Only direct children are collected below, so header rows inside a thead stay out with or
    // without a tbody.
    const HtmlNode *body = findTag(table, "tbody");
    for (const HtmlNode &child : (body != nullptr ? *body : table).children) {
        if (child.tag == "tr")
            rows.push_back(&child);
    }
    return rows;
}

}  // namespace xps2pdf
