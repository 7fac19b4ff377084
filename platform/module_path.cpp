/*
 * Resolves the /proc/self/exe link and cuts the folder from the result.
 */
#include "module_path.h"

#include <climits>
#include <cstdlib>

namespace platform {

std::string modulePath()
{
    char *resolved = realpath("/proc/self/exe", nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string path(resolved);
    std::free(resolved);
    return path;
}

std::string moduleFolder()
{
    std::string path = modulePath();
    // For an empty path, npos + 1 wraps to 0, giving an empty text.
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace platform
