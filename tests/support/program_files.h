// What the program leaves in the file system for the end-to-end tests to
// look at: its temporary files and its log.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The names in folder (not below it) that the program gives its temporary
// files.
std::vector<std::string> temporaryFilesIn(const std::string &folder);

// The lines of the log at path, each ended by CR LF, in order; none when the
// file is missing.
std::vector<std::string> logLines(const std::string &path);

}  // namespace testing_support
