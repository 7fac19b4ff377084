// The manual page, made from the help document: the head's description
// names the page, the synopsis comes first, and then every section of the
// body in order (see help_document.h).
#include "command_line/help_document.h"

#include "command_line/html_tree.h"

#include <cstdio>

namespace xps2pdf {

namespace {

std::string upperCase(std::string text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The roff escape of the UTF-8 character at text[i] ("\\[u2013]"), whose
// length goes to length; nothing for a byte that starts no character.
std::string roffCharacter(const std::string &text, std::size_t i, std::size_t &length)
{
    unsigned char lead = static_cast<unsigned char>(text[i]);
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > text.size())
        return std::string();
    unsigned long code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    char name[16];
    std::snprintf(name, sizeof name, "\\[u%04lX]", code);
    return name;
}

// Text for a roff line: backslashes escaped, characters beyond ASCII
// written as roff escapes, and in code the minus signs written as such (so
// that switches can be copied from the page).
std::string roffEscaped(const std::string &text, bool code)
{
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        std::size_t length = 1;
        if (c == '\\') {
            escaped += "\\e";
        } else if (c == '-' && code) {
            escaped += "\\-";
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            std::string character = roffCharacter(text, i, length);
            escaped += character.empty() ? std::string(1, c) : character;
            i += character.empty() ? 0 : length - 1;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// A roff text line; a line that starts with a dot or an apostrophe would be
// read as a request.
std::string roffLine(const std::string &text)
{
    if (!text.empty() && (text[0] == '.' || text[0] == '\''))
        return "\\&" + text + "\n";
    return text + "\n";
}

void appendInline(const HtmlNode &node, bool code, std::string &out)
{
    if (node.tag.empty()) {
        out += roffEscaped(node.text, code);
        return;
    }
    if (node.tag == "code") {
        out += "\\fB";
        for (const HtmlNode &child : node.children)
            appendInline(child, true, out);
        out += "\\fR";
        return;
    }
    for (const HtmlNode &child : node.children)
        appendInline(child, code, out);
}

// The content of node as one roff text line, white space runs made one space.
std::string roffText(const HtmlNode &node)
{
    std::string raw;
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

void appendPre(const HtmlNode &node, std::string &out)
{
    out += ".PP\n.RS 4\n.nf\n";
    for (const std::string &line : preLines(node))
        out += roffLine(roffEscaped(line, true));
    out += ".fi\n.RE\n";
}

void appendTable(const HtmlNode &table, std::string &out)
{
    for (const HtmlNode *row : bodyRows(table)) {
        std::vector<const HtmlNode *> cells = cellsOf(*row);
        if (cells.empty())
            continue;
        std::string term = roffText(*cells[0]);
        if (cells.size() > 1 && !flowText(*cells[1]).empty())
            term += " \\fI" + roffText(*cells[1]) + "\\fR";
        out += ".TP\n" + roffLine(term);
        std::string body = cells.size() > 2 ? roffText(*cells[2]) : std::string();
        if (cells.size() > 3 && !flowText(*cells[3]).empty())
            body += " Default: " + roffText(*cells[3]) + ".";
        out += roffLine(body);
    }
}

// Appends the blocks inside node (the body, or a division of it).
void appendBlocks(const HtmlNode &node, std::string &out)
{
    for (const HtmlNode &child : node.children) {
        if (child.tag.empty() || child.attribute("data-man") == "skip")
            continue;
        if (child.tag == "h1") {
            continue;
        } else if (child.tag == "h2") {
            std::string name = child.attribute("data-man");
            out += ".SH " + upperCase(name.empty() ? flowText(child) : name) + "\n";
        } else if (child.tag == "h3") {
            out += ".SS " + roffText(child) + "\n";
        } else if (child.tag == "p") {
            out += ".PP\n" + roffLine(roffText(child));
        } else if (child.tag == "pre") {
            appendPre(child, out);
        } else if (child.tag == "ul" || child.tag == "ol") {
            for (const HtmlNode &item : child.children) {
                if (item.tag == "li")
                    out += ".IP \\(bu 2\n" + roffLine(roffText(item));
            }
        } else if (child.tag == "table") {
            appendTable(child, out);
        } else {
            appendBlocks(child, out);
        }
    }
}

}  // namespace

std::string manPage(const std::string &html, const std::string &version)
{
    HtmlNode document = parseHtml(html);
    // Paths and switches read best neither hyphenated nor spread out.
    std::string page = ".TH XPS2PDF 1 \"\" \"" + roffEscaped(version, false) +
                       "\" \"User Commands\"\n.nh\n.ad l\n";
    std::string description;
    if (const HtmlNode *meta = findElement(document, "name", "description", "meta"))
        description = meta->attribute("content");
    page += ".SH NAME\nxps2pdf \\- " + roffEscaped(description, false) + "\n";

    if (const HtmlNode *synopsis = findElement(document, "id", "synopsis")) {
        page += ".SH SYNOPSIS\n";
        bool first = true;
        for (const std::string &line : preLines(*synopsis)) {
            if (!first)
                page += ".br\n";
            first = false;
            std::size_t space = line.find(' ');
            std::string name = line.substr(0, space);
            std::string rest = space == std::string::npos ? std::string() : line.substr(space);
            page += roffLine("\\fB" + roffEscaped(name, true) + "\\fR" + roffEscaped(rest, true));
        }
    }
    page += ".SH DESCRIPTION\n";
    if (const HtmlNode *body = findTag(document, "body"))
        appendBlocks(*body, page);
    return page;
}

}  // namespace xps2pdf
