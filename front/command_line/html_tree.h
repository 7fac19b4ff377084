// A small reader of the help document's HTML: elements with their
// attributes and text, enough for the texts made from help.html (the usage
// text, the manual page, the plain text). It is forgiving, not a validator:
// help.html is our own file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace xps2pdf {

// One element of the document, or a run of text (an empty tag). Entities in
// text and attribute values are decoded; tag and attribute names are lower
// case.
struct HtmlNode {
    std::string tag;
    std::string text;
    std::map<std::string, std::string> attributes;
    std::vector<HtmlNode> children;

    // The value of an attribute, or an empty text.
    std::string attribute(const std::string &name) const;
};

// The document as a tree under a node tagged "#document". An end tag without
// its start tag is ignored, an end tag closes every element opened inside its
// own, and the content of <style> and <script> is left out.
HtmlNode parseHtml(const std::string &html);

// The first element (depth first) whose attribute has value, and whose tag is
// tag unless that is empty; nullptr when there is none.
const HtmlNode *findElement(const HtmlNode &node, const std::string &attribute,
                            const std::string &value, const std::string &tag = std::string());

// The first element (depth first) with that tag, or nullptr.
const HtmlNode *findTag(const HtmlNode &node, const std::string &tag);

// The text of node and everything in it, as written.
std::string rawText(const HtmlNode &node);

// The text of node with every run of white space read as one space, and none
// at its ends.
std::string flowText(const HtmlNode &node);

// The lines of a <pre>, without the line break that may follow its start tag
// or precede its end tag.
std::vector<std::string> preLines(const HtmlNode &node);

// The cells (td, th) of a table row.
std::vector<const HtmlNode *> cellsOf(const HtmlNode &row);

// The rows of a table's body (of the table itself when it has no tbody).
std::vector<const HtmlNode *> bodyRows(const HtmlNode &table);

}  // namespace xps2pdf
