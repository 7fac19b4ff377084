// Input gathering: turns one -i value into entries of the InputQueue.
#pragma once

#include "settings.h"

#include <string>

namespace xps2pdf {

// Appends the documents that value names: the file itself, the documents of
// the folder, and with includeSubfolders those of every folder below it.
void gather(const std::string &value, bool includeSubfolders, InputQueue &queue);

}  // namespace xps2pdf
