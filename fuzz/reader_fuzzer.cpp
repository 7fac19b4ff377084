// The colour parser, the gradient builder and the font reader under
// coverage-guided fuzzing, each in a program of its own (XPS2PDF_READER
// names which). The engine starts drawing a one-page document; as the page
// starts, the fuzzing driver takes over and runs every input through the
// reader with that page's state (hostile_input.h), thousands of inputs a
// second where a whole document takes milliseconds.
//
// The engine keeps the standard streams to itself while it runs; they are
// given back to the fuzzing driver before it starts, so its progress and
// reports are seen (run it with -close_fd_mask=3 to drop the engine's own
// messages).
#include "hostile_input/hostile_input.h"
#include "pl_main.h"
#include "xps_fixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerRunDriver(int *argc, char ***argv,
                                   int (*run)(const std::uint8_t *data, std::size_t size));

namespace {

int g_argc;
char **g_argv;
int g_standard[2] = {-1, -1};  // the standard output and error the program started with
xps_context_s *g_page;
char *g_base;
std::string g_folder;

int colour(const std::uint8_t *data, std::size_t size)
{
    xps2pdf_probe_colour(g_page, g_base, data, size);
    return 0;
}

int gradient(const std::uint8_t *data, std::size_t size)
{
    xps2pdf_probe_gradient(g_page, g_base, data, size);
    return 0;
}

int font(const std::uint8_t *data, std::size_t size)
{
    {
        std::ofstream file(g_folder + "/probe.ttf", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
        if (!file)
            return 0;
    }
    xps2pdf_probe_font(g_page, g_base, g_folder.c_str());
    return 0;
}

struct Reader {
    const char *name;
    int (*run)(const std::uint8_t *, std::size_t);
};
const Reader kReaders[] = {{"colour", colour}, {"gradient", gradient}, {"font", font}};

int (*g_run)(const std::uint8_t *, std::size_t);

void takeOver(xps_context_s *page, char *base)
{
    xps2pdf_page_probe = nullptr;
    g_page = page;
    g_base = base;
    for (int fd = 0; fd < 2; ++fd) {
        if (dup2(g_standard[fd], fd + 1) < 0)
            std::abort();
    }
    std::exit(LLVMFuzzerRunDriver(&g_argc, &g_argv, g_run));
}

void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

int main(int argc, char **argv)
{
    g_argc = argc;
    g_argv = argv;
    for (const Reader &reader : kReaders) {
        if (std::strcmp(reader.name, XPS2PDF_READER) == 0)
            g_run = reader.run;
    }
    if (g_run == nullptr) {
        std::fprintf(stderr, "no reader named %s\n", XPS2PDF_READER);
        return 2;
    }

    // The page document and the font part of each input in a folder of this
    // process's own below TMPDIR.
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/xps2pdf-reader-XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_folder = folder.data();
    std::atexit(removeFolder);
    std::string document = g_folder + "/page.xps";
    testing_support::simpleDocument("Probe").write(document);

    g_standard[0] = dup(1);
    g_standard[1] = dup(2);
    if (g_standard[0] < 0 || g_standard[1] < 0) {
        std::perror("dup");
        return 1;
    }
    xps2pdf_page_probe = takeOver;
    std::vector<std::string> args = {"xps", "-dNOPAUSE", "-sDEVICE=nullpage", "-r72x72", document};
    std::vector<char *> engineArgv;
    for (std::string &arg : args)
        engineArgv.push_back(&arg[0]);
    pl_main(static_cast<int>(engineArgv.size()), engineArgv.data());
    std::fprintf(stderr, "%s: the engine drew no page, so the reader never ran\n", argv[0]);
    return 1;
}
