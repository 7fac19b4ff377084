#include "running/held_sources.h"

#include "planning/input_gathering.h"

#include "folder_steps.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xps2pdf {

namespace {

// Opens the folder that holds entry's document and tells the document's
// name in it: below the scan root without following a link on the way; a
// document named directly is in the folder its path names.
platform::FileDescriptor openFolderOf(const InputEntry &entry, std::string &name)
{
    const std::optional<std::string> &root = entry.scanRoot;
    if (root && entry.path.compare(0, root->size(), *root) == 0) {
        std::string relative = entry.path.substr(root->size());
        std::size_t slash = relative.rfind('/');
        name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        return platform::openFolderBelow(
            *root, slash == std::string::npos ? std::string() : relative.substr(0, slash));
    }
    std::string folder;
    platform::splitFolderAndName(entry.path, folder, name);
    return platform::openFolder(folder);
}

}  // namespace

HoldResult HeldSource::hold(const InputEntry &entry, bool watching, std::string &why,
                            const OpenedFolders *folders)
{
    int planned = folders ? folders->folderOf(entry.path, entry.scanRoot) : -1;
    if (planned >= 0) {
        std::string folder;
        platform::splitFolderAndName(entry.path, folder, name_);
        folder_ = platform::FileDescriptor(fcntl(planned, F_DUPFD_CLOEXEC, 0));
    } else {
        folder_ = openFolderOf(entry, name_);
    }
    if (!folder_.valid()) {
        int error = errno;
        // A folder on the way that is a link now was swapped for one.
        if (error == ELOOP || error == ENOTDIR) {
            why = "a folder on its way is a link now, not converted";
            return HoldResult::Refused;
        }
        why = std::strerror(error);
        return HoldResult::NotOpened;
    }
    bool scanned = entry.scanRoot.has_value();
    platform::FileFacts named;
    if (!platform::factsOfName(folder_.get(), name_, named)) {
        int error = errno;
        // Found in a folder and gone by its turn: another process took it.
        if (error == ENOENT && (watching || scanned)) {
            why = "gone before its turn, not converted";
            return HoldResult::Gone;
        }
        why = std::strerror(error);
        return HoldResult::NotOpened;
    }
    bool link = S_ISLNK(named.mode);
    uid_t user = geteuid();
    if (link && (watching || (scanned && named.owner != user))) {
        why = watching ? "a link, which a watch does not follow" : kLinkOfAnotherOwner;
        return HoldResult::Refused;
    }
    platform::FileFacts opened;
    platform::FileDescriptor file = platform::openRegularFileIn(folder_.get(), name_, link, opened);
    if (!file.valid()) {
        // ELOOP: the name became a link after it was looked at.
        int error = errno;
        why = error == ELOOP ? kLinkOfAnotherOwner : std::strerror(error);
        return error == ELOOP ? HoldResult::Refused : HoldResult::NotOpened;
    }
    if (link && scanned && opened.owner != user) {
        why = kLinkOfAnotherOwner;
        return HoldResult::Refused;
    }
    if (!link && !(opened.identity == named.identity)) {
        why = "replaced while it was opened, not converted";
        return HoldResult::Refused;
    }
    if (!platform::tryLock(file.get())) {
        why = "being converted by another process, left to it";
        return HoldResult::Locked;
    }
    file_ = std::move(file);
    nameIdentity_ = named.identity;
    fileIdentity_ = opened.identity;
    fileMode_ = opened.mode;
    return HoldResult::Held;
}

std::string HeldSource::remove() const
{
    if (!held())
        return "not opened for its conversion";
    // A link to a read-only document stays as the document would.
    if ((fileMode_ & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return "read-only";
    return platform::removeIfStill(folder_.get(), name_, nameIdentity_);
}

HoldResult HeldJob::hold(const std::vector<const InputEntry *> &entries, bool watching,
                         std::string &why, std::string &concerning, const OpenedFolders *folders)
{
    release();
    for (const InputEntry *entry : entries) {
        HeldSource source;
        HoldResult result = source.hold(*entry, watching, why, folders);
        // A file named twice in one job is locked by the first open of it:
        // a second open is the same document, not another process's.
        if (result == HoldResult::Locked) {
            for (const auto &other : sources_) {
                platform::FileIdentity identity;
                if (platform::regularFileIdentity(entry->path, identity) &&
                    identity == other.second.file()) {
                    files_.emplace_back(entry->path, other.second.descriptor());
                    result = HoldResult::Held;
                    break;
                }
            }
            if (result == HoldResult::Held)
                continue;
        }
        // One that cannot be opened at all is left to the engine, which
        // fails it as it fails any unreadable document; so is one of a
        // merge that is gone, which fails the merge.
        if (result == HoldResult::NotOpened ||
            (result == HoldResult::Gone && !watching && entries.size() > 1))
            continue;
        if (result != HoldResult::Held) {
            concerning = entry->path;
            release();
            return result;
        }
        files_.emplace_back(entry->path, source.descriptor());
        sources_.emplace_back(entry->path, std::move(source));
    }
    return HoldResult::Held;
}

std::string HeldJob::remove(const std::string &path) const
{
    for (const auto &source : sources_) {
        if (source.first == path)
            return source.second.remove();
    }
    return "not opened for its conversion";
}

std::vector<std::string> HeldJob::engineInputs(const std::vector<const InputEntry *> &entries,
                                               const std::vector<std::string> &named)
{
    given_.clear();
    std::vector<std::string> inputs;
    for (std::size_t k = 0; k < entries.size() && k < named.size(); ++k) {
        auto file = std::find_if(files_.begin(), files_.end(), [&](const auto &held) {
            return held.first == entries[k]->path;
        });
        if (file == files_.end()) {
            inputs.push_back(named[k]);
            continue;
        }
        // The workers close what they inherit, so they reach the file
        // through this process's descriptor.
        std::string through = "/proc/" + std::to_string(getpid()) + "/fd/" +
                              std::to_string(file->second);
        inputs.push_back("-wInputName=" + through + "=" + named[k]);
        inputs.push_back(through);
        given_.emplace_back(through, named[k]);
    }
    return inputs;
}

std::string HeldJob::asNamed(std::string text) const
{
    for (const auto &given : given_) {
        const std::string &through = given.first;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(through, from)) != std::string::npos;) {
            // /proc/PID/fd/1 is not the start of /proc/PID/fd/12, nor of a
            // folder's /proc/PID/fd/1/.
            std::size_t end = at + through.size();
            if (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                      text[end] == '/')) {
                from = at + 1;
                continue;
            }
            text.replace(at, through.size(), given.second);
            from = at + given.second.size();
        }
    }
    return text;
}

}  // namespace xps2pdf
