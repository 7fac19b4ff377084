/*
 * Finds what a run left on disk: temporary files, known by the prefix of their names, and the log,
 * split at its CR LF line ends.
 */
#include "program_files.h"

#include "scratch_dir.h"

#include <filesystem>

namespace testing_support {

std::vector<std::string> temporaryFilesIn(const std::string &folder)
{
    std::vector<std::string> found;
    for (const std::filesystem::directory_entry &entry :
         std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(".xps2pdf-", 0) == 0)
            found.push_back(name);
    }
    return found;
}

std::vector<std::string> logLines(const std::string &path)
{
    std::vector<std::string> lines;
    if (!fileExists(path))
        return lines;
    std::string text = readFile(path);
    // Text after the last CR LF is an unfinished line and is left out: "a\r\nb" gives just "a".
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace testing_support
