// Document-information texts in PDF literal-string syntax.
#include "reporting/pdf_text.h"

#include <gtest/gtest.h>

using xps2pdf::pdfLiteralText;

namespace {

TEST(PdfLiteralText, EncodesEveryKindOfText)
{
    struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Annual report 2026", "Annual report 2026"},
        {"Report (draft", "Report \\(draft"},
        {"a) /Author (b", "a\\) /Author \\(b"},
        {"C:\\dir\\", "C:\\\\dir\\\\"},
        {"tab\there", "tab\\011here"},
        // Anything above ASCII becomes UTF-16BE with a byte-order mark.
        {"\xC3\xBC", "\\376\\377\\000\\374"},                     // ü
        {"(\xE2\x82\xAC)", "\\376\\377\\000\\( \\254\\000\\)"},  // (€): 00 28 20 AC 00 29
        // Outside the basic plane: a surrogate pair.
        {"\xF0\x9F\x98\x80", "\\376\\377\\330=\\336\\000"},       // U+1F600
        // Bytes that are not UTF-8 stand for Latin-1 letters.
        {"\xFC", "\\376\\377\\000\\374"},
        {"\xE2\x82", "\\376\\377\\000\\342\\000\\202"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pdfLiteralText(c.text), c.expected) << c.text;
}

}  // namespace
