/*
 * Works out a user's state folder from the environment, with the user database as a fallback for
 * the home folder. Values that are not absolute paths are passed over, and an unknown home travels
 * through as an empty string.
 */
#include "user_folders.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd *user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
        return user->pw_dir;
    return std::string();
}

}  // namespace

std::string stateHome()
{
    // A relative value is invalid and to be ignored.
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return withSlash(state);
    std::string home = homeFolder();
    if (home.empty())
        return std::string();
    return withSlash(home) + ".local/state/";
}

std::string missingStateBase()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state != nullptr && state[0] == '/') {
        base = state;
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        // Cuts off the last component: /a/b gives /a. For /b the slash is at 0, and max keeps one
        // character, so the result is the root.
        base = base.substr(0, std::max<std::size_t>(base.rfind('/'), 1));
    } else {
        base = homeFolder();
    }
    struct stat info;
    // stat follows links, so a link to a folder counts as an existing folder.
    if (base.empty() || (stat(base.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return std::string();
    return base;
}

}  // namespace platform
