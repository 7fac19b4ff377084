// The program receives an argument vector; the command-line scanner reads one
// command line. The arguments after the program name are joined with single
// spaces. An argument is wrapped in double quotes when it would not otherwise
// read back as the one word it is: when it holds a blank, when it is empty or
// all blanks (so that it keeps its place as an empty value), and when it
// starts with '-' but is longer than a switch ('-' and one character), as a
// password such as "-secret-" is: quoted, it is taken as the value of the
// switch before it. A '-' with one character after it stays a switch. Inside
// the quotes, a double quote of the argument's own is written twice, which
// the scanner reads back as one.
#pragma once

#include <string>
#include <vector>

namespace platform {

std::string joinArguments(const std::vector<std::string> &arguments);
std::string joinArguments(int argc, char **argv);  // skips argv[0]

}  // namespace platform
