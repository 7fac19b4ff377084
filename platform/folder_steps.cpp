/*
 * Looks at, opens, locks and removes files through descriptors, so that a check and the step after
 * it need not trust the same path twice. A caller opens a folder, then passes its descriptor with
 * a bare name to the lookups, which fill FileFacts from a stat. The identity taken when a file was
 * opened can later be handed to removeIfStill, which compares it with what the name leads to by
 * then. Several failures are told only through errno, so it has to be read before another call
 * changes it.
 */
#include "folder_steps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

void fill(const struct stat &info, FileFacts &facts)
{
    facts.identity.device = static_cast<std::uint64_t>(info.st_dev);
    facts.identity.inode = static_cast<std::uint64_t>(info.st_ino);
    facts.mode = info.st_mode;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
}

}  // namespace

FileDescriptor openFolder(const std::string &path)
{
    return FileDescriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor openFolderBelow(const std::string &root, const std::string &relative)
{
    FileDescriptor folder = openFolder(root);
    std::size_t start = 0;
    // For "a/b" the first pass takes "a" and sets start to 2, the second takes "b" and sets start
    // to 4, past the size of 3, which ends the loop.
    while (folder.valid() && start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string name = relative.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        // O_NOFOLLOW would not stop this name, since ".." is a real directory and no link.
        if (name == "..") {
            // Below the root means below it: no step may lead out.
            errno = EINVAL;
            return FileDescriptor();
        }
        folder = FileDescriptor(
            openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

bool factsOf(int fd, FileFacts &facts)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    fill(info, facts);
    return true;
}

bool factsOfName(int folder, const std::string &name, FileFacts &facts)
{
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    fill(info, facts);
    return true;
}

FileDescriptor openRegularFileIn(int folder, const std::string &name, bool followLink, FileFacts &facts)
{
    // O_NONBLOCK lets the open of a FIFO return at once, so that its type can be checked below;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    FileDescriptor file(openat(folder, name.c_str(), flags));
    if (!file.valid())
        return file;
    // Taken from the descriptor, not the name, so the facts describe the very file that will be
    // read.
    if (!factsOf(file.get(), facts))
        return FileDescriptor();
    if (!S_ISREG(facts.mode)) {
        errno = EINVAL;
        return FileDescriptor();
    }
    return file;
}

bool pathOfOpenFile(int fd, std::string &path)
{
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> text(256);
    for (;;) {
        ssize_t length = readlink(link.c_str(), text.data(), text.size());
        if (length < 0)
            return false;
        // readlink cuts a long target without an error, so a length that fills the buffer may be
        // incomplete: 255 bytes are accepted at first, 256 lead to another try with 512.
        if (static_cast<std::size_t>(length) < text.size()) {
            path.assign(text.data(), static_cast<std::size_t>(length));
            break;
        }
        text.resize(text.size() * 2);
    }
    // A removed folder is told as its last path with " (deleted)" after it.
    struct stat there, opened;
    // Comparing device and inode also refuses a path that something else has taken since; names
    // such as "pipe:[...]" fail the test for '/'.
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &there) == 0 &&
           fstat(fd, &opened) == 0 && there.st_dev == opened.st_dev && there.st_ino == opened.st_ino;
}

void allowMostDescriptors()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool tryLock(int fd)
{
    int result;
    do
        result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

std::string removeIfStill(int folder, const std::string &name, const FileIdentity &identity)
{
    FileFacts there;
    if (!factsOfName(folder, name, there))
        return errno == ENOENT ? "gone" : std::strerror(errno);
    if (!(there.identity == identity))
        return "replaced since it was converted";
    // Unlinking asks for write permission on the folder, not the file, so the bits are tested
    // here: 0444 stays, 0464 may go.
    if ((there.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return "read-only";
    if (unlinkat(folder, name.c_str(), 0) != 0)
        return std::strerror(errno);
    return std::string();
}

bool nameTaken(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool isLink(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

void splitFolderAndName(const std::string &path, std::string &folder, std::string &name)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    // "/a" gives "/" and "a"; "a/b/" gives "a/b" and an empty name.
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

}  // namespace platform
