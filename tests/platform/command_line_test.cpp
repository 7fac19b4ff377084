// Joining the argument vector into one command line: every argument must
// read back as the word it was, an empty one included.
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
        // Empty and all-blank arguments keep their place as values.
        {{"-t", "", "-v"}, "-t \"\" -v"},
        {{"-t", "", "stray"}, "-t \"\" stray"},
        {{""}, "\"\""},
        {{"   "}, "\"   \""},
        {{"-t", "  ", "-v"}, "-t \"  \" -v"},
        // A word starting with '-' that is longer than a switch is quoted,
        // so that it is read as the value before it; switches stay as they are.
        {{"-u", "-secret-", "-v"}, "-u \"-secret-\" -v"},
        {{"-z", "-90"}, "-z \"-90\""},
        {{"-o", "-i", "a.xps", "-", "--"}, "-o -i a.xps - --"},
        {{"-t", "-my title"}, "-t \"-my title\""},
        {{"-t", "a-b"}, "-t a-b"},
        // A quote of the argument's own is doubled inside the quotes; one
        // without a blank needs none.
        {{"-t", "say \"hi\" now"}, "-t \"say \"\"hi\"\" now\""},
        {{"-t", "\"quoted\""}, "-t \"quoted\""},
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
