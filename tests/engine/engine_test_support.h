// Calls the engine entry the way the program's jobs do.
#pragma once

#include "pl_main.h"

#include <string>
#include <vector>

namespace testing_support {
struct Bitmap;
}

namespace engine_test {

// An image part of a test: its name, its kind of pixels, how it is encoded,
// and how far its samples may move (lossy encodings move them a little).
struct ImageCase {
    const char *name;
    const char *file;
    int channels;
    std::string (*encode)(const testing_support::Bitmap &);
    int tolerance;
};

// pl_main with "xps" in the program-name slot followed by args.
inline int runEngine(std::vector<std::string> args)
{
    args.insert(args.begin(), "xps");
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    return pl_main(static_cast<int>(argv.size()), argv.data());
}

// The standard switches of a conversion into output.
inline std::vector<std::string> pdfSwitches(const std::string &output)
{
    return {"-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=" + output, "-r150x150"};
}

inline std::vector<std::string> operator+(std::vector<std::string> a,
                                          const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace engine_test
