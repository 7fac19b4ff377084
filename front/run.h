// The process sequence and the run.
#pragma once

#include "conversion_jobs.h"
#include "run_log.h"
#include "settings.h"

#include <string>

namespace xps2pdf {

// Everything one process does with its command line: defaults, scan, gather,
// run, open the result.
void runProcess(const std::string &commandLine);

// The run: classify the output, convert every queued document (or merge
// them), write the log. Returns false when it did not run (nothing queued, or
// an unusable output path).
bool performRun(ConversionSettings &settings, const InputQueue &queue, RunLog &log,
                const EngineCall &engine);

}  // namespace xps2pdf
