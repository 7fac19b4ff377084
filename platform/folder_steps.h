// Steps taken inside a folder that was opened once. Folders other people may
// write (a scanner's inbox, a shared output folder) can have any name swapped
// for a symbolic link between two steps that name the same path, so every
// step after the first is made relative to the folder's descriptor, and the
// last component of a name is never followed as a link unless the caller
// says so.
#pragma once

#include "file_descriptor.h"
#include "file_system.h"

#include <string>
#include <sys/types.h>

namespace platform {

// Opens the folder path names (links on the way followed: the caller named
// it). Invalid, with errno set, when it is no folder that can be opened.
FileDescriptor openFolder(const std::string &path);

// Opens the folder below root that relative names ("a/b", or empty for root
// itself): root is opened as openFolder does, then every name below it
// without following a link, so that a folder swapped for a link on the way
// is refused (errno ELOOP or ENOTDIR) rather than entered.
FileDescriptor openFolderBelow(const std::string &root, const std::string &relative);

// What an opened file is.
struct FileFacts {
    FileIdentity identity;
    mode_t mode = 0;  // type and permission bits
    uid_t owner = 0;
    gid_t group = 0;
};

// The facts of fd; false, with errno set, when it cannot be looked at.
bool factsOf(int fd, FileFacts &facts);

// The facts of what name is inside folder, a link itself rather than its
// target; false, with errno set, when nothing has that name.
bool factsOfName(int folder, const std::string &name, FileFacts &facts);

// Opens the regular file name inside folder for reading, without waiting on
// a FIFO and, unless followLink, without following a link at name (errno
// ELOOP then). Invalid, with errno set (EINVAL for what is no regular
// file), when it cannot be opened.
FileDescriptor openRegularFileIn(int folder, const std::string &name, bool followLink, FileFacts &facts);

// The absolute path, without links, that leads to the open file or folder
// fd now; false when the system cannot tell one (it was removed, say).
bool pathOfOpenFile(int fd, std::string &path);

// Raises this process's limit of open descriptors to the most it may have:
// a run holds each document it converts open until it is logged.
void allowMostDescriptors();

// Takes an exclusive lock on fd without waiting: true when this process now
// holds it, false when another open of the file holds it (or the lock cannot
// be taken). Closing the last descriptor of that open releases it.
bool tryLock(int fd);

// Removes name from folder while it still is the file identity names,
// unless that file is read-only (its permission bits grant write access to
// nobody). Returns why nothing was removed ("read-only", "gone", "replaced
// since it was converted", or the system's reason), or an empty text when it
// was removed.
std::string removeIfStill(int folder, const std::string &name, const FileIdentity &identity);

// True when something of that name exists at path, a link at its last
// component counted whether or not it leads anywhere.
bool nameTaken(const std::string &path);

// True when path's last component is a symbolic link.
bool isLink(const std::string &path);

// Splits path into its folder (without the slash that ends it; "/" for the
// root, "." for a bare name) and its last component.
void splitFolderAndName(const std::string &path, std::string &folder, std::string &name);

}  // namespace platform
