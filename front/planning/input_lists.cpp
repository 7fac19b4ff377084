/*
 * Reads a list of document paths whole into memory, from a file or standard input, and then cuts
 * it into paths. Because splitInputList sees the complete text, a path may be spread over two
 * reads without harm.
 */
#include "planning/input_lists.h"

#include "file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace xps2pdf {

std::vector<std::string> splitInputList(const std::string &text, bool nulSeparated)
{
    std::vector<std::string> paths;
    char separator = nulSeparated ? '\0' : '\n';
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        // The last path needs no separator after it. Start then moves one past the end of the
        // text, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string path = text.substr(start, end - start);
        // A list written on Windows ends its lines with CR LF.
        if (!nulSeparated && !path.empty() && path.back() == '\r')
            path.pop_back();
        if (!path.empty())
            paths.push_back(path);
        start = end + 1;
    }
    return paths;
}

std::optional<std::vector<std::string>> readInputList(const std::string &file, bool nulSeparated,
                                                      std::string &problem)
{
    platform::FileDescriptor opened;
    // Standard input is used by its bare number and not handed to opened, which owns only a file
    // opened here.
    int fd = STDIN_FILENO;
    if (file != "-") {
        opened = platform::FileDescriptor(open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!opened.valid()) {
            problem = "cannot read " + file + ": " + std::strerror(errno);
            return std::nullopt;
        }
        fd = opened.get();
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            // A signal broke off the read before it delivered a byte, so it is simply tried again.
            if (errno == EINTR)
                continue;
            problem = "cannot read " + file + ": " + std::strerror(errno);
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return splitInputList(text, nulSeparated);
}

}  // namespace xps2pdf
