#include "command_line.h"

namespace platform {

std::string joinArguments(const std::vector<std::string> &arguments)
{
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            line += ' ';
        const std::string &argument = arguments[i];
        // An argument of blanks only carries no word and stays unquoted, like
        // an empty one: the line then reads as if it were not there, and a
        // line of nothing else counts as empty.
        bool hasBlank = argument.find(' ') != std::string::npos;
        bool blanksOnly = argument.find_first_not_of(' ') == std::string::npos;
        if (hasBlank && !blanksOnly)
            line += '"' + argument + '"';
        else
            line += argument;
    }
    return line;
}

std::string joinArguments(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return joinArguments(arguments);
}

}  // namespace platform
