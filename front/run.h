// The process sequence and the run.
#pragma once

#include "conversion_jobs.h"
#include "report.h"
#include "run_log.h"
#include "settings.h"
#include "workers.h"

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

struct RunResult {
    bool ran = false;      // false: nothing queued, or an unusable output path
    int interruption = 0;  // the signal that interrupted the run, or 0
};

// The run: classify the output, plan every job's output name, convert every
// queued document (or merge them) in workers, write the log, reporting
// progress and failures.
RunResult performRun(ConversionSettings &settings, const InputQueue &queue, RunLog &log,
                     const RunEngine &engine, const WorkerSettings &workerSettings, Report &report);

}  // namespace xps2pdf
