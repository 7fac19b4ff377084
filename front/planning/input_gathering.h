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

// What is wrong with an -i value, told before it is gathered.
enum class InputProblem {
    None,          // a folder, or a document that can be read
    Missing,       // nothing of that name exists
    NotADocument,  // a file whose name does not end in .xps or .oxps
    Unreadable,    // a document that cannot be opened for reading
    NotRegular,    // a FIFO, socket or device, whatever its name
};

InputProblem inputProblem(const std::string &value);

// True when the file name in path ends in ".xps" or ".oxps", in any case.
bool hasDocumentName(const std::string &path);

}  // namespace xps2pdf
