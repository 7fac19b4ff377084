// The run: a queue of documents converted (or merged) in workers, with its
// log block, its report lines and its messages.
#pragma once

#include "reporting/report.h"
#include "reporting/run_log.h"
#include "running/conversion_jobs.h"
#include "running/workers.h"
#include "settings.h"

#include <string>
#include <vector>

namespace xps2pdf {

struct RunResult {
    bool ran = false;      // false: nothing queued, or an unusable output path
    int interruption = 0;  // the signal that interrupted the run, or 0
    std::size_t failedJobs = 0;  // jobs that ran and did not convert
};

// The run: classify the output, plan every job's output name, convert every
// queued document (or merge them) in workers, write the log, reporting
// progress and failures.
RunResult performRun(ConversionSettings &settings, const InputQueue &queue, RunLog &log,
                     const RunEngine &engine, const WorkerSettings &workerSettings, Report &report);

}  // namespace xps2pdf
