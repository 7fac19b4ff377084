// "-o -": the PDF for standard output is written, as a merge into one file,
// to a file that stands in for it, and copied out only once the run made it
// whole, so that a failed run writes nothing to standard output.
#pragma once

#include "running/run.h"
#include "settings.h"

#include <string>

namespace xps2pdf {

// Makes the run write its PDF to path in place of standard output.
void writeInPlaceOfStandardOutput(ConversionSettings &settings, const std::string &path);

// After the run: copies the PDF to standard output when the run made it
// whole (every job succeeded). Ends early, with interrupted set, when
// interruptions becomes readable. Returns an empty text, or why standard
// output could not be written.
std::string copyToStandardOutput(const ConversionSettings &settings, const RunResult &run,
                                 int interruptions, bool &interrupted);

}  // namespace xps2pdf
