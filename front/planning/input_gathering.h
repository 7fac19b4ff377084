// Input gathering: turns one -i value into entries of the InputQueue.
#pragma once

#include "settings.h"

#include <string>
#include <vector>

namespace xps2pdf {

// A link that gathering passed over, and why (one of the texts below).
struct PassedOver {
    std::string path;
    std::string why;
};
constexpr char kLinkedFolder[] = "a linked folder, not entered";
constexpr char kLinkOfAnotherOwner[] = "a link to another owner's document, not converted";

// Appends the documents that value names: the file itself, the documents of
// the folder, and with includeSubfolders those of every folder below it. A
// folder's own documents come first, then its subfolders, each in the byte
// order of their names. Only regular files are documents: a pipe, socket or
// device is never queued, whatever its name. Inside the folder, a subfolder
// that is a symbolic link is not entered, and a document that is a link is
// queued only when the link and its target belong to the run's user; each
// link passed over is added to passedOver, when given.
void gather(const std::string &value, bool includeSubfolders, InputQueue &queue,
            std::vector<PassedOver> *passedOver = nullptr);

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
