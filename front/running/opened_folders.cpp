#include "running/opened_folders.h"

#include "folder_steps.h"

#include <sys/stat.h>
#include <unistd.h>

namespace xps2pdf {

namespace {

// A run into or from many folders (a mirrored tree) keeps descriptors for
// its workers and sources: past this many, names are given as they are.
constexpr std::size_t kMostOpenFolders = 256;

// The text of path up to and with its last '/', or empty.
std::string prefixOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool below(const std::string &path, const std::optional<std::string> &root)
{
    return root && path.compare(0, root->size(), *root) == 0;
}

}  // namespace

std::string OpenedFolders::keyOf(const std::string &prefix, const std::optional<std::string> &root)
{
    return (root ? *root : std::string()) + '\n' + prefix;
}

std::string OpenedFolders::throughFolder(const std::string &path,
                                         const std::optional<std::string> &root)
{
    std::string prefix = prefixOf(path);
    std::string name = path.substr(prefix.size());
    // Standard output, a pipe or a printer, as the engine reads them, name
    // no file.
    if (name.empty() || name == "-" || name[0] == '|' || name[0] == '%')
        return path;
    std::optional<std::string> from = below(path, root) ? root : std::nullopt;
    std::string key = keyOf(prefix, from);
    auto found = opened_.find(key);
    if (found == opened_.end()) {
        if (opened_.size() >= kMostOpenFolders)
            return path;
        platform::FileDescriptor descriptor =
            from ? platform::openFolderBelow(*from, prefix.substr(from->size()))
                 : platform::openFolder(prefix.empty() ? "." : prefix);
        if (!descriptor.valid())
            return path;
        // The workers close what they inherit, so they reach the folder
        // through this process's descriptor.
        std::string through = "/proc/" + std::to_string(getpid()) + "/fd/" +
                              std::to_string(descriptor.get()) + "/";
        struct stat info;
        if (stat(through.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return path;
        found = opened_.emplace(key, Opened{std::move(descriptor), prefix, through}).first;
    }
    return found->second.through + name;
}

int OpenedFolders::folderOf(const std::string &path, const std::optional<std::string> &root) const
{
    auto found = opened_.find(keyOf(prefixOf(path), below(path, root) ? root : std::nullopt));
    return found == opened_.end() ? -1 : found->second.folder.get();
}

std::string OpenedFolders::asNamed(std::string text) const
{
    for (const auto &entry : opened_) {
        const std::string &through = entry.second.through;
        const std::string &prefix = entry.second.prefix;
        for (std::size_t at = text.find(through); at != std::string::npos;
             at = text.find(through, at + prefix.size()))
            text.replace(at, through.size(), prefix);
    }
    return text;
}

}  // namespace xps2pdf
