// The folders where a user's programs keep their files.
#pragma once

#include <string>

namespace platform {

// The user's folder for state that programs keep between runs, such as logs:
// $XDG_STATE_HOME when it holds an absolute path, else ~/.local/state, with
// the home folder from $HOME or, without it, the user database. Ends in '/';
// empty when no home folder is known.
std::string stateHome();

// The folder below which the state home's missing folders may be made, when
// it does not exist: the home folder for ~/.local/state, the folder that
// holds $XDG_STATE_HOME for that. Empty when it exists (or no home is
// known), so that a missing home is never made for a log.
std::string missingStateBase();

}  // namespace platform
