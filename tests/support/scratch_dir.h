// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes away.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    ~ScratchDir();

    // The folder's absolute path, without a trailing slash.
    const std::string &path() const { return path_; }

    // path() + "/" + relative
    std::string operator/(const std::string &relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Enters a folder for the life of the object and goes back afterwards.
class CurrentDirectoryGuard {
public:
    explicit CurrentDirectoryGuard(const std::string &folder);
    CurrentDirectoryGuard(const CurrentDirectoryGuard &) = delete;
    CurrentDirectoryGuard &operator=(const CurrentDirectoryGuard &) = delete;
    ~CurrentDirectoryGuard();

private:
    std::string saved_;
};

// Sets (or with nullopt unsets) an environment variable for the life of
// the object, and puts back what it was afterwards.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char *name, const std::optional<std::string> &value);
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;
    ~EnvironmentGuard();

private:
    const char *name_;
    std::optional<std::string> saved_;
};

// Small file helpers for tests.
void writeFile(const std::string &path, const std::string &content);
std::string readFile(const std::string &path);
bool fileExists(const std::string &path);
// True when path can be opened for reading; tests that take permissions
// away use it to find out whether that took effect (it does not for root).
bool canOpenForReading(const std::string &path);
void makeFolders(const std::string &path);  // like mkdir -p

}  // namespace testing_support
