/*
 * Turns the help document into text for a terminal, in two ways that both start from the tree
 * parseHtml builds. The plain text comes from a walk over the whole tree that writes line breaks
 * generously, followed by a pass that trims and thins them. The usage text instead looks up a few
 * elements by id and lays each out in turn; an element that is not found just leaves its section
 * out.
 */
#include "command_line/help_document.h"

#include "command_line/html_tree.h"

#include <sstream>

namespace xps2pdf {

namespace {

const std::size_t kUsageWidth = 79;

// The text up to and including the first full stop that ends a sentence.
std::string firstSentence(const std::string &text)
{
    // The space is part of the search, so the point in "1.5" ends nothing. A text whose only full
    // stop is its last character is returned whole.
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
    bool lineEmpty = true;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // The 1 is the space before the word: at width 79, a line of 70 takes a word of 8 (70 + 1
        // + 8 = 79) but not one of 9. Sizes are bytes, so a line with characters outside ASCII
        // breaks a little early. A word too long for a line is not split, because an empty line
        // takes whatever comes.
        if (!lineEmpty && line.size() + 1 + word.size() > width) {
            result += line + "\n";
            line = indent;
            lineEmpty = true;
        }
        line += (lineEmpty ? "" : " ") + word;
        lineEmpty = false;
    }
    return result + line + "\n";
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

// Appends node and its descendants to text in document order. Decisions about spaces and breaks
// look at the end of text, not at the node, so they also hold across element borders: "a <b>
// b</b>" gets one space between the letters.
void appendPlainText(const HtmlNode &node, bool inPre, std::string &text)
{
    if (node.tag.empty()) {
        for (char c : node.text) {
            bool whiteSpace = c == ' ' || c == '\n' || c == '\t' || c == '\r';
            if (whiteSpace && !inPre) {
                // Runs of white space in running text read as one space.
                if (!text.empty() && text.back() != ' ' && text.back() != '\n')
                    text += ' ';
            } else if (c != '\r') {
                text += c;
            }
        }
        return;
    }
    if (node.tag == "head")
        return;
    auto lineBreak = [&text] {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
    };
    if (isLineTag(node.tag)) {
        lineBreak();
        if (node.tag == "li")
            text += "- ";
    } else if (node.tag == "td" || node.tag == "th") {
        // This also separates the cells of a row; the spaces before the first cell go when
        // tidyLines trims the line.
        text += "  ";
    } else if (isParagraphTag(node.tag)) {
        // Nested paragraph tags pile up line breaks here, which tidyLines reduces to one blank
        // line.
        text += "\n\n";
    }
    // inPre is handed down, so elements nested inside a <pre> keep their white space too.
    for (const HtmlNode &child : node.children)
        appendPlainText(child, inPre || node.tag == "pre", text);
    if (isLineTag(node.tag))
        lineBreak();
    else if (isParagraphTag(node.tag))
        text += "\n\n";
}

// Removes spaces at both ends of every line, and leaves at most one blank
// line between two lines of text and none at the ends.
std::string tidyLines(const std::string &text)
{
    std::istringstream lines(text);
    std::string line;
    std::string result;
    // A blank line is only noted when met and written once the next line with text arrives. So
    // several become one, and those at the end are dropped: "\n a \n\n\nb\n\n" becomes "a\n\nb\n".
    bool blankPending = false;
    while (std::getline(lines, line)) {
        std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) {
            // Stays false while nothing has been written, which keeps blank lines off the start.
            blankPending = !result.empty();
            continue;
        }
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
    appendPlainText(parseHtml(html), false, text);
    return tidyLines(text);
}

std::string usageText(const std::string &html)
{
    HtmlNode document = parseHtml(html);
    std::string text;
    if (const HtmlNode *synopsis = findElement(document, "id", "synopsis")) {
        std::vector<std::string> lines = preLines(*synopsis);
        // The seven spaces match the length of "Usage: ", so that further synopsis lines align
        // below the first.
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i == 0 ? "Usage: " : "       ") + lines[i] + "\n";
    }
    if (const HtmlNode *summary = findElement(document, "id", "summary"))
        text += "\n" + wrapped(flowText(*summary), "", "");

    if (const HtmlNode *table = findElement(document, "id", "switches")) {
        text += "\nSwitches:\n";
        // The column where the meanings start; wrapped uses it for continuation lines as well.
        const std::string indent(20, ' ');
        for (const HtmlNode *row : bodyRows(*table)) {
            std::vector<const HtmlNode *> cells = cellsOf(*row);
            // The cells are read by position (switch, value, meaning), so a shorter row has no
            // meaning to print.
            if (cells.size() < 3)
                continue;
            std::string term = "  " + flowText(*cells[0]);
            std::string value = flowText(*cells[1]);
            if (!value.empty())
                term += " " + value;
            std::string meaning = firstSentence(flowText(*cells[2]));
            // At least one space must separate term and meaning. "  -o file" has 9 characters and
            // is padded with 11; a term of 20 or more gets a line of its own with the meaning
            // below.
            if (term.size() + 1 > indent.size())
                text += term + "\n" + wrapped(meaning, indent, indent);
            else
                text +=
                    wrapped(meaning, term + std::string(indent.size() - term.size(), ' '), indent);
        }
    }
    if (const HtmlNode *examples = findElement(document, "id", "examples")) {
        text += "\nExamples:\n";
        for (const std::string &line : preLines(*examples))
            text += "  " + line + "\n";
    }
    if (const HtmlNode *log = findElement(document, "id", "log-location"))
        text += "\n" + wrapped(flowText(*log), "", "");
    return text;
}

}  // namespace xps2pdf
