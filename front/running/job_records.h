// What a job leaves in the machine-readable report and the log besides its
// conversion's own lines: the report line of a job that ran, and the record
// of a job that --update left alone.
#pragma once

#include "planning/output_planning.h"
#include "reporting/run_log.h"
#include "reporting/run_report.h"
#include "running/workers.h"

#include <string>

namespace xps2pdf {

// The report line of a job that ran: what its worker told. written is the
// file the job wrote (its output, or the next free name the engine took).
ReportLine reportLineOf(const PlannedJob &job, const std::string &written, const WorkerOutcome &outcome,
                        bool succeeded, const std::string &reason);

// A job --update left alone: logged and reported as skipped.
void skipJob(const PlannedJob &job, RunLog &log, RunReport &machineReport);

}  // namespace xps2pdf
