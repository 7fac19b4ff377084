// A folder for the temporary files of one process: only this user may enter
// it, it is made below $TMPDIR (or /tmp when that is unset or empty), and it
// is removed with everything in it when the object goes away. A signal that
// ends the process skips destructors, so a process that holds one while
// SIGINT, SIGTERM or SIGHUP may come watches them (interruptions.h) and lets
// the folder go before it ends as the signal asks.
#pragma once

#include <string>

namespace platform {

class PrivateTemporaryFolder {
  public:
    // Makes the folder, its name starting with prefix. When it cannot be
    // made, made() is false and problem() tells why.
    explicit PrivateTemporaryFolder(const std::string &prefix);
    PrivateTemporaryFolder(const PrivateTemporaryFolder &) = delete;
    PrivateTemporaryFolder &operator=(const PrivateTemporaryFolder &) = delete;
    ~PrivateTemporaryFolder() { remove(); }

    bool made() const { return !path_.empty(); }
    const std::string &problem() const { return problem_; }

    // The folder's absolute path, without a trailing '/'; empty once removed
    // or when it could not be made.
    const std::string &path() const { return path_; }
    // The path of name inside the folder.
    std::string pathOf(const std::string &name) const { return path_ + "/" + name; }

    // Removes the folder and everything in it now, links not followed.
    void remove();

  private:
    std::string path_;
    std::string problem_;
};

}  // namespace platform
