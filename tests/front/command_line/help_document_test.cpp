// The texts made from the help document: the usage text and the manual page,
// from small documents that show each rule, and from help.html itself.
#include "command_line/help_document.h"
#include "command_line/html_tree.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

using namespace xps2pdf;
using namespace testing_support;

namespace {

// Renders HTML help as usage text, as a roff manual page and as plain text, and compares the
// results with what the source says. The small document below feeds the tests that spell out the
// expected output, so a change to it must be matched there. Its ids mark the parts the usage text
// picks out, and its data-man attributes steer the headings of the manual page. The tests on the
// real document take helpHtml() instead and mostly check relations between source and output, such
// as one entry for each table row.
const char kSmallDocument[] = R"(<!DOCTYPE html>
<html><head><title>t</title>
<meta name="description" content="do a thing">
<style>p { color: red; }</style></head>
<body>
<h1>tool</h1>
<p id="summary">Tool   does
  a thing &amp; another.</p>
<h2 data-man="skip">Usage</h2>
<pre id="synopsis" data-man="skip">tool -i input [switches]
tool --help</pre>
<h2 data-man="OPTIONS">Switches</h2>
<table id="switches">
<thead><tr><th>Switch</th><th>Value</th><th>Meaning</th><th>Default</th></tr></thead>
<tbody>
<tr><td><code>-i</code></td><td>path</td><td>A document to read. More about it.</td><td>none</td></tr>
<tr><td><code>-w</code></td><td></td><td>Replaces files that exist already, which is what this long sentence says at length.</td><td>off</td></tr>
<tr><td><code>-h</code>, <code>--help</code></td><td></td><td>Prints help.</td><td></td></tr>
</tbody>
</table>
<h2>Notes &amp; more</h2>
<p>.dots start this line, with a back\slash and <code>-x</code>.</p>
<ul><li>one</li><li>'two</li></ul>
<h3>Examples</h3>
<pre id="examples">
tool -i a.xps   # one
tool -w -i b
</pre>
<p id="log-location">The log is <code>~/log</code>.</p>
</body></html>
)";

TEST(HelpDocument, UsageTextTakesTheMarkedParts)
{
    // From each table row the usage text takes the switch, its value and only the first sentence
    // of the meaning; "More about it." and the defaults are left out. Meanings start after 20
    // characters, so "-h, --help" with its indent of 2 is followed by 8 spaces. The first line for
    // -w ends at 78 characters, since the next word would bring it to 87.
    EXPECT_EQ(usageText(kSmallDocument),
              "Usage: tool -i input [switches]\n"
              "       tool --help\n"
              "\n"
              "Tool does a thing & another.\n"
              "\n"
              "Switches:\n"
              "  -i path           A document to read.\n"
              "  -w                Replaces files that exist already, which is what this long\n"
              "                    sentence says at length.\n"
              "  -h, --help        Prints help.\n"
              "\n"
              "Examples:\n"
              "  tool -i a.xps   # one\n"
              "  tool -w -i b\n"
              "\n"
              "The log is ~/log.\n");
}

TEST(HelpDocument, ManualPageFollowsTheDocument)
{
    // A data-man of skip drops a heading, another value replaces it, and a heading without one is
    // put in capitals. Unlike the usage text, the page keeps the full meaning and adds the default
    // unless that cell is empty, as for -h. A line beginning with a dot or an apostrophe gets \&
    // in front, because roff would otherwise read it as a request.
    EXPECT_EQ(manPage(kSmallDocument, "tool 1.0"),
              ".TH XPS2PDF 1 \"\" \"tool 1.0\" \"User Commands\"\n"
              ".nh\n"
              ".ad l\n"
              ".SH NAME\n"
              "xps2pdf \\- do a thing\n"
              ".SH SYNOPSIS\n"
              "\\fBtool\\fR \\-i input [switches]\n"
              ".br\n"
              "\\fBtool\\fR \\-\\-help\n"
              ".SH DESCRIPTION\n"
              ".PP\n"
              "Tool does a thing & another.\n"
              ".SH OPTIONS\n"
              ".TP\n"
              "\\fB\\-i\\fR \\fIpath\\fR\n"
              "A document to read. More about it. Default: none.\n"
              ".TP\n"
              "\\fB\\-w\\fR\n"
              "Replaces files that exist already, which is what this long sentence says at "
              "length. Default: off.\n"
              ".TP\n"
              "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
              "Prints help.\n"
              ".SH NOTES & MORE\n"
              ".PP\n"
              "\\&.dots start this line, with a back\\eslash and \\fB\\-x\\fR.\n"
              ".IP \\(bu 2\n"
              "one\n"
              ".IP \\(bu 2\n"
              "\\&'two\n"
              ".SS Examples\n"
              ".PP\n"
              ".RS 4\n"
              ".nf\n"
              "tool \\-i a.xps   # one\n"
              "tool \\-w \\-i b\n"
              ".fi\n"
              ".RE\n"
              ".PP\n"
              "The log is \\fB~/log\\fR.\n");
}

TEST(HelpDocument, PlainTextKeepsTheTextAndDropsTheMarkUp)
{
    std::string text = helpAsPlainText(kSmallDocument);
    // The small document contains no &lt;, so a '<' in the result can only be left over from a
    // tag.
    EXPECT_EQ(text.find('<'), std::string::npos) << text;
    // The word occurs only inside the style element, whose content must go along with its tags.
    EXPECT_EQ(text.find("color"), std::string::npos) << text;
    EXPECT_NE(text.find("Tool does a thing & another."), std::string::npos) << text;
    EXPECT_NE(text.find("- one\n- 'two\n"), std::string::npos) << text;
    // Preformatted text keeps its three spaces and its line break, while the summary above has its
    // runs of white space reduced to one.
    EXPECT_NE(text.find("tool -i a.xps   # one\ntool -w -i b"), std::string::npos) << text;
}

std::string helpHtml()
{
    return readFile(XPS2PDF_HELP_HTML);
}

TEST(HelpDocument, EveryRowOfTheRealTableHasAUsageLineAndAnEntryOnTheManualPage)
{
    std::string html = helpHtml();
    std::string usage = usageText(html);
    std::string page = manPage(html, "xps2pdf 0");
    std::size_t tableStart = html.find("<table id=\"switches\">");
    ASSERT_NE(tableStart, std::string::npos);
    std::size_t tableEnd = html.find("</table>", tableStart);
    std::size_t rows = 0;
    // Rows are found by their literal mark-up, so a row written with other spacing would not be
    // seen. When no further row exists, find returns npos, the largest value, which is not below
    // tableEnd and ends the loop.
    for (std::size_t at = html.find("<tr><td><code>", tableStart); at < tableEnd;
         at = html.find("<tr><td><code>", at + 1)) {
        // 14 is the length of "<tr><td><code>". The name runs to the next '<', so a row with both
        // -h and --help is looked up by -h alone.
        std::size_t start = at + 14;
        std::string name = html.substr(start, html.find('<', start) - start);
        std::size_t line = usage.find("\n  " + name);
        ASSERT_NE(line, std::string::npos) << name;
        // Skips the newline, the two spaces and the name; for -i that is line + 5. A space or
        // comma must follow, or the match would be the beginning of a longer switch.
        char after = usage[line + 3 + name.size()];
        EXPECT_TRUE(after == ' ' || after == ',') << name;
        std::string roffName;
        // The manual page writes each hyphen as \-, so the name needs the same form before it is
        // searched for.
        for (char c : name)
            roffName += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(".TP\n\\fB" + roffName + "\\fR"), std::string::npos) << name;
        ++rows;
    }
    // Keeps the test from passing on nothing: if the mark-up changed and no row matched, the loop
    // would check nothing.
    EXPECT_GE(rows, 25u);
    for (const char *section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n",
                                ".SH OPTIONS\n", ".SH EXIT STATUS\n", ".SH FILES\n"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

TEST(HelpDocument, TheRealManualPageFormatsWithoutWarnings)
{
    if (std::system("command -v groff >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "groff is not installed";
    ScratchDir scratch;
    writeFile(scratch / "xps2pdf.1", manPage(helpHtml(), "xps2pdf 0"));
    // -z suppresses the formatted page and -ww turns on all warnings, which go to a file. That
    // file must be empty as well, because a warning need not change the exit status. The quotes
    // keep a path with spaces in one piece for the shell.
    std::string command = "groff -man -Tutf8 -ww -z '" + (scratch / "xps2pdf.1") + "' 2>'" +
                          (scratch / "warnings") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(scratch / "warnings"), "");
}

// Character references, named and numeric, become their characters; what
// is none stays as written.
TEST(HelpDocument, CharacterReferencesBecomeTheirCharacters)
{
    // The last row holds the limits: 0xD800 is a surrogate, 1114112 is 0x110000 and so one past
    // the highest code point, and &#12 has no semicolon. Numbers may be decimal or hexadecimal
    // with either case of x: 8211 and 0x2013 are the same dash.
    const std::pair<const char *, const char *> cases[] = {
        {"1&ndash;100", "1\u2013100"},
        {"K&minus;1", "K\u22121"},
        {"a&mdash;b&hellip; 3&times;4", "a\u2014b\u2026 3\u00d74"},
        {"&lsquo;x&rsquo; &ldquo;y&rdquo;", "\u2018x\u2019 \u201cy\u201d"},
        {"a&nbsp;b &amp; &lt;&gt; &quot;&apos;", "a b & <> \"'"},
        {"&#8211; &#x2013; &#X2013; &#39;", "\u2013 \u2013 \u2013 '"},
        {"&#128512;", "\U0001F600"},
        {"&unknown; &#; &#x; &#12 &#0; &#xD800; &#1114112; & alone", "&unknown; &#; &#x; &#12 &#0; &#xD800; &#1114112; & alone"},
    };
    for (const auto &[html, text] : cases) {
        SCOPED_TRACE(html);
        EXPECT_EQ(flowText(parseHtml(std::string("<p>") + html + "</p>")), text);
    }
}

// Every character reference of the real document is rendered in the usage
// text and on the manual page (there as a roff character escape).
TEST(HelpDocument, EveryReferenceOfTheRealDocumentIsRendered)
{
    std::string html = helpHtml();
    std::vector<std::string> references;
    for (std::size_t at = html.find('&'); at != std::string::npos; at = html.find('&', at + 1)) {
        std::size_t end = html.find(';', at);
        // Accepts at most 12 characters including '&' and ';', so a bare ampersand with a
        // semicolon far behind it is not taken for a reference. For &ndash; the difference is 6.
        if (end != std::string::npos && end - at < 12)
            references.push_back(html.substr(at, end + 1 - at));
    }
    // With no references collected the loop below would check nothing and pass.
    ASSERT_FALSE(references.empty());
    std::string usage = usageText(html);
    std::string page = manPage(html, "xps2pdf 0");
    for (const std::string &reference : references) {
        EXPECT_EQ(usage.find(reference), std::string::npos) << reference;
        EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    }
    EXPECT_NE(usage.find("1\u2013100"), std::string::npos);
    EXPECT_NE(page.find("1\\[u2013]100"), std::string::npos);
    // The type matters: where plain char is signed, a UTF-8 byte such as 0xE2 would be negative
    // and pass the comparison with 0x80.
    for (unsigned char c : page)
        EXPECT_LT(c, 0x80) << "the manual page is ASCII, other characters escaped";
}

}  // namespace
