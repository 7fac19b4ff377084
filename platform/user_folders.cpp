/*
 * Picks a base folder from the environment, falling back to the user database, and accepts only
 * absolute paths.
 */
#include "user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

// An empty folder stays empty rather than turning into the root.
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
    // Without this return, withSlash() would leave the text empty and the result would be the
    // relative path .local/state/.
    if (home.empty())
        return std::string();
    return withSlash(home) + ".local/state/";
}

}  // namespace platform
