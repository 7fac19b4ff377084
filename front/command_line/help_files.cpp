// Makes the texts that come from the help document when the program is built:
//   help-files HELP_HTML USAGE_HEADER MAN_PAGE VERSION
// writes the usage text as a C++ header, and the manual page.
#include "command_line/help_document.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

bool writeFile(const std::string &path, const std::string &text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: help-files HELP_HTML USAGE_HEADER MAN_PAGE VERSION\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    std::ostringstream html;
    if (!input || !(html << input.rdbuf())) {
        std::fprintf(stderr, "help-files: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string usage = xps2pdf::usageText(html.str());
    const char delimiter[] = ")usage\"";
    if (usage.find(delimiter) != std::string::npos) {
        std::fprintf(stderr, "help-files: the usage text holds %s\n", delimiter);
        return 1;
    }
    std::string header = "// Made from help.html when the program was built.\n"
                         "#pragma once\n\n"
                         "namespace xps2pdf {\n\n"
                         "inline constexpr const char kUsageText[] = R\"usage(" +
                         usage + ")usage\";\n\n}  // namespace xps2pdf\n";
    if (!writeFile(argv[2], header) || !writeFile(argv[3], xps2pdf::manPage(html.str(), argv[4]))) {
        std::fprintf(stderr, "help-files: cannot write the output files\n");
        return 1;
    }
    return 0;
}
