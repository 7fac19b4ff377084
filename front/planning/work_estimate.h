// What a package's ZIP central directory tells without the engine. How much
// work converting a document is likely to be, so that the run can
// start its biggest jobs first and no long document is left to convert alone
// at the end. The measure is the bytes the package's parts hold unpacked, as
// its ZIP central directory tells them: text-heavy pages are markup many
// times larger than its compressed form, while images hardly shrink. And
// whether a package that is arriving has been written to its end.
#pragma once

#include <cstdint>
#include <string>

namespace xps2pdf {

// The unpacked size of the package at path, or the file's size when it has
// no central directory that can be read (damaged, not a ZIP archive, ZIP64),
// or 0 when it cannot be read at all. Only a guess: nothing else depends on
// it.
std::uint64_t estimatedWork(const std::string &path);

// True when the file at path ends as a whole ZIP package does: an end record
// whose central directory lies inside the file and starts where it says. A
// package still being written has no such end yet.
bool wholePackage(const std::string &path);

}  // namespace xps2pdf
