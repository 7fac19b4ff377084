/*
 * Converts one request's documents and records how it went. convertUploaded hands a single job to
 * a Workers of its own, takes the outcome, and then runs the command line's job functions over
 * that finished outcome to get the log text and the verdict. Paths are swapped for uploaded names
 * before a text leaves here, and ServiceRecords::keep writes the log block and report line under
 * one mutex that all requests share.
 */
#include "service/service_conversion.h"

#include "planning/output_planning.h"
#include "planning/up_to_date.h"
#include "reporting/control_characters.h"
#include "running/conversion_jobs.h"
#include "running/failure_reason.h"
#include "running/job_records.h"

#include "interruptions.h"
#include "local_time.h"

namespace xps2pdf {

namespace {

// text with every spooled file's path replaced by the name it was uploaded
// as, so that no reason tells where the service keeps its uploads.
void replaceEvery(std::string &text, const std::string &from, const std::string &to)
{
    // The search goes on after the inserted text, so a name that itself contains the path is not
    // replaced again without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string withUploadNames(std::string text, const UploadedJob &job)
{
    // names runs parallel to files, so it needs an entry for each of them.
    for (std::size_t i = 0; i < job.files.size(); ++i)
        replaceEvery(text, job.files[i], job.names[i]);
    replaceEvery(text, job.output, job.pdfName);
    return text;
}

}  // namespace

bool ServiceRecords::open(std::string &problem)
{
    // With no report path there is nothing to open, and that counts as success.
    return settings_.reportPath.empty() || machineReport_.open(settings_.reportPath, problem);
}

void ServiceRecords::keep(RunLog &block, const ReportLine *line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (line && machineReport_.isOpen())
        machineReport_.add(*line);
    // The report line is already added by now: turning the log off drops the block alone.
    if (!settings_.logEnabled) {
        block.clear();
        return;
    }
    if (std::optional<LogWriteFailure> failure = writeLog(block, settings_))
        report_.logNotWritten(failure->path, failure->reason);
}

UploadedOutcome convertUploaded(const UploadedJob &job, const ConversionSettings &settings,
                                const RunEngine &engine, const WorkerSettings &workerSettings,
                                ServiceRecords &records)
{
    // The service's own signals are its main thread's business: a request
    // that is under way when the service stops is let finish.
    platform::InterruptionWatch noInterruptions{platform::InterruptionWatch::NoSignals{}};
    WorkerSettings one = workerSettings;
    one.parallel = 1;
    // The one job has index 0, which waitFor(0) below asks for.
    std::vector<WorkerJob> work = {{engineArguments(settings, job.output, job.files), job.files, job.output, 0}};
    Workers workers(engine, std::move(work), one, noInterruptions);
    const WorkerOutcome &worker = workers.waitFor(0);

    RunLog block;
    block.appendLine(timeStampLine(platform::localTime()));
    block.appendLine("Request=" + job.requestId);
    InputQueue queue;
    for (const std::string &file : job.files)
        queue.push_back({file, std::nullopt});
    // The job's records are those of the command line's job, with the
    // uploads' names in place of the spooled files.
    EngineCall made = [&worker](std::vector<std::string> &) { return worker.succeeded() ? 0 : -1; };
    // The worker has already run, so made only passes on its result, 0 or -1, to whichever job
    // function is chosen.
    RunLog jobLog;
    bool converted = job.files.size() == 1
                         ? singleJob(job.files.front(), job.output, settings, jobLog, made)
                         : mergeJob(job.output, queue, settings, jobLog, made);
    const std::string &lines = jobLog.text();
    // The last two characters of the job's log are left off before appendLine adds it. Were the
    // text shorter than two, the length would wrap to a huge number and substr would take it
    // whole.
    block.appendLine(withUploadNames(lines.substr(0, lines.size() - 2), job));

    UploadedOutcome outcome;
    outcome.converted = converted;
    outcome.timedOut = worker.end == WorkerEnd::TimedOut;
    outcome.pages = worker.pages;
    outcome.milliseconds = worker.milliseconds;
    if (!converted)
        outcome.reason = withUploadNames(workerFailureReason(worker, workers.timeoutSeconds(),
                                                             workers.memoryLimit(), passwordsOf(settings)),
                                         job);
    PlannedJob planned;
    planned.inputs = job.files;
    planned.output = job.output;
    planned.shownName = job.pdfName;
    // The line is built from the spooled paths, so its inputs and output must be overwritten
    // before it is kept; the reason had its names replaced above.
    ReportLine line = reportLineOf(planned, job.output, worker, converted, outcome.reason);
    line.inputs = job.names;
    line.output = job.pdfName;
    line.requestId = job.requestId;
    records.keep(block, &line);
    return outcome;
}

}  // namespace xps2pdf
