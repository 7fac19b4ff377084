// Reads zip archives in memory: the parts of an XPS package, for the tools
// that damage packages on purpose (the fuzzer's mutator, the recovery
// benchmark) and write them again with ZipWriter.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ZipPart {
    std::string name;
    std::string data;
};

// The parts of a zip archive, in archive order; false when the bytes are not
// a zip archive this reader understands (stored and deflated entries, sizes
// that fit their data).
bool readZip(const std::string &bytes, std::vector<ZipPart> &parts);

// The parts as a zip archive, each deflated unless stored is set.
std::string writeZip(const std::vector<ZipPart> &parts, bool stored = false);

}  // namespace testing_support
