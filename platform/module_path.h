// Where the running executable lives.
#pragma once

#include <string>

namespace platform {

// The real path of the running executable (links resolved).
std::string modulePath();

// The folder of the running executable, ending in '/'.
std::string moduleFolder();

}  // namespace platform
