#include "running/job_records.h"

#include "reporting/control_characters.h"

#include <sys/stat.h>

namespace xps2pdf {

namespace {

// The size of the file at path, 0 when there is none.
std::uint64_t fileBytes(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

}  // namespace

ReportLine reportLineOf(const PlannedJob &job, const std::string &written, const WorkerOutcome &outcome,
                        bool succeeded, const std::string &reason)
{
    ReportLine line;
    line.inputs = job.inputs;
    line.output = written;
    line.status = succeeded ? "converted" : "failed";
    // A failed document's pages are told as written where the engine kept
    // them (it names the file it wrote).
    bool wrote = succeeded || !outcome.output.empty();
    line.pages = wrote ? outcome.pages : 0;
    line.bytes = wrote ? fileBytes(written) : 0;
    line.milliseconds = outcome.milliseconds;
    line.workerExit = outcome.exitStatus;
    if (!succeeded)
        line.reason = reason;
    return line;
}

void skipJob(const PlannedJob &job, RunLog &log, RunReport &machineReport)
{
    for (const std::string &input : job.inputs)
        log.appendLine("Input=" + escapeControlCharacters(input));
    log.appendLine("Output=" + escapeControlCharacters(job.output));
    log.appendLine("Status=Skipped");
    if (machineReport.isOpen()) {
        ReportLine line;
        line.inputs = job.inputs;
        line.output = job.output;
        line.status = "skipped";
        line.bytes = fileBytes(job.output);
        machineReport.add(line);
    }
}

}  // namespace xps2pdf
