// Joining the argument vector into one command line.
//
// Decided behaviour for empty arguments: an empty argument contributes an
// empty word, so it shows as nothing between its separating spaces
// ("-t", "", "-v" gives "-t  -v"); it is not turned into "". An argument of
// spaces only is passed on unquoted in the same way, so that a command line
// made of nothing else is empty once trimmed.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct JoinCase {
    std::vector<std::string> arguments;
    std::string expected;
};

TEST(CommandLine, JoinsArgumentsQuotingThoseWithBlanks)
{
    const JoinCase cases[] = {
        {{}, ""},
        {{"a.xps"}, "a.xps"},
        {{"-i", "a.xps", "-o", "out"}, "-i a.xps -o out"},
        {{"-t", "Annual report"}, "-t \"Annual report\""},
        {{"-i", "/home/ann/my letters/a.xps", "-w"}, "-i \"/home/ann/my letters/a.xps\" -w"},
        {{"-t", " padded "}, "-t \" padded \""},
        // Only the space is a blank: a tab does not call for quotes.
        {{"-t", "tab\there"}, "-t tab\there"},
        // Empty and all-blank arguments carry no word.
        {{"-t", "", "-v"}, "-t  -v"},
        {{""}, ""},
        {{"   "}, "   "},
        {{"-t", "  ", "-v"}, "-t    -v"},
    };
    for (const JoinCase &row : cases) {
        std::string shown;
        for (const std::string &argument : row.arguments)
            shown += "[" + argument + "]";
        EXPECT_EQ(platform::joinArguments(row.arguments), row.expected) << "arguments " << shown;
    }
}

TEST(CommandLine, ArgumentVectorSkipsProgramName)
{
    std::string program = "/usr/bin/xps2pdf";
    std::string input = "-i";
    std::string path = "my file.xps";
    char *argv[] = {program.data(), input.data(), path.data(), nullptr};
    EXPECT_EQ(platform::joinArguments(3, argv), "-i \"my file.xps\"");
    EXPECT_EQ(platform::joinArguments(1, argv), "");
}

}  // namespace
