// Input gathering: turns one -i value into entries of the InputQueue.
#pragma once

#include "settings.h"

#include <string>

namespace xps2pdf {

// Appends the documents that value names: the file itself, the documents of
// the folder, and with includeSubfolders those of every folder below it. A
// folder's own documents come first, then its subfolders, each in the byte
// order of their names. Only regular files are documents: a pipe, socket or
// device is never queued, whatever its name.
void gather(const std::string &value, bool includeSubfolders, InputQueue &queue);

}  // namespace xps2pdf
