// The help document, help.html, is the one source of every help text: it is
// shown as it is by a desktop, printed as plain text without one (-?), and it
// gives the short usage text (-h, --help) and the manual page, both made from
// it when the program is built. Elements with these ids feed the usage text:
// "summary" (what the program does), "synopsis", "switches" (the table, one
// row a switch: switch, value, meaning, default; the meaning's first sentence
// is its usage line), "examples" and "log-location". For the manual page an
// element with data-man="skip" is left out, and an h2 with data-man="NAME"
// gives its section that name; the head's description names the page.
#pragma once

#include <string>

namespace xps2pdf {

// The reading of the HTML is html_tree.h's; the manual page is made in
// man_page.cpp.

// The whole document as plain text: tags dropped, entities decoded,
// paragraphs, headings, list items and table rows on lines of their own, the
// text of <head> left out.
std::string helpAsPlainText(const std::string &html);

// The usage text of -h and --help: the synopsis, one line for each switch,
// the examples and where the log goes, in lines of at most 79 columns.
std::string usageText(const std::string &html);

// The manual page xps2pdf(1) in roff, for the program's version text.
std::string manPage(const std::string &html, const std::string &version);

}  // namespace xps2pdf
