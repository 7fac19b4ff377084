#include "running/held_sources.h"

#include "planning/input_gathering.h"

#include "folder_steps.h"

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
    sources_.clear();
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
            sources_.clear();
            return result;
        }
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

}  // namespace xps2pdf
