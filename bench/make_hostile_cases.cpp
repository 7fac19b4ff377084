// Writes the hostile documents of bench/run-hostile.sh into FOLDER: large
// packages, repeated work and claims of huge sizes, each small packed (a few
// megabytes at most) whatever it unpacks to. Prints one line per document,
// its fields separated by tabs:
//
//   CASE  FILE  EXPECTED  PAGES  REASON  OPTIONS
//
// EXPECTED is "converts" (with all its PAGES) or "fails" (with a reason
// that holds the extended regular expression REASON, naming the budget or
// limit that stopped it); OPTIONS are the switches it is converted with
// besides the defaults ("-" for none).
//
//   make-hostile-cases FOLDER [small]
//
// With "small", the same classes come out a few hundred times smaller, as
// starting points for the fuzzer (make-fuzz-seeds writes them so).
#include "hostile_cases.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "small")) {
        std::fprintf(stderr, "usage: make-hostile-cases FOLDER [small]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool small = argc == 3;
    try {
        std::filesystem::create_directories(folder);
        for (const HostileCase &hostile : hostileCases(small)) {
            std::string file = hostile.name + ".xps";
            hostile.package().write(folder + "/" + file);
            std::printf("%s\t%s\t%s\t%d\t%s\t%s\n", hostile.name.c_str(), file.c_str(),
                        hostile.converts ? "converts" : "fails", hostile.pages,
                        hostile.reason.empty() ? "-" : hostile.reason.c_str(),
                        hostile.options.empty() ? "-" : hostile.options.c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make-hostile-cases: %s\n", error.what());
        return 1;
    }
    return 0;
}
