// The folders where a user's programs keep their files.
#pragma once

#include <string>

namespace platform {

// The user's folder for state that programs keep between runs, such as logs:
// $XDG_STATE_HOME when it holds an absolute path, else ~/.local/state, with
// the home folder from $HOME or, without it, the user database. Ends in '/';
// empty when no home folder is known.
std::string stateHome();

}  // namespace platform
