#include "shell_open.h"

namespace platform {

// Placeholders until the opener lands.
void openHelpDocument(const std::string &) {}
void openDocument(const std::string &) {}

}  // namespace platform
