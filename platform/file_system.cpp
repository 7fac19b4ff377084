/*
 * Wraps the POSIX file calls for paths, folders, identities, deletion, appending and reading at an
 * offset. Failures come back as values in several forms: false, an errno number with 0 for
 * success, an error text that is empty on success, or an empty path or optional. Most queries use
 * stat() and so follow symbolic links, and their answer can be outdated by the time a path is
 * used. RegularFile avoids that by checking the descriptor it has opened and then reading only
 * through it.
 */
#include "file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes a directory stream when it goes out of scope.
class DirectoryStream {
public:
    explicit DirectoryStream(DIR *stream) : stream_(stream) {}
    DirectoryStream(const DirectoryStream &) = delete;
    DirectoryStream &operator=(const DirectoryStream &) = delete;
    ~DirectoryStream()
    {
        if (stream_ != nullptr)
            closedir(stream_);
    }

    DIR *get() const { return stream_; }

private:
    DIR *stream_;
};

// The current directory, or an empty text when it cannot be told (it was
// removed, or a folder above it may not be read).
std::string currentDirectory()
{
    std::vector<char> buffer(256);
    // ERANGE means the buffer was too small, so it doubles from 256 bytes until the path fits; any
    // other error ends the attempt.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

// Normalises an absolute path by its text (see makeAbsolute).
std::string normalise(const std::string &absolute)
{
    // "/a/./b/../c/" becomes "/a/c/": ".." takes back the last name, and empty names and "." are
    // dropped. At the root ".." has no effect. Links are not resolved, so "/link/.." gives "/"
    // wherever the link leads.
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        std::size_t end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        std::string name = absolute.substr(start, end - start);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }

    std::string result;
    for (const std::string &name : names)
        result += "/" + name;
    // A closing slash is kept, and a path with no names left becomes "/" rather than an empty
    // text.
    if (names.empty() || absolute.back() == '/')
        result += '/';
    return result;
}

// Neither a regular file nor a directory (a symlink is followed before this
// is asked).
bool isSpecialKind(mode_t mode)
{
    return !S_ISREG(mode) && !S_ISDIR(mode);
}

}  // namespace

std::string makeAbsolute(const std::string &path)
{
    if (path.empty())
        return path;
    if (path.front() == '/')
        return normalise(path);
    std::string current = currentDirectory();
    if (current.empty())
        return path;  // nothing to join it to; it stays relative
    return normalise(current + "/" + path);
}

bool fileExists(const std::string &path)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return false;
    struct stat info;
    // Since the file was really opened, one that may not be read counts as missing, while a FIFO
    // or device that opens counts as existing.
    return fstat(file.get(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool isFolder(const std::string &path)
{
    struct stat info;
    // Search permission is required as well, because without it nothing inside the folder can be
    // reached.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool isSpecialFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && isSpecialKind(info.st_mode);
}

bool listFolder(const std::string &folder, std::vector<FolderEntry> &entries)
{
    entries.clear();
    DirectoryStream directory(opendir(folder.c_str()));
    if (directory.get() == nullptr)
        return false;

    bool complete = true;
    for (;;) {
        // readdir() returns null both at the end and on an error, and leaves errno alone at the
        // end; clearing it first tells the two apart. After an error the entries read so far are
        // still sorted and returned.
        errno = 0;
        const dirent *entry = readdir(directory.get());
        if (entry == nullptr) {
            complete = errno == 0;  // the end, or a read error
            break;
        }

        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry listed{name, entry->d_type == DT_DIR, false, entry->d_type == DT_LNK};
        // A link's own type says nothing about its target, and some file systems give no type at
        // all; only these entries cost extra stat calls. The first asks about the entry itself,
        // the second about what it leads to.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            if (entry->d_type == DT_UNKNOWN &&
                fstatat(dirfd(directory.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                listed.isLink = S_ISLNK(info.st_mode);
            // A link that leads nowhere counts as a file.
            if (fstatat(dirfd(directory.get()), entry->d_name, &info, 0) == 0) {
                listed.isDirectory = S_ISDIR(info.st_mode);
                listed.isSpecialFile = isSpecialKind(info.st_mode);
            }
        } else {
            listed.isSpecialFile = entry->d_type != DT_DIR && entry->d_type != DT_REG;
        }
        entries.push_back(listed);
    }
    // std::string compares its characters as unsigned bytes.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return complete;
}

int createDirectory(const std::string &path)
{
    // Creating first and looking afterwards leaves no gap in which another process could make the
    // folder and turn success into an error. EEXIST counts as success only if a folder, or a link
    // to one, is there.
    if (mkdir(path.c_str(), 0777) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

int createFolderChain(const std::string &path)
{
    // Only the parts before a slash are created: "out/a/page.pdf" makes "out" and "out/a", not
    // "page.pdf". A leading slash is skipped since the root exists. Folders already made stay when
    // a later one fails.
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (slash == 0)
            continue;
        if (int error = createDirectory(path.substr(0, slash)))
            return error;
    }
    return 0;
}

bool folderIdentity(const std::string &path, FolderIdentity &identity)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    // An inode number is unique only within its device, so both are needed to tell whether two
    // paths lead to the same place.
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

bool regularFileIdentity(const std::string &path, FileIdentity &identity)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

bool regularFileVersion(const std::string &path, FileVersion &version)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    version.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds are joined into one number, 1.5 seconds being 1500000000, so that
    // changes within the same second can show.
    version.modifiedNanoseconds =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

std::string deleteFile(const std::string &path)
{
    struct stat info;
    // unlink() asks for write permission on the folder, not the file, so a file with mode 0444
    // would be deleted without this test. When stat() fails, unlink() still runs and supplies the
    // error text.
    if (stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return "read-only";
    if (unlink(path.c_str()) != 0)
        return std::strerror(errno);
    return std::string();
}

bool appendToFile(const std::string &path, const std::string &text)
{
    FileDescriptor file(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    // The lock keeps texts from several processes whole even if one takes more than one write. It
    // is advisory and holds back only those that also call flock().
    if (file.get() < 0 || flock(file.get(), LOCK_EX) != 0)
        return false;
    return writeAll(file.get(), text);  // closing the file releases the lock
}

bool pathExists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string makeTemporaryFolder(const std::string &prefix)
{
    const char *folder = std::getenv("TMPDIR");
    std::string pattern = (folder != nullptr && *folder != '\0') ? folder : "/tmp";
    if (pattern.back() != '/')
        pattern += '/';
    pattern += prefix + "XXXXXX";
    // mkdtemp() replaces the six X characters in place, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        return std::string();
    return name.data();
}

void removeTree(const std::string &path)
{
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing; whatever could not be removed
    // stays behind unreported.
    std::filesystem::remove_all(path, ignored);
}

std::optional<RegularFile> RegularFile::open(const std::string &path)
{
    // Non-blocking, so that a FIFO put in a file's place does not wait for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!file.valid() || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    RegularFile opened;
    opened.fd_ = std::move(file);
    // The size is taken once, at opening, and bounds every later read; bytes appended afterwards
    // are out of reach.
    opened.size_ = static_cast<std::uint64_t>(info.st_size);
    return opened;
}

bool RegularFile::read(std::uint64_t offset, std::size_t length, std::string &bytes) const
{
    // Subtracting instead of adding offset and length avoids overflow. With size 100 and offset
    // 90, a length of 10 passes and 20 fails.
    if (offset > size_ || length > size_ - offset)
        return false;
    bytes.assign(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        // pread() may deliver less than asked, so the loop continues behind what has arrived. It
        // leaves the file position alone, so reads do not depend on their order.
        ssize_t n = pread(fd_.get(), &bytes[done], length - done,
                          static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes here mean the file has shrunk since it was opened. The read then fails, and
        // bytes may be only partly filled.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
