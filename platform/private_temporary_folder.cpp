/*
 * Ties a temporary folder to an object's lifetime, with an empty path_ meaning there is nothing to
 * remove.
 */
#include "private_temporary_folder.h"

#include "file_system.h"

#include <cerrno>
#include <cstring>

namespace platform {

PrivateTemporaryFolder::PrivateTemporaryFolder(const std::string &prefix)
    : path_(makeTemporaryFolder(prefix))
{
    if (path_.empty())
        problem_ = std::string("cannot create a temporary folder: ") + std::strerror(errno);
    else if (path_[0] != '/')
        path_ = makeAbsolute(path_);
}

void PrivateTemporaryFolder::remove()
{
    if (path_.empty())
        return;
    removeTree(path_);
    // Makes a second call, such as the destructor's, do nothing.
    path_.clear();
}

}  // namespace platform
