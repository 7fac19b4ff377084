// "-i -": the document on standard input. A package is read from its end, so
// the input is read into a file of its own first, which the run converts and
// names "-".
#pragma once

#include "settings.h"

#include <string>

namespace xps2pdf {

// The name of the file that holds standard input: a PDF made from it into a
// folder is named after it.
constexpr char kStandardInputName[] = "stdin.xps";

// Reads all of standard input into a new file at path that only this user
// may read, and puts that file in the place of the -i value "-"
// (settings.standardInputFile names it). Ends early, with interrupted set,
// when interruptions (a descriptor readable when an interruption waits)
// becomes readable. Returns an empty text, or why the input could not be
// read.
std::string spoolStandardInput(ConversionSettings &settings, const std::string &path,
                               int interruptions, bool &interrupted);

}  // namespace xps2pdf
