/*
 * Runs platform::shellWords over a table of command lines and compares each result with the
 * expected words, or with no value where a quote is left open.
 */
#include "shell_open.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// An opener command is split into words as a shell splits them, nothing
// expanded.
TEST(ShellWords, SplitAsAShellWouldWithoutExpanding)
{
    // Within double quotes a backslash goes away before a quote, a backslash or a dollar sign but
    // stays before n. Empty quotes make an empty word, while empty text makes no words, which is
    // still a success.
    const std::pair<std::string, std::optional<Words>> cases[] = {
        {"okular", Words{"okular"}},
        {"  evince   --fullscreen\t-w ", Words{"evince", "--fullscreen", "-w"}},
        {"'/opt/My Viewer/view' -x", Words{"/opt/My Viewer/view", "-x"}},
        {"\"/opt/My Viewer/view\" \"a \\\"b\\\" \\\\ \\$HOME \\n\"",
         Words{"/opt/My Viewer/view", "a \"b\" \\ $HOME \\n"}},
        {"a\\ b c\\'d", Words{"a b", "c'd"}},
        {"pre'fix 'mid\"dle\"end", Words{"prefix middleend"}},
        {"'' x \"\"", Words{"", "x", ""}},
        {"$HOME *.pdf ~", Words{"$HOME", "*.pdf", "~"}},
        {"", Words{}},
        {"open 'unclosed", std::nullopt},
        {"open \"unclosed \\\"", std::nullopt},
    };
    for (const auto &[text, words] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(platform::shellWords(text), words);
    }
}

}  // namespace
