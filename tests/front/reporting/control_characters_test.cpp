// Control characters in names are escaped for the log and the terminal, by
// one rule that reads back unambiguously.
#include "reporting/control_characters.h"

#include "reporting/pdf_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace xps2pdf;

namespace {

// Checks that control characters, C1 controls and text-direction characters in a name turn into
// visible escapes, and that the escapes can be undone without doubt. The first test compares
// escapeControlCharacters with a table of exact results. The last one sends names through
// escapeToUtf8 and escapeControlCharacters and back through unescaped, a small decoder kept here
// so that the round trip needs none from the program. wellFormedUtf8 walks the text from
// escapeToUtf8 and demands whole UTF-8 sequences up to its end.
TEST(ControlCharacters, AreEscapedByOneRule)
{
    struct Case {
        const char *name;
        std::string text;
        std::string escaped;
    };
    // A backslash is doubled where it would otherwise read as the start of an escape. Of two
    // backslashes before b, the first is doubled because a backslash follows and the second is
    // not, which gives three. Literals are split, as in "\x9F" "e.xps", because a hex escape in
    // C++ swallows all hex digits after it and would take the e too.
    const Case cases[] = {
        {"plain text stays", "/home/ann/offer.xps", "/home/ann/offer.xps"},
        {"UTF-8 stays", "/tmp/Gr\xC3\xBC\xC3\x9F" "e.xps", "/tmp/Gr\xC3\xBC\xC3\x9F" "e.xps"},
        {"line breaks", "new\nline\r.xps", "new\\nline\\r.xps"},
        {"a forged log record", "a.xps\r\nStatus=Succeed", "a.xps\\r\\nStatus=Succeed"},
        {"a terminal escape", "\x1B]0;title\x07\x1B[2J.xps", "\\x1B]0;title\\x07\\x1B[2J.xps"},
        {"tab, other C0 and DEL", std::string("a\tb\x01", 4) + "\x7F", "a\\tb\\x01\\x7F"},
        {"a backslash before a letter of an escape", "dir\\name\\x.xps", "dir\\\\name\\\\x.xps"},
        {"a backslash elsewhere stays single", "C:\\Users\\Ann", "C:\\Users\\Ann"},
        {"two backslashes", "a\\\\b", "a\\\\\\b"},
        {"a backslash before a control character", "a\\\n", "a\\\\\\n"},
        {"a backslash at the end", "a\\", "a\\"},
        {"a NUL byte", std::string("a\0b", 3), "a\\x00b"},
        {"a C1 control as a byte", "a\x9B" "2J.xps", "a\\x9B2J.xps"},
        {"a C1 control as a character", "a\xC2\x9B" "2J.xps", "a\\xC2\\x9B2J.xps"},
        {"a right-to-left override", "invoice\xE2\x80\xAE" "fdp.xps", "invoice\\xE2\\x80\\xAE" "fdp.xps"},
        {"an isolate", "a\xE2\x81\xA6" "b", "a\\xE2\\x81\\xA6" "b"},
        {"other punctuation of that block stays", "a\xE2\x80\x94" "b", "a\xE2\x80\x94" "b"},
        {"a Latin-1 name stays", "r\xE9sum\xE9.xps", "r\xE9sum\xE9.xps"},
        {"a backslash before a C1 control", "a\\\x9B", "a\\\\\\x9B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapeControlCharacters(c.text), c.escaped);
    }
}

// The text the escapes stand for: the reading that the rule makes
// unambiguous.
std::string unescaped(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and stands for itself.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[i + 1];
        // Both digits must lie inside the text, hence i + 3. The casts matter because isxdigit is
        // undefined for the negative values a plain char can hold.
        if (next == 'x' && i + 3 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (next == '\\' || next == 'n' || next == 'r' || next == 't') {
            out += next == '\\' ? '\\' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\t';
            ++i;
        } else {
            // Just the backslash is written here; the character after it is read in the next
            // round, so C:\Users comes back unchanged.
            out += '\\';
        }
    }
    return out;
}

bool wellFormedUtf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = utf8SequenceAt(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// For the report: every byte that is not UTF-8 escaped too, so that the
// result is UTF-8 and reads back to the very bytes, whatever they were.
TEST(ControlCharacters, EscapedToUtf8ANameReadsBackByteForByte)
{
    EXPECT_EQ(escapeToUtf8("r\xE9sum\xE9.xps"), "r\\xE9sum\\xE9.xps");
    EXPECT_EQ(escapeToUtf8("r\\xE9sum\\xE9.xps"), "r\\\\xE9sum\\\\xE9.xps");
    EXPECT_EQ(escapeToUtf8("Gr\xC3\xBC\xC3\x9F" "e"), "Gr\xC3\xBC\xC3\x9F" "e");

    std::vector<std::string> names = {"r\xE9sum\xE9.xps", "r\\xE9sum\\xE9.xps", "a\\\xE9", "\\\\x41\\",
                                      "a\xC2\x9B\xE2\x80\xAE\n\\n", std::string("\0\xFF\xC3", 3)};
    // And names of every byte value in turn, around backslashes.
    for (int c = 0; c < 256; ++c)
        names.push_back(std::string("\\") + static_cast<char>(c) + "\\x" + static_cast<char>(c));
    // With c = 'n' the generated name is a backslash, n, a backslash, x, n: it must come back as
    // these five characters, not with a line break in it.
    for (const std::string &name : names) {
        std::string escaped = escapeToUtf8(name);
        EXPECT_TRUE(wellFormedUtf8(escaped)) << escaped;
        EXPECT_EQ(unescaped(escaped), name) << escaped;
        EXPECT_EQ(unescaped(escapeControlCharacters(name)), name) << escaped;
    }
}

}  // namespace
