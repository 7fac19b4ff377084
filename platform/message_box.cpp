/*
 * Joins prefix, text and newline first, so that one fwrite call carries the whole line.
 */
#include "message_box.h"

#include <cstdio>

namespace platform {

void showErrorMessage(const std::string &text)
{
    std::string line = "Tarnel Command Line: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
