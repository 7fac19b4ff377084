// Markup read without the XML library: for the markup it takes, it hands on
// the same elements, names and attributes, in the same order, as the library
// reading with namespaces; any other markup it leaves to the library without
// handing anything on.
#include "hostile_input/hostile_input.h"
#include "number_sequence.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a reader handed on: one line for each start, end and text that is
// not blank.
using Events = std::vector<std::string>;

void onStart(void *user, const char *name, const char **atts)
{
    std::string line = "<" + std::string(name);
    for (int i = 0; atts[i] != nullptr; i += 2)
        line += "|" + std::string(atts[i]) + "=" + atts[i + 1];
    static_cast<Events *>(user)->push_back(line);
}

void onEnd(void *user, const char *name)
{
    static_cast<Events *>(user)->push_back("/" + std::string(name));
}

void onText(void *user, const char *text, int length)
{
    std::string part(text, static_cast<std::size_t>(length));
    if (part.find_first_not_of(" \t\r\n") != std::string::npos)
        static_cast<Events *>(user)->push_back("#" + part);
}

// The library's reading, as the interpreter sets it up; false when it
// refuses the markup.
bool libraryReads(const std::string &markup, Events &events)
{
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    XML_SetUserData(parser, &events);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    bool read = XML_Parse(parser, markup.data(), static_cast<int>(markup.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return read;
}

// The quick reader's elements, named as the library names them.
void onQuickStart(void *user, const xps2pdf_markup_name *element, const xps2pdf_markup_attribute *atts,
                  std::size_t count)
{
    ASSERT_NE(xps2pdf_open_as_library(user, element, atts, count, onStart), 0);
}

void onQuickEnd(void *user, const xps2pdf_markup_name *element)
{
    std::string name(element->name, element->name_length);
    if (element->space_length > 0)
        name = std::string(element->space, element->space_length) + " " + name;
    onEnd(user, name.c_str());
}

bool quicklyReads(const std::string &markup, Events &events)
{
    return xps2pdf_read_markup_quickly(reinterpret_cast<const unsigned char *>(markup.data()),
                                       markup.size(), &events, onQuickStart, onQuickEnd) != 0;
}

const char kPage[] =
    "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\" "
    "xml:lang=\"en-US\">\n"
    "<!-- Document Converter Generated! -->\n"
    "<Canvas RenderTransform=\"1,0,0,1,0,0\">\r\n"
    "\t<Glyphs Fill=\"#ff000000\" FontUri=\"/Resources/F.odttf\" FontRenderingEmSize=\"327.68\" "
    "OriginX=\"1456.36\" OriginY='2184.53' Indices=\"(2:1)458,82.08;405;3,54;3,55\" "
    "UnicodeString=\"G\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 > 'x'\"/>\n"
    "<Path Data=\"M 0,0 L 10,10 Z\" Fill='say \"hi\"' ></Path >\n"
    "</Canvas>\n"
    "</FixedPage>\n"
    "<!-- after - the end -->\n";

TEST(QuickMarkup, TakesPlainMarkupAsTheLibraryReadsIt)
{
    const std::vector<std::string> cases = {
        kPage,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>",
        "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<a b=\"1\"/>",
        "<?xml version=\"1.0\"?><a></a>",
        "<?xml version = \"1.0\" standalone=\"no\"?><a/>",
        // Default namespaces declared, redeclared and undeclared below.
        "<a xmlns=\"urn:one\"><b xmlns=\"urn:two\"><c/></b><d xmlns=\"\"><e/></d><f/></a>",
        "<a><b xmlns=\"urn:x\" xml:space=\"preserve\"/></a>",
        "<!----><a><!-- a-b --></a><!--x-->",
        "<a b=\"x>y\"/>",
        "<a\tb=\"1\"\nc='2'\r\n/>",
        "<_a.b-c d.e-f_=\"\x7f\"/>",
        // Names alike in their first and last letters and length.
        "<a OriginX=\"1\" OriginY=\"2\" Ox=\"3\" OX=\"4\" ab=\"5\" ba=\"6\"/>",
        // Long values, with what the value scan stops at well inside them.
        "<a b=\"0123456789abcdef0123456789abcdef\" c='0123456789abcdef\"0123456789' "
        "d=\"0123456789abcdef'\xc3\xa9" "0123456789abcdef\xf0\x9f\x98\x80\" e=\"0123456789abcde>\"/>",
        // Long names, read sixteen bytes at a time, of every kind of byte a
        // name may have, ending at each kind of byte after a name.
        "<FixedPage.NavigateUri_0123456789 A-Z.a_z-0.9ZYXWVUTSRQPONMLKJIHGFEDCBA=\"1\" "
        "abcdefghijklmnopqrstuvwxyz0123456789-._=\"2\" xml:abcdefghijklmnopq='3'>"
        "<Glyphs.RenderTransform_abcdefghij/><Glyphs.RenderTransform_abcdefghij\t/>"
        "<abcdefghijklmnop\n></abcdefghijklmnop><abcdefghijklmnopq></abcdefghijklmnopq \t>"
        "</FixedPage.NavigateUri_0123456789>",
        // Several end tags in a row, and elements after them.
        "<a><b><c><d/></c></b><e/></a>",
    };
    for (const std::string &markup : cases) {
        Events quick, library;
        EXPECT_TRUE(libraryReads(markup, library)) << markup;
        ASSERT_TRUE(quicklyReads(markup, quick)) << markup;
        EXPECT_EQ(quick, library) << markup;
    }
}

TEST(QuickMarkup, LeavesAllElseToTheLibraryHandingNothingOn)
{
    const std::vector<std::string> cases = {
        "",
        "<a b=\"&amp;\"/>",                   // references
        "<a b=\"&#65;\"/>",
        "<a>&amp;</a>",
        "<a b=\"1\t2\"/>",                    // blanks the library turns into spaces
        "<a b=\"1\n2\"/>",
        "<a x:b=\"1\" xmlns:x=\"urn:x\"/>",  // prefixes
        "<x:a xmlns:x=\"urn:x\"/>",
        "<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>",
        "<a><?pi x?></a>",                    // instructions, sections, document types
        "<a><![CDATA[x]]></a>",
        "<!DOCTYPE a><a/>",
        "<a>text</a>",                        // text
        "\xef\xbb\xbf<a/>",                   // a byte-order mark
        " <?xml version=\"1.0\"?><a/>",
        "<?xml version=\"1.1\"?><a/>",
        "<?xml version=\"1.0\" encoding=\"latin1\"?><a/>",
        "<?xml version=\"1.0\"encoding=\"utf-8\"?><a/>",
        // Markup the library refuses.
        "<a></b>",
        "<a b=\"1\" b=\"2\"/>",
        "<a b=\"1\"c=\"2\"/>",
        "<a b=1/>",
        "<a b=\"<\"/>",
        "<a><!-- x -- y --></a>",
        "<a><!-- x ---></a>",
        "<a b=\"\x01\"/>",
        "<a b=\"\xc3\"/>",
        "<a b=\"\xef\xbf\xbf\"/>",
        "<a b=\"\xed\xa0\x80\"/>",
        "<a OriginX=\"1\" OriginY=\"2\" OriginX=\"3\"/>",
        // Bytes that end no name, well inside long names.
        "<abcdefghijklmnopqrstuvwxyz@=\"1\"/>",
        "<a abcdefghijklmnopqrstu`vwxyz=\"1\"/>",
        "<a abcdefghijklmnopqrstu[vwxyz=\"1\"/>",
        "<a abcdefghijklmnopqrstu{vwxyz=\"1\"/>",
        "<a abcdefghijklmnopqrstu/vwxyz=\"1\"/>",
        "<a abcdefghijklmnopqrstu:vwxyz=\"1\"/>",
        "<a abcdefghijklmnopqrstu\xc3\xa9vwxyz=\"1\"/>",
        "<abcdefghijklmnopqrstuvwxyz\x7f/>",
        "<abcdefghijklmnop></abcdefghijklmnopq>",
        // What the value scan stops at past its first sixteen bytes.
        "<a b=\"0123456789abcdef0123<\"/>",
        "<a b=\"0123456789abcdef0123&amp;\"/>",
        "<a b=\"0123456789abcdef0123\x1f\"/>",
        "<a b=\"0123456789abcdef0123\x0a\"/>",
        "<a b=\"0123456789abcdef0123\x80\"/>",
        "<a b=\"0123456789abcdef0123456789abcdef\"c=\"\"/>",
        "<a b=\"0123456789abcdef0123456789abcdef/>",
        "<a/><b/>",
        "<a>",
        "<a/ >",
        "</a>",
        "<1a/>",
        "<a/>x",
    };
    for (const std::string &markup : cases) {
        Events quick;
        EXPECT_FALSE(quicklyReads(markup, quick)) << markup;
        EXPECT_TRUE(quick.empty()) << markup;
    }
}

// As deep as the interpreter takes markup, and one level deeper, which the
// library is left to report.
TEST(QuickMarkup, TakesNoMoreNestingThanTheInterpreter)
{
    for (int depth : {XPS2PDF_MAX_NESTING, XPS2PDF_MAX_NESTING + 1}) {
        std::string markup;
        for (int i = 0; i < depth; ++i)
            markup += "<a>";
        for (int i = 0; i < depth; ++i)
            markup += "</a>";
        Events quick;
        EXPECT_EQ(quicklyReads(markup, quick), depth <= XPS2PDF_MAX_NESTING) << depth;
    }
}

// Pages with bytes that matter to markup put in anywhere: whatever the
// reader takes, the library reads the same way.
TEST(QuickMarkup, WhatItTakesOfDamagedPagesTheLibraryReadsTheSame)
{
    const char alphabet[][8] = {"<",    ">",     "/",    "=",        "\"",       "'",
                                " ",    "\t",    "\n",   "\r",       "&",        ";",
                                ":",    "!",     "?",    "-",        "x",        "xmlns",
                                "xml:", "xmlns=", " a=\"\"", "\xc3\xa9", "\xc2\x80", "\xef\xbf\xbf",
                                "\x01", "&amp;", "<?",   "]]>",      "<!--",     "-->",
                                "</a>", "<a>"};
    testing_support::NumberSequence sequence;
    const std::string page = kPage;
    int taken = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string markup = page;
        int changes = 1 + int(sequence.next() % 3);
        for (int k = 0; k < changes; ++k) {
            std::size_t at = sequence.next() % (markup.size() + 1);
            const char *bytes = alphabet[sequence.next() % (sizeof alphabet / sizeof alphabet[0])];
            if (sequence.next() % 2 == 0 && at < markup.size())
                markup.erase(at, 1);
            markup.insert(at, bytes);
        }
        Events quick, library;
        bool read = quicklyReads(markup, quick);
        if (!read) {
            ASSERT_TRUE(quick.empty()) << markup;
            continue;
        }
        ++taken;
        ASSERT_TRUE(libraryReads(markup, library)) << markup;
        ASSERT_EQ(quick, library) << markup;
    }
    EXPECT_GT(taken, 1000);  // the comparison saw many changed pages
}

}  // namespace
