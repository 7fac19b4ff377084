// The command-line scanner: turns the command line into ConversionSettings.
#pragma once

#include "settings.h"

#include <functional>
#include <string>

namespace xps2pdf {

enum class ScanOutcome {
    NothingToDo,  // the command line was empty after trimming
    Scanned,      // the run proceeds
};

// Reads every switch of commandLine (blanks at its ends removed first) into
// settings. openHelp is called for "-?" and for an empty or blank command
// line.
ScanOutcome scan(const std::string &commandLine, ConversionSettings &settings,
                 const std::function<void()> &openHelp);

}  // namespace xps2pdf
