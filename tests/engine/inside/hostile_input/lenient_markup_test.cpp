// Markup given to the XML parser: bytes that are not UTF-8 are replaced
// wherever they stand (the check passes over ASCII a word at a time, so the
// places before, in and after a whole word all count), and UTF-8 that is
// valid is given as it is.
#include "entry/entry.h"
#include "hostile_input/hostile_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const std::string kMarkup = "<Page Width=\"100\" Height=\"2\"/>";

std::string given(const std::string &markup, bool *repaired)
{
    std::size_t size = markup.size();
    unsigned char *copy = nullptr;
    const unsigned char *data =
        xps2pdf_lenient_markup(reinterpret_cast<const unsigned char *>(markup.data()), &size, &copy);
    std::string result(reinterpret_cast<const char *>(data), size);
    *repaired = copy != nullptr;
    std::free(copy);
    return result;
}

TEST(LenientMarkup, ABadByteIsReplacedWhereverItStands)
{
    for (std::size_t at = 0; at <= kMarkup.size(); ++at) {
        docfault_reset();
        std::string markup = kMarkup;
        markup.insert(at, "\xff");
        std::string expected = kMarkup;
        expected.insert(at, "\xef\xbf\xbd");
        bool repaired = false;
        EXPECT_EQ(given(markup, &repaired), expected) << "bad byte at " << at;
        EXPECT_TRUE(repaired) << "bad byte at " << at;
        EXPECT_NE(std::string(docfault_reason()).find("not UTF-8"), std::string::npos) << at;
    }
    docfault_reset();
}

TEST(LenientMarkup, ValidUtf8IsGivenAsItIsWhereverItStands)
{
    for (const std::string sequence : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x93\x84"}) {
        for (std::size_t at = 0; at <= kMarkup.size(); ++at) {
            docfault_reset();
            std::string markup = kMarkup;
            markup.insert(at, sequence);
            bool repaired = true;
            EXPECT_EQ(given(markup, &repaired), markup) << "sequence at " << at;
            EXPECT_FALSE(repaired) << "sequence at " << at;
            EXPECT_EQ(docfault_count(), 0) << "sequence at " << at;
        }
    }
}

}  // namespace
