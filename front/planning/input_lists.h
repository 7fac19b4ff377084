// Lists of documents to convert (--files-from): one path a line, or paths
// ended by NUL bytes (--null, as find -print0 writes them).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace xps2pdf {

// The paths of the list in file ("-": standard input), empty entries left
// out; nothing, with the reason in problem, when it cannot be read.
std::optional<std::vector<std::string>> readInputList(const std::string &file, bool nulSeparated,
                                                      std::string &problem);

// The paths of the list's text.
std::vector<std::string> splitInputList(const std::string &text, bool nulSeparated);

}  // namespace xps2pdf
