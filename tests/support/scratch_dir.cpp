/*
 * Gives tests a private folder, temporary changes to the working directory and the environment,
 * and small file helpers. Each guard class makes its change in the constructor and undoes it in
 * the destructor, so nested guards unwind in reverse order. The working directory and environment
 * belong to the whole process, so other threads see those changes too.
 */
#include "scratch_dir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "xps2pdf-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch folder");
    path_ = name.data();
}

ScratchDir::~ScratchDir()
{
    // Tests take permissions away; give them back so everything can go.
    std::error_code error;
    // An entry gets its permissions before increment steps into it, so a locked folder can be
    // listed by then.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // chmod follows links and could change a file outside the folder.
        if (!it->is_symlink())
            chmod(it->path().c_str(), 0700);
    }
    chmod(path_.c_str(), 0700);
    fs::remove_all(path_, error);
}

CurrentDirectoryGuard::CurrentDirectoryGuard(const std::string &folder)
    : saved_(fs::current_path().string())
{
    fs::current_path(folder);
}

CurrentDirectoryGuard::~CurrentDirectoryGuard()
{
    std::error_code error;
    fs::current_path(saved_, error);
}

EnvironmentGuard::EnvironmentGuard(const char *name, const std::optional<std::string> &value)
    : name_(name)
{
    // Copied before setenv can overwrite it; an empty saved_ means the variable was unset. name_
    // keeps only the pointer, so the name must outlive the guard.
    if (const char *old = std::getenv(name))
        saved_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

EnvironmentGuard::~EnvironmentGuard()
{
    if (saved_)
        setenv(name_, saved_->c_str(), 1);
    else
        unsetenv(name_);
}

void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << content;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string &path)
{
    struct stat info;
    // stat follows links: a link to a regular file counts, a folder does not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool canOpenForReading(const std::string &path)
{
    int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

void makeFolders(const std::string &path)
{
    fs::create_directories(path);
}

}  // namespace testing_support
