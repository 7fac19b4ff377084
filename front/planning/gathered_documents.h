// The run's queue of documents: every -i value gathered, with what is wrong
// with each value, and a command line that names no document, reported.
#pragma once

#include "reporting/report.h"
#include "settings.h"

#include <string>
#include <vector>

namespace xps2pdf {

// Reports what is wrong with each -i value before anything is gathered.
// Returns false when some value named nothing usable.
bool checkInputs(const ConversionSettings &settings, Report &report);

// Gathers the documents of every -i value, reporting the values that name
// nothing usable, and a command line that names no document at all (unless
// the help document was all it asked for: helpShown). arguments are the
// command line's words, to name a document given without -i.
InputQueue gatherDocuments(const ConversionSettings &settings, bool helpShown,
                           const std::vector<std::string> &arguments, Report &report);

}  // namespace xps2pdf
