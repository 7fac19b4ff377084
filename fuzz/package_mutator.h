// Mutates XPS packages part by part for the fuzzer: a package is unzipped,
// one of its parts is changed (bytes, numbers, nesting, references), and it
// is zipped again, so that the mutations reach the interpreter instead of
// breaking the zip container.
#pragma once

#include "zip_reader.h"

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fuzzing {

using Part = testing_support::ZipPart;

// The parts of a zip archive, in archive order; false when the bytes are not
// a zip archive this reader understands (stored and deflated entries).
bool readPackage(const std::string &bytes, std::vector<Part> &parts);

// The parts as a zip archive, each deflated unless stored is set for it.
std::string writePackage(const std::vector<Part> &parts, bool stored);

// Mutates the raw bytes in place: the fuzzer's own byte mutation. Given the
// bytes and the largest size they may grow to; returns their new size.
using ByteMutator = std::function<std::size_t(unsigned char *data, std::size_t size, std::size_t maxSize)>;

// One structural mutation of the package. Returns false when nothing was
// changed (the caller then falls back to byte mutation of the whole file).
bool mutatePackage(std::vector<Part> &parts, std::mt19937 &random, const ByteMutator &mutateBytes);

}  // namespace fuzzing
