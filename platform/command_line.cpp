#include "command_line.h"

namespace platform {

namespace {

bool needsQuotes(const std::string &argument)
{
    if (argument.empty() || argument.find(' ') != std::string::npos)
        return true;
    // Read unquoted, such a word would be a switch that is dropped whole.
    return argument[0] == '-' && argument.size() > 2;
}

}  // namespace

std::string joinArguments(const std::vector<std::string> &arguments)
{
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            line += ' ';
        const std::string &argument = arguments[i];
        if (!needsQuotes(argument)) {
            line += argument;
            continue;
        }
        // A quote of the argument's own is written twice inside the quotes,
        // so that the argument is read back whole.
        line += '"';
        for (char c : argument)
            line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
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
