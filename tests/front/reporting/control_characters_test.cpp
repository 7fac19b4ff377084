// Control characters in names are escaped for the log and the terminal, by
// one rule that reads back unambiguously.
#include "reporting/control_characters.h"

#include <gtest/gtest.h>

#include <string>

using namespace xps2pdf;

namespace {

TEST(ControlCharacters, AreEscapedByOneRule)
{
    struct Case {
        const char *name;
        std::string text;
        std::string escaped;
    };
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapeControlCharacters(c.text), c.escaped);
    }
}

}  // namespace
