#include "planning/input_gathering.h"

#include "file_system.h"
#include "folder_steps.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace xps2pdf {

namespace {

// True when the file name in path ends in ".xps" or ".oxps", in any case,
// counted from its last dot.
bool hasDocumentExtension(const std::string &path)
{
    std::size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return false;

    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xps" || extension == ".oxps";
}

std::string withTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// True when the link at path, and the file it leads to where there is one,
// belong to the run's user: a link someone else planted, or one leading to
// someone else's document, is not converted from a folder.
bool ownLink(const std::string &path)
{
    uid_t user = geteuid();
    struct stat link, target;
    if (lstat(path.c_str(), &link) != 0 || link.st_uid != user)
        return false;
    return stat(path.c_str(), &target) != 0 || target.st_uid == user;
}

// Queues the documents directly inside folder by their names alone; they are
// not opened. A FIFO, socket or device is never a document, whatever its name.
void flatScan(const std::string &folder, const std::string &scanRoot, InputQueue &queue,
              std::vector<PassedOver> *passedOver)
{
    std::string prefix = withTrailingSlash(folder);
    std::vector<platform::FolderEntry> entries;
    if (!platform::listFolder(prefix, entries))
        return;
    for (const platform::FolderEntry &entry : entries) {
        if (entry.isDirectory || entry.isSpecialFile)
            continue;
        std::string path = prefix + entry.name;
        if (!hasDocumentExtension(path))
            continue;
        if (entry.isLink && !ownLink(path)) {
            if (passedOver)
                passedOver->push_back({path, kLinkOfAnotherOwner});
            continue;
        }
        queue.push_back(InputEntry{path, scanRoot});
    }
}

// Queues the documents of folder, then walks each subfolder in turn, depth
// first. A subfolder reached through a symbolic link is not entered: below
// the folder named, the walk stays in that tree. walk holds the folders of
// the current path from the scan root down, which a folder mounted onto
// itself cannot lead back into.
void recursiveScan(const std::string &folder, const std::string &scanRoot,
                   std::vector<platform::FolderIdentity> &walk, InputQueue &queue,
                   std::vector<PassedOver> *passedOver)
{
    platform::FolderIdentity identity;
    if (!platform::isFolder(folder) || !platform::folderIdentity(folder, identity))
        return;
    if (std::find(walk.begin(), walk.end(), identity) != walk.end())
        return;
    walk.push_back(identity);

    flatScan(folder, scanRoot, queue, passedOver);

    std::string prefix = withTrailingSlash(folder);
    std::vector<platform::FolderEntry> entries;
    if (platform::listFolder(prefix, entries)) {
        for (const platform::FolderEntry &entry : entries) {
            if (!entry.isDirectory)
                continue;
            if (entry.isLink) {
                if (passedOver)
                    passedOver->push_back({prefix + entry.name, kLinkedFolder});
                continue;
            }
            recursiveScan(prefix + entry.name, scanRoot, walk, queue, passedOver);
        }
    }

    walk.pop_back();
}

}  // namespace

void gather(const std::string &value, bool includeSubfolders, InputQueue &queue,
            std::vector<PassedOver> *passedOver)
{
    std::string path = platform::makeAbsolute(value);

    // Looked at before it is opened: opening a device may have effects of its own.
    if (hasDocumentExtension(path) && !platform::isSpecialFile(path) && platform::fileExists(path))
        queue.push_back(InputEntry{path, std::nullopt});

    if (!platform::isFolder(path))
        return;
    // The scan root is the folder text with the slash the scan puts after it.
    std::string scanRoot = withTrailingSlash(path);
    if (includeSubfolders) {
        std::vector<platform::FolderIdentity> walk;
        recursiveScan(path, scanRoot, walk, queue, passedOver);
    } else {
        flatScan(path, scanRoot, queue, passedOver);
    }
}

bool hasDocumentName(const std::string &path)
{
    return hasDocumentExtension(path);
}

InputProblem inputProblem(const std::string &value)
{
    std::string path = platform::makeAbsolute(value);
    if (!platform::pathExists(path))
        return InputProblem::Missing;
    if (platform::isFolder(path))
        return InputProblem::None;
    if (platform::isSpecialFile(path))
        return InputProblem::NotRegular;
    if (!hasDocumentExtension(path))
        return InputProblem::NotADocument;
    return platform::fileExists(path) ? InputProblem::None : InputProblem::Unreadable;
}

}  // namespace xps2pdf
