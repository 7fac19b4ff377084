// The file calls the program makes: paths, files, folders and their listing.
#pragma once

#include "file_descriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Joins a relative path to the current directory and normalises the result by
// its text alone: "." and empty names are dropped, ".." takes away the name
// before it (and stays at the root), repeated slashes become one. Symlinks
// are not resolved. A trailing slash is kept. An empty path stays empty.
std::string makeAbsolute(const std::string &path);

// True when path can be opened for reading and is not a directory.
bool fileExists(const std::string &path);

// True when path is a directory the process may enter.
bool isFolder(const std::string &path);

// True when path leads (through any symlinks) to something that is neither a
// regular file nor a directory: a FIFO, a socket or a device. Opening such a
// thing may block or read without end. False when path cannot be looked at.
bool isSpecialFile(const std::string &path);

struct FolderEntry {
    std::string name;
    bool isDirectory = false;    // after following symlinks
    bool isSpecialFile = false;  // a FIFO, socket or device, after following symlinks
    bool isLink = false;         // the name itself is a symbolic link
};

// Replaces entries by the names in folder, except "." and "..", sorted by the
// bytes of their names, so that the order never depends on how the directory
// happens to be stored. False when the folder cannot be opened, or when
// reading it fails partway (entries then holds the names read so far).
bool listFolder(const std::string &folder, std::vector<FolderEntry> &entries);

// Creates one folder (the umask decides its permissions). Returns 0 when it
// was made or a folder of that name was there, else the errno of the failure
// (ENOTDIR where something else has the name).
int createDirectory(const std::string &path);

// Creates every folder that path passes through (not the part after its last
// '/'). Returns 0, or the errno of the first folder that could not be made.
int createFolderChain(const std::string &path);

// What tells two files or folders apart, whatever names lead to them.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
};
using FolderIdentity = FileIdentity;

// Fills identity for the folder path leads to (symlinks followed); false when
// path cannot be looked at.
bool folderIdentity(const std::string &path, FolderIdentity &identity);

// Fills identity for the regular file path leads to (symlinks followed);
// false when there is no regular file there.
bool regularFileIdentity(const std::string &path, FileIdentity &identity);

// What changes when a file is written: its size and its modification time.
struct FileVersion {
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileVersion &other) const
    {
        return size == other.size && modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileVersion &other) const { return !(*this == other); }
};

// Fills version for the regular file path leads to (symlinks followed); false
// when there is no regular file there.
bool regularFileVersion(const std::string &path, FileVersion &version);

// Deletes a file unless it is read-only: a file whose permission bits grant
// write access to nobody stays, whoever runs the program. Returns why the
// file stays ("read-only", or the system's reason), or an empty text when it
// was deleted.
std::string deleteFile(const std::string &path);

// Appends text to the file at path in one write, creating the file when it is
// missing, while holding an exclusive lock on it so that processes appending
// side by side never interleave. False when the file cannot be opened or
// written.
bool appendToFile(const std::string &path, const std::string &text);

// True when something of that name exists, whether or not it may be read
// (symlinks followed).
bool pathExists(const std::string &path);

// Creates a new folder that only this user may enter, below $TMPDIR (or /tmp
// when it is unset or empty), with a name that starts with prefix. Returns its
// path, or an empty text when it cannot be created.
std::string makeTemporaryFolder(const std::string &prefix);

// Removes path and everything below it, without following symbolic links;
// failures are ignored.
void removeTree(const std::string &path);

// A regular file opened for reading pieces of it.
class RegularFile {
  public:
    // Nothing when the path cannot be opened or is not a regular file.
    static std::optional<RegularFile> open(const std::string &path);

    std::uint64_t size() const { return size_; }
    // The length bytes from offset; false when they are not all in the file
    // or cannot be read.
    bool read(std::uint64_t offset, std::size_t length, std::string &bytes) const;

  private:
    RegularFile() = default;
    FileDescriptor fd_;
    std::uint64_t size_ = 0;
};

}  // namespace platform
