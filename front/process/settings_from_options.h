// The long options that are conversion settings, taken into the settings the
// single-letter switches made, with the checks that need both.
#pragma once

#include "command_line/long_options.h"
#include "reporting/report.h"
#include "settings.h"

namespace xps2pdf {

// Takes the long options that are conversion settings into settings, and
// reads the --files-from list. False after a usage error, which report has
// told.
bool applyOptions(const ProgramOptions &options, ConversionSettings &settings, Report &report);

}  // namespace xps2pdf
