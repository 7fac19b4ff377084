#include "running/output_folders.h"

#include "folder_steps.h"

#include <sys/stat.h>
#include <unistd.h>

namespace xps2pdf {

namespace {

constexpr std::size_t kMostOpenFolders = 256;

}  // namespace

std::string OutputFolders::throughFolder(const std::string &output)
{
    std::size_t slash = output.rfind('/');
    std::string prefix = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    std::string name = output.substr(prefix.size());
    // Standard output, a pipe or a printer, as the engine reads them, name
    // no file.
    if (name.empty() || name == "-" || name[0] == '|' || name[0] == '%')
        return output;
    auto found = opened_.find(prefix);
    if (found == opened_.end()) {
        // A run into many folders (a mirrored tree) keeps descriptors for
        // its workers and sources: past this many, names are given as they are.
        if (opened_.size() >= kMostOpenFolders)
            return output;
        std::string folder = prefix.empty() ? "." : prefix;
        platform::FileDescriptor descriptor = platform::openFolder(folder);
        if (!descriptor.valid())
            return output;
        // The workers close what they inherit, so they reach the folder
        // through this process's descriptor.
        std::string through = "/proc/" + std::to_string(getpid()) + "/fd/" +
                              std::to_string(descriptor.get()) + "/";
        struct stat info;
        if (stat(through.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return output;
        found = opened_.emplace(prefix, Opened{std::move(descriptor), through}).first;
    }
    return found->second.through + name;
}

std::string OutputFolders::asNamed(std::string text) const
{
    for (const auto &entry : opened_) {
        const std::string &through = entry.second.through;
        for (std::size_t at = text.find(through); at != std::string::npos;
             at = text.find(through, at + entry.first.size()))
            text.replace(at, through.size(), entry.first);
    }
    return text;
}

}  // namespace xps2pdf
