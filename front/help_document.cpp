/*
 * Turns one HTML help document into three forms: plain text, a short usage text and a roff manual
 * page. helpAsPlainText makes a single pass over the raw markup, keeping its state in flags, and
 * leaves the spacing to tidyLines. usageText and manPage first build a Node tree with parseHtml,
 * then pick elements by id, name or tag and format their text; an optional element that is absent
 * just leaves its part out. The search helpers return pointers into that tree, so the tree must
 * outlive them.
 */
#include "help_document.h"

#include <map>
#include <sstream>
#include <vector>

namespace xps2pdf {

namespace {

// --- Reading the document ----------------------------------------------------

bool startsWithAt(const std::string &text, std::size_t position, const char *prefix)
{
    // compare stops at the end of text, so a prefix longer than what is left just compares
    // unequal. position must not exceed text.size(), or compare throws.
    return text.compare(position, std::char_traits<char>::length(prefix), prefix) == 0;
}

char lowerCase(char c)
{
    // Works on ASCII letters whatever the locale, so the bytes of multibyte characters pass
    // unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isNameCharacter(char c)
{
    // The hyphen has to count as part of a name so that an attribute such as data-man is read as
    // one.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The character an entity such as "&amp;" at text[position] stands for, and
// its length; a '&' that starts no known entity stands for itself.
std::pair<std::string, std::size_t> decodeEntity(const std::string &text, std::size_t position)
{
    // Entities match only in this exact spelling, semicolon included. A non-breaking space becomes
    // a plain one, so flowText and roffText fold it like other blanks.
    static const std::pair<const char *, const char *> entities[] = {
        {"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
        {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
    for (const auto &[entity, replacement] : entities) {
        if (startsWithAt(text, position, entity))
            return {replacement, std::char_traits<char>::length(entity)};
    }
    // The length of 1 makes the caller go on right after the '&', so an unknown entity comes out
    // as it was written.
    return {"&", 1};
}

std::string decodeEntities(const std::string &text)
{
    std::string decoded;
    // Replacements are not scanned again: "&amp;lt;" becomes "&lt;" and not "<".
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

// One element of the document, or a run of text (an empty tag).
struct Node {
    // Empty for a run of text, "#document" for the root, otherwise the element's name in
    // lowercase.
    std::string tag;
    std::string text;
    // Keys are lowercase. When an attribute is repeated, the last value wins.
    std::map<std::string, std::string> attributes;
    // Children are held by value, so adding one may move its siblings and invalidate pointers to
    // them.
    std::vector<Node> children;

    std::string attribute(const std::string &name) const
    {
        // An absent attribute and an empty one look the same to the caller.
        auto found = attributes.find(name);
        return found == attributes.end() ? std::string() : found->second;
    }
};

bool isVoidElement(const std::string &tag)
{
    // These elements have no end tag. Left open, they would take in the siblings that follow them
    // as children.
    return tag == "meta" || tag == "br" || tag == "hr" || tag == "link" || tag == "img";
}

// Reads the attributes of a start tag from text[position] up to its '>';
// returns the position after the '>' and whether the tag closed itself.
std::size_t readAttributes(const std::string &html, std::size_t position, Node &node,
                           bool &selfClosing)
{
    selfClosing = false;
    while (position < html.size() && html[position] != '>') {
        char c = html[position];
        // The slash counts only if no attribute follows it, since reading an attribute clears the
        // flag again.
        if (c == '/') {
            selfClosing = true;
            ++position;
            continue;
        }
        // Blanks and stray characters are passed one at a time, which guarantees that the loop
        // moves on.
        if (!isNameCharacter(c)) {
            ++position;
            continue;
        }
        std::string name;
        while (position < html.size() && isNameCharacter(html[position]))
            name += lowerCase(html[position++]);
        std::string value;
        // An attribute with no '=' directly after its name is stored with an empty value.
        if (position < html.size() && html[position] == '=') {
            ++position;
            char quote = position < html.size() ? html[position] : '\0';
            if (quote == '"' || quote == '\'') {
                // Looking for the matching quote lets a value contain '>' or blanks. If the quote
                // is missing, the value takes the rest of the document and position ends one past
                // html.size(), which the bounds tests here and in parseHtml allow for.
                std::size_t end = html.find(quote, position + 1);
                if (end == std::string::npos)
                    end = html.size();
                value = html.substr(position + 1, end - position - 1);
                position = end + 1;
            } else {
                while (position < html.size() && html[position] != ' ' && html[position] != '>')
                    value += html[position++];
            }
        }
        node.attributes[name] = decodeEntities(value);
        selfClosing = false;
    }
    return position < html.size() ? position + 1 : position;
}

// The document as a tree. Forgiving: an end tag without its start tag is
// ignored, and an end tag closes every element opened inside its own.
Node parseHtml(const std::string &html)
{
    Node root;
    root.tag = "#document";
    // The path from the root to the innermost open element. New nodes go only into the children of
    // the last entry, so a reallocation there moves finished siblings and none of the nodes
    // pointed to from this stack. Keep to that, or the pointers dangle.
    std::vector<Node *> open = {&root};
    for (std::size_t i = 0; i < html.size();) {
        // This test has to come before the one for other "<!" markup, because a comment may
        // contain '>' and ends only at its own mark.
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
            // stays open. With root, ul, li and b open, an end tag for ul matches at depth 1, and
            // the resize closes ul, li and b together.
            for (std::size_t depth = open.size(); depth-- > 1;) {
                if (open[depth]->tag == tag) {
                    open.resize(depth);
                    break;
                }
            }
            continue;
        }
        if (html[i] == '<' && i + 1 < html.size() && isNameCharacter(html[i + 1])) {
            Node node;
            std::size_t position = i + 1;
            while (position < html.size() && isNameCharacter(html[position]))
                node.tag += lowerCase(html[position++]);
            bool selfClosing = false;
            i = readAttributes(html, position, node, selfClosing);
            if (node.tag == "style" || node.tag == "script") {
                // Their content is not text of the document.
                std::size_t end = html.find("</" + node.tag, i);
                // Continues at the end tag, which is then ignored as one without a start tag,
                // since this node was never added to the tree.
                i = end == std::string::npos ? html.size() : end;
                continue;
            }
            std::vector<Node> &siblings = open.back()->children;
            siblings.push_back(std::move(node));
            // The tag is read from the stored node because the local one has been moved from. The
            // pointer is likewise taken only once the node is in its final place.
            if (!selfClosing && !isVoidElement(siblings.back().tag))
                open.push_back(&siblings.back());
            continue;
        }
        // The search starts at i + 1 so that a '<' which opens no tag is taken as text and the
        // loop advances. "a < b" becomes two text nodes, "a " and "< b".
        std::size_t end = html.find('<', i + 1);
        if (end == std::string::npos)
            end = html.size();
        Node text;
        text.text = decodeEntities(html.substr(i, end - i));
        open.back()->children.push_back(std::move(text));
        i = end;
    }
    return root;
}

const Node *findElement(const Node &node, const std::string &attribute, const std::string &value,
                        const std::string &tag = std::string())
{
    // Runs of text never match. Because an absent attribute reads as empty, an empty value would
    // match the first element lacking the attribute, so pass a non-empty one.
    if (!node.tag.empty() && node.attribute(attribute) == value && (tag.empty() || node.tag == tag))
        return &node;
    // Depth first, so the first match in document order wins when several elements fit.
    for (const Node &child : node.children) {
        if (const Node *found = findElement(child, attribute, value, tag))
            return found;
    }
    return nullptr;
}

const Node *findTag(const Node &node, const std::string &tag)
{
    // Names in the tree are lowercase, so tag must be too.
    if (node.tag == tag)
        return &node;
    for (const Node &child : node.children) {
        if (const Node *found = findTag(child, tag))
            return found;
    }
    return nullptr;
}

// The text of node and everything in it, as written.
std::string rawText(const Node &node)
{
    // Only text nodes carry text of their own, so adding the children in turn gives document
    // order.
    std::string text = node.text;
    for (const Node &child : node.children)
        text += rawText(child);
    return text;
}

// The text of node with every run of white space read as one space, and
// none at its ends.
std::string flowText(const Node &node)
{
    std::string text;
    // Folding runs over the joined text, so blanks on both sides of an inline tag also become one.
    // Leading blanks are dropped because text is still empty then.
    for (char c : rawText(node)) {
        bool whiteSpace = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!whiteSpace)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    // The loop never leaves two spaces in a row, so removing one is enough.
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The lines of a <pre>, without the line break that may follow its start tag
// or precede its end tag.
std::vector<std::string> preLines(const Node &node)
{
    std::string text = rawText(node);
    // Just one line break goes at each end; further blank lines belong to the content and are
    // kept.
    if (!text.empty() && text.front() == '\n')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    // An empty text gives no lines, while blank lines in the middle give empty strings.
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// The table cells of a row.
std::vector<const Node *> cellsOf(const Node &row)
{
    std::vector<const Node *> cells;
    // Only direct children count, so the cells of a table nested in a cell stay out of the row.
    for (const Node &child : row.children) {
        if (child.tag == "td" || child.tag == "th")
            cells.push_back(&child);
    }
    return cells;
}

// The rows of a table's body.
std::vector<const Node *> bodyRows(const Node &table)
{
    std::vector<const Node *> rows;
    // With a tbody, rows in a thead are left out, and only the first tbody is read. Without one,
    // the rows directly under the table are used.
    const Node *body = findTag(table, "tbody");
    for (const Node &child : (body != nullptr ? *body : table).children) {
        if (child.tag == "tr")
            rows.push_back(&child);
    }
    return rows;
}

// --- The usage text ---------------------------------------------------------------

const std::size_t kUsageWidth = 79;

// The text up to and including the first full stop that ends a sentence.
std::string firstSentence(const std::string &text)
{
    // The space is part of the search so that the dot in "1.5" does not end the sentence. Text
    // should come from flowText, since a stop followed by a line break would be missed. "Sets it.
    // See below." gives "Sets it."
    std::size_t stop = text.find(". ");
    return stop == std::string::npos ? text : text.substr(0, stop + 1);
}

// text broken into lines of at most width columns at its spaces, each line
// starting with indent; the first line starts with firstIndent instead.
std::string wrapped(const std::string &text, const std::string &firstIndent,
                    const std::string &indent, std::size_t width = kUsageWidth)
{
    std::string result;
    std::string line = firstIndent;
    // Tells whether a word has been placed on the line; line itself may already hold the indent.
    bool lineEmpty = true;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // The 1 is the joining space. At width 79, a line of 70 columns still takes a word of 8
        // (70 + 1 + 8 = 79), but one of 9 moves down. A word too long for any line is put on one
        // unbroken.
        if (!lineEmpty && line.size() + 1 + word.size() > width) {
            result += line + "\n";
            line = indent;
            lineEmpty = true;
        }
        line += (lineEmpty ? "" : " ") + word;
        lineEmpty = false;
    }
    // The last line is still pending here. Empty text therefore gives firstIndent and a line
    // break.
    return result + line + "\n";
}

// --- The manual page ----------------------------------------------------------------

std::string upperCase(std::string text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Text for a roff line: backslashes escaped, and in code the minus signs
// written as such (so that switches can be copied from the page).
std::string roffEscaped(const std::string &text, bool code)
{
    // Escape text before adding font changes or other roff escapes to it, and only once, or their
    // backslashes would be printed. In code, "-o" becomes "\-o".
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\e";
        else if (c == '-' && code)
            escaped += "\\-";
        else
            escaped += c;
    }
    return escaped;
}

// A roff text line; a line that starts with a dot or an apostrophe would be
// read as a request.
std::string roffLine(const std::string &text)
{
    // "\&" prints nothing but keeps the dot or apostrophe off the start of the line. Only the
    // start of text is checked, so it must hold no line break, and it must already be escaped.
    if (!text.empty() && (text[0] == '.' || text[0] == '\''))
        return "\\&" + text + "\n";
    return text + "\n";
}

void appendInline(const Node &node, bool code, std::string &out)
{
    // Escaping happens here, on the text alone, so the font changes added around it stay intact.
    if (node.tag.empty()) {
        out += roffEscaped(node.text, code);
        return;
    }
    if (node.tag == "code") {
        // Switches to bold and back to roman. Passing true down makes minus signs at every depth
        // inside the element count as code.
        out += "\\fB";
        for (const Node &child : node.children)
            appendInline(child, true, out);
        out += "\\fR";
        return;
    }
    for (const Node &child : node.children)
        appendInline(child, code, out);
}

// The content of node as one roff text line, white space runs made one space.
std::string roffText(const Node &node)
{
    std::string raw;
    // The blanks can be folded after escaping because none of the escapes added here contains
    // white space.
    appendInline(node, false, raw);
    std::string text;
    for (char c : raw) {
        bool whiteSpace = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!whiteSpace)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void appendPre(const Node &node, std::string &out)
{
    // Indents by 4 and turns filling off so that the line breaks survive. Both must be undone
    // after the lines, or the rest of the page would be set the same way.
    out += ".PP\n.RS 4\n.nf\n";
    for (const std::string &line : preLines(node))
        out += roffLine(roffEscaped(line, true));
    out += ".fi\n.RE\n";
}

// Columns are read as term, value, meaning and default, the last three optional. Cells "-r",
// "dpi", "Sets it." and "300" give the term "-r \fIdpi\fR" and the body "Sets it. Default: 300."
void appendTable(const Node &table, std::string &out)
{
    for (const Node *row : bodyRows(table)) {
        std::vector<const Node *> cells = cellsOf(*row);
        if (cells.empty())
            continue;
        std::string term = roffText(*cells[0]);
        // Emptiness is tested with flowText because roffText of an empty code element still
        // returns its font changes.
        if (cells.size() > 1 && !flowText(*cells[1]).empty())
            term += " \\fI" + roffText(*cells[1]) + "\\fR";
        // .TP takes the next line as the term and what follows as the indented body, so the term
        // must stay on a single line.
        out += ".TP\n" + roffLine(term);
        std::string body = cells.size() > 2 ? roffText(*cells[2]) : std::string();
        if (cells.size() > 3 && !flowText(*cells[3]).empty())
            body += " Default: " + roffText(*cells[3]) + ".";
        out += roffLine(body);
    }
}

// Appends the blocks inside node (the body, or a division of it).
void appendBlocks(const Node &node, std::string &out)
{
    for (const Node &child : node.children) {
        // Text directly between blocks, normally just white space, is not written. An element
        // marked "skip" is dropped with everything in it.
        if (child.tag.empty() || child.attribute("data-man") == "skip")
            continue;
        // The page's title comes from the .TH line and NAME section that manPage writes.
        if (child.tag == "h1") {
            continue;
        } else if (child.tag == "h2") {
            // On an h2, data-man replaces the heading's own text as the section name.
            std::string name = child.attribute("data-man");
            out += ".SH " + upperCase(name.empty() ? flowText(child) : name) + "\n";
        } else if (child.tag == "h3") {
            out += ".SS " + roffText(child) + "\n";
        } else if (child.tag == "p") {
            out += ".PP\n" + roffLine(roffText(child));
        } else if (child.tag == "pre") {
            appendPre(child, out);
        } else if (child.tag == "ul" || child.tag == "ol") {
            // Ordered lists get bullets too; their numbers are not written.
            for (const Node &item : child.children) {
                if (item.tag == "li")
                    out += ".IP \\(bu 2\n" + roffLine(roffText(item));
            }
        } else if (child.tag == "table") {
            appendTable(child, out);
        } else {
            // Other elements, such as div or section, produce nothing themselves but are searched
            // for blocks.
            appendBlocks(child, out);
        }
    }
}

// --- Plain text --------------------------------------------------------------------

// The lowercase name of the tag that starts at text[position] ('<'), without
// a leading '/'.
std::string tagName(const std::string &text, std::size_t position)
{
    // The result is empty for markup such as a comment or doctype, which then matches none of the
    // tag tests in helpAsPlainText.
    std::size_t start = position + 1;
    if (start < text.size() && text[start] == '/')
        ++start;
    std::string name;
    for (std::size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            break;
        name += lowerCase(c);
    }
    return name;
}

// Tags whose content starts a line of its own.
bool isLineTag(const std::string &name)
{
    return name == "li" || name == "tr" || name == "br" || name == "dt" || name == "dd";
}

// Tags whose content stands apart, with a blank line before and after.
bool isParagraphTag(const std::string &name)
{
    static const char *const paragraphTags[] = {
        "p",  "div", "ul", "ol",    "dl",  "h1",      "h2",     "h3",     "h4",   "h5",
        "h6", "pre", "hr", "table", "nav", "section", "header", "footer", "main", "blockquote"};
    for (const char *tag : paragraphTags) {
        if (name == tag)
            return true;
    }
    return false;
}

// Removes spaces at both ends of every line, and leaves at most one blank
// line between two lines of text and none at the ends.
std::string tidyLines(const std::string &text)
{
    std::istringstream lines(text);
    std::string line;
    std::string result;
    bool blankPending = false;
    while (std::getline(lines, line)) {
        std::size_t first = line.find_first_not_of(' ');
        // Blank lines are only remembered here and written when more text follows. That drops them
        // at both ends and turns a longer run into one.
        if (first == std::string::npos) {
            blankPending = !result.empty();
            continue;
        }
        // Only spaces are trimmed, tabs are not. Lines that came from a pre element lose their
        // indentation here as well.
        line = line.substr(first, line.find_last_not_of(' ') - first + 1);
        if (blankPending)
            result += '\n';
        blankPending = false;
        result += line;
        result += '\n';
    }
    return result;
}

}  // namespace

std::string helpAsPlainText(const std::string &html)
{
    std::string text;
    bool inHead = false;
    bool inPre = false;
    for (std::size_t i = 0; i < html.size();) {
        char c = html[i];
        if (c == '<') {
            // A '<' with no '>' after it ends the scan, and the rest is dropped.
            std::size_t end = html.find('>', i);
            if (end == std::string::npos)
                break;
            std::string name = tagName(html, i);
            // Reading html[i + 1] is within bounds because a '>' was found after i.
            bool closing = html[i + 1] == '/';
            if (name == "head")
                inHead = !closing;
            else if (name == "pre")
                inPre = !closing;
            // Start and end tags both come here. The test for an existing line break keeps the end
            // of one item and the start of the next from making two.
            if (isLineTag(name)) {
                if (!text.empty() && text.back() != '\n')
                    text += '\n';
                if (name == "li" && !closing)
                    text += "- ";
            } else if ((name == "td" || name == "th") && !closing) {
                // Separates the cells of a row. The spaces before a row's first cell are later
                // trimmed by tidyLines.
                text += "  ";
            } else if (isParagraphTag(name)) {
                // Adjacent paragraph tags pile up line breaks, which tidyLines cuts down to one
                // blank line.
                text += "\n\n";
            }
            i = end + 1;
            continue;
        }
        if (inHead) {
            ++i;
            continue;
        }
        // Decoded characters are added directly, so a non-breaking space is kept even next to
        // another space.
        if (c == '&') {
            auto [replacement, length] = decodeEntity(html, i);
            text += replacement;
            i += length;
            continue;
        }
        bool whiteSpace = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (whiteSpace && !inPre) {
            // Runs of white space in running text read as one space.
            if (!text.empty() && text.back() != ' ' && text.back() != '\n')
                text += ' ';
        } else if (c != '\r') {
            // Inside a pre element this keeps blanks and line breaks as they are. Carriage returns
            // are dropped there too.
            text += c;
        }
        ++i;
    }
    return tidyLines(text);
}

std::string usageText(const std::string &html)
{
    Node document = parseHtml(html);
    std::string text;
    if (const Node *synopsis = findElement(document, "id", "synopsis")) {
        std::vector<std::string> lines = preLines(*synopsis);
        // The later lines start with seven spaces, the length of "Usage: ", so that the synopsis
        // lines align.
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i == 0 ? "Usage: " : "       ") + lines[i] + "\n";
    }
    if (const Node *summary = findElement(document, "id", "summary"))
        text += "\n" + wrapped(flowText(*summary), "", "");

    if (const Node *table = findElement(document, "id", "switches")) {
        text += "\nSwitches:\n";
        // The column where the meanings start.
        const std::string indent(20, ' ');
        for (const Node *row : bodyRows(*table)) {
            std::vector<const Node *> cells = cellsOf(*row);
            // Rows without a meaning cell are left out of the list.
            if (cells.size() < 3)
                continue;
            std::string term = "  " + flowText(*cells[0]);
            std::string value = flowText(*cells[1]);
            if (!value.empty())
                term += " " + value;
            std::string meaning = firstSentence(flowText(*cells[2]));
            // A term needs at least one space after it, so up to 19 columns fit beside the
            // meaning. "  -r dpi" has 8 and gets 12 spaces of padding; a term of 20 gets a line of
            // its own, with the meaning below it.
            if (term.size() + 1 > indent.size())
                text += term + "\n" + wrapped(meaning, indent, indent);
            else
                text +=
                    wrapped(meaning, term + std::string(indent.size() - term.size(), ' '), indent);
        }
    }
    if (const Node *examples = findElement(document, "id", "examples")) {
        text += "\nExamples:\n";
        for (const std::string &line : preLines(*examples))
            text += "  " + line + "\n";
    }
    if (const Node *log = findElement(document, "id", "log-location"))
        text += "\n" + wrapped(flowText(*log), "", "");
    return text;
}

std::string manPage(const std::string &html, const std::string &version)
{
    Node document = parseHtml(html);
    // Paths and switches read best neither hyphenated nor spread out.
    std::string page = ".TH XPS2PDF 1 \"\" \"" + roffEscaped(version, false) +
                       "\" \"User Commands\"\n.nh\n.ad l\n";
    // Stays empty when the document has no such meta element. Naming the tag keeps other elements
    // with the same name attribute from matching.
    std::string description;
    if (const Node *meta = findElement(document, "name", "description", "meta"))
        description = meta->attribute("content");
    // The name, an escaped minus and a one-line description are the form that manual page indexers
    // expect in this section.
    page += ".SH NAME\nxps2pdf \\- " + roffEscaped(description, false) + "\n";

    if (const Node *synopsis = findElement(document, "id", "synopsis")) {
        page += ".SH SYNOPSIS\n";
        bool first = true;
        for (const std::string &line : preLines(*synopsis)) {
            // Without a break between them, roff would fill the synopsis lines into one paragraph.
            if (!first)
                page += ".br\n";
            first = false;
            // The first word is set in bold and the rest keeps its leading space. "xps2pdf -o
            // a.pdf" becomes "\fBxps2pdf\fR \-o a.pdf". In a line without a space, the whole line
            // is the name.
            std::size_t space = line.find(' ');
            std::string name = line.substr(0, space);
            std::string rest = space == std::string::npos ? std::string() : line.substr(space);
            page += roffLine("\\fB" + roffEscaped(name, true) + "\\fR" + roffEscaped(rest, true));
        }
    }
    // Blocks that come before the first h2 of the body fall under this heading; each h2 then
    // starts a section of its own.
    page += ".SH DESCRIPTION\n";
    if (const Node *body = findTag(document, "body"))
        appendBlocks(*body, page);
    return page;
}

}  // namespace xps2pdf
