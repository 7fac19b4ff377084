// The engine entry under coverage-guided fuzzing: every input is converted as
// an XPS package, the way the program's jobs call the engine. The custom
// mutator changes packages part by part (package_mutator.h); inputs that are
// not packages get the fuzzer's plain byte mutations.
#include "package_mutator.h"
#include "pl_main.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *data, std::size_t size, std::size_t maxSize);

namespace {

std::string g_folder;

int convert(const std::string &input)
{
    std::vector<std::string> args = {"xps", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                     "-sOutputFile=" + g_folder + "/out.pdf", "-r150x150", input};
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    return pl_main(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

// Each fuzzing process converts in a folder of its own below TMPDIR (which
// scripts/fuzz.sh points into the build tree and empties afterwards).
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/xps2pdf-fuzz-XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr)
        std::abort();
    g_folder = folder.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string input = g_folder + "/in.xps";
    FILE *file = std::fopen(input.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    convert(input);
    unlink((g_folder + "/out.pdf").c_str());
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    std::mt19937 random(seed);
    std::vector<fuzzing::Part> parts;
    if (fuzzing::readPackage(std::string(reinterpret_cast<const char *>(data), size), parts) &&
        fuzzing::mutatePackage(parts, random, LLVMFuzzerMutate)) {
        std::string bytes = fuzzing::writePackage(parts, random() % 4 == 0);
        if (bytes.size() <= maxSize) {
            std::copy(bytes.begin(), bytes.end(), data);
            return bytes.size();
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
