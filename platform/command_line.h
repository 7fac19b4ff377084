// The program receives an argument vector; the command-line scanner reads one
// command line. The arguments after the program name are joined with single
// spaces, and every argument holding a blank is wrapped in double quotes, as
// a user would have typed it.
#pragma once

#include <string>
#include <vector>

namespace platform {

std::string joinArguments(const std::vector<std::string> &arguments);
std::string joinArguments(int argc, char **argv);  // skips argv[0]

}  // namespace platform
