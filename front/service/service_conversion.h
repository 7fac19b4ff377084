// One request's conversion, run as the command line runs a job: in a worker
// process of its own with the time and memory limits of the run, the same
// engine arguments and the same reasons for a failure. Its block goes into
// the run log and its line into the report (--report), each with the
// request's id; uploads are named in both by the names they came with, not
// by the files they were spooled to.
#pragma once

#include "reporting/report.h"
#include "reporting/run_log.h"
#include "reporting/run_report.h"
#include "running/workers.h"
#include "settings.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace xps2pdf {

struct UploadedJob {
    std::vector<std::string> files;  // the spooled documents, in order
    std::vector<std::string> names;  // their names as uploaded, shown in the log and the report
    std::string output;              // where the PDF is written
    std::string pdfName;             // the PDF's name as the answer gives it
    std::string requestId;
};

struct UploadedOutcome {
    bool converted = false;
    bool timedOut = false;  // the worker was stopped at --timeout
    std::string reason;     // why it failed, passwords hidden and spooled paths named as uploaded
    long pages = 0;
    std::uint64_t milliseconds = 0;
};

// The log and the report the service's requests share: each request's block
// and line are added whole, one request at a time.
class ServiceRecords {
  public:
    ServiceRecords(const ConversionSettings &settings, Report &report) : settings_(settings), report_(report) {}
    // Opens the report of settings when one is named; false, with the reason, when it cannot be.
    bool open(std::string &problem);
    void keep(RunLog &block, const ReportLine *line);

  private:
    const ConversionSettings &settings_;
    Report &report_;
    RunReport machineReport_;
    std::mutex mutex_;
};

UploadedOutcome convertUploaded(const UploadedJob &job, const ConversionSettings &settings,
                                const RunEngine &engine, const WorkerSettings &workerSettings,
                                ServiceRecords &records);

}  // namespace xps2pdf
