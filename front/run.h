// The process sequence and the run.
#pragma once

#include "conversion_jobs.h"
#include "report.h"
#include "run_log.h"
#include "settings.h"

#include <functional>
#include <string>
#include <vector>

namespace xps2pdf {

// Everything one process does with its arguments (the program name not
// included): long options, defaults, scan, gather, run, open the result.
// Returns the exit status.
ExitStatus runProcess(std::vector<std::string> arguments);

// The engine a run calls, and what that engine printed during its latest call.
struct RunEngine {
    EngineCall call;
    std::function<std::string()> lastMessages;
};

// The run: classify the output, convert every queued document (or merge
// them), write the log, reporting progress and failures. Returns false when
// it did not run (nothing queued, or an unusable output path).
bool performRun(ConversionSettings &settings, const InputQueue &queue, RunLog &log,
                const RunEngine &engine, Report &report);

}  // namespace xps2pdf
