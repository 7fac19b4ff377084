// The process sequence: the long options, the help and version texts, the
// command-line scan, then a run or a watch of folders.
#pragma once

#include "reporting/report.h"
#include "running/workers.h"

#include <string>
#include <vector>

namespace xps2pdf {

// Everything one process does with its arguments (the program name not
// included): long options, defaults, scan, gather, run, open the result.
// Returns the exit status.
// An interrupting signal ends the process by that signal once the run's
// record is written.
ExitStatus runProcess(std::vector<std::string> arguments);

// The same with another engine in the workers.
ExitStatus runProcess(std::vector<std::string> arguments, const RunEngine &engine);

}  // namespace xps2pdf
