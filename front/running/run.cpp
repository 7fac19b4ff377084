#include "running/run.h"

#include "archival/archival.h"
#include "planning/output_planning.h"
#include "planning/shards.h"
#include "planning/up_to_date.h"
#include "planning/work_estimate.h"
#include "reporting/run_report.h"
#include "reporting/stream_names.h"
#include "running/failure_reason.h"
#include "running/held_sources.h"
#include "running/job_records.h"
#include "running/opened_folders.h"

#include "file_system.h"
#include "folder_steps.h"
#include "interruptions.h"
#include "local_time.h"

#include <algorithm>
#include <optional>

namespace xps2pdf {

namespace {

// Tells whether a job left a file of its own at output: a regular file that
// was not there when the watch began. A job writes its output under another
// name and then gives it the output's name, so what it wrote is always a new
// file.
class OutputWatch {
public:
    explicit OutputWatch(const std::string &output)
        : output_(output), existed_(platform::regularFileIdentity(output, before_))
    {
    }

    bool written() const
    {
        platform::FileIdentity now;
        return platform::regularFileIdentity(output_, now) && (!existed_ || !(now == before_));
    }

private:
    std::string output_;
    platform::FileIdentity before_;
    bool existed_;
};

}  // namespace

RunResult performRun(ConversionSettings &settings, const InputQueue &queue, RunLog &log,
                     const RunEngine &engine, const WorkerSettings &workerSettings, Report &report)
{
    if (queue.empty())
        return {};
    std::string problem;
    OutputMode mode = classify(settings.outputPath, problem);
    if (mode == OutputMode::Invalid) {
        report.outputRefused(problem);
        return {};
    }

    // A shard converts its share of the documents; a merge is one job and
    // cannot be shared out.
    InputQueue shardQueue;
    const InputQueue *documents = &queue;
    if (settings.shardCount > 0) {
        if (mode == OutputMode::MergeIntoFile) {
            report.usageError("--shard cannot be used with a merge into one PDF");
            return {};
        }
        Shard shard{settings.shardIndex, settings.shardCount};
        for (const InputEntry &entry : queue) {
            if (inShard(entry, shard))
                shardQueue.push_back(entry);
        }
        documents = &shardQueue;
        if (shardQueue.empty())
            return {true, 0};
    }
    RunReport machineReport;
    if (!settings.reportPath.empty()) {
        std::string reportProblem;
        if (!machineReport.open(settings.reportPath, reportProblem)) {
            report.outputRefused(reportProblem);
            return {};
        }
    }

    // From here on an interruption ends the workers and still writes the log.
    platform::InterruptionWatch interruptions(!settings.watching);
    std::string here = platform::makeAbsolute("./");
    auto shown = [&settings, &here](const std::string &path) {
        return shownPath(withStreamsNamed(path, settings), here);
    };
    auto keepLog = [&settings, &log, &report] {
        if (!settings.logEnabled)
            return;
        if (std::optional<LogWriteFailure> failure = writeLog(log, settings))
            report.logNotWritten(failure->path, failure->reason);
    };
    // A run's block starts with its date; a watch writes a block for each
    // document as it ends.
    if (!settings.watching)
        log.appendLine(timeStampLine(platform::localTime()));
    std::vector<PlannedJob> plan = planJobs(mode, *documents, settings);
    // The documents a job converts: all of them for a merge.
    auto entriesOf = [mode, documents](std::size_t job) {
        std::vector<const InputEntry *> entries;
        if (mode == OutputMode::MergeIntoFile) {
            for (const InputEntry &entry : *documents)
                entries.push_back(&entry);
        } else {
            entries.push_back(&(*documents)[job]);
        }
        return entries;
    };
    // Runs hold their folders and each source open until it is logged.
    platform::allowMostDescriptors();
    OpenedFolders folders;
    std::vector<std::string> engineOutput(plan.size());
    std::vector<std::vector<std::string>> engineInputs(plan.size());
    // With --update, a job whose PDF is complete and as new as its sources
    // is not run at all.
    std::vector<bool> skipped(plan.size(), false);
    std::vector<std::size_t> workOf(plan.size(), 0), planOf;
    std::vector<WorkerJob> work;
    // The estimates order the jobs of several workers; one job, or one worker
    // at a time, goes in queue order without reading the packages.
    bool ordered = plan.size() > 1 && workerSettings.parallel > 1;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedJob &job = plan[i];
        if (settings.update) {
            skipped[i] = std::all_of(job.inputs.begin(), job.inputs.end(), [&job, &settings](const std::string &input) {
                return upToDate(job.output, input, settings);
            });
            if (skipped[i])
                continue;
        }
        std::uint64_t estimate = 0;
        for (std::size_t k = 0; ordered && k < job.inputs.size(); ++k)
            estimate += estimatedWork(job.inputs[k]);
        workOf[i] = work.size();
        planOf.push_back(i);
        engineOutput[i] = folders.throughFolder(job.output);
        for (const InputEntry *entry : entriesOf(i))
            engineInputs[i].push_back(folders.throughFolder(entry->path, entry->scanRoot));
        work.push_back({engineArguments(settings, engineOutput[i], engineInputs[i]), job.inputs,
                        job.output, estimate});
    }

    std::size_t toConvert = work.size();
    Workers workers(engine, std::move(work), workerSettings, interruptions);
    std::vector<std::optional<OutputWatch>> watches(plan.size());
    // Each job's sources are held open and locked from just before it starts
    // until it has been logged; a document another process holds is left to
    // it, and one a watch finds converted once it holds it is passed over.
    // The engine reads each source held as the file held, not by its name,
    // which another user of its folder may have changed by then.
    std::vector<HeldJob> held(plan.size());
    std::size_t started = 0;
    workers.onStart([&](std::size_t w, std::vector<std::string> &arguments) {
        std::size_t i = planOf[w];
        std::vector<const InputEntry *> entries = entriesOf(i);
        std::string why, concerning;
        HoldResult result = held[i].hold(entries, settings.watching, why, concerning, &folders);
        if (result != HoldResult::Held) {
            // A watch forgets a document that is gone without a word.
            if (result != HoldResult::Gone || !settings.watching)
                report.passedOver(shown(concerning), why);
            return false;
        }
        if (settings.watching && convertedBefore(*entries.front(), mode, settings)) {
            held[i].release();
            return false;
        }
        arguments = engineArguments(settings, engineOutput[i],
                                    held[i].engineInputs(entries, engineInputs[i]));
        watches[i].emplace(engineOutput[i]);
        report.progress(++started, toConvert, shown(plan[i].shownName));
        return true;
    });
    // A report that cannot be written is said once, as the log is.
    auto reportWritten = [&settings, &machineReport, &report] {
        if (std::optional<std::string> reason = machineReport.takeFailure())
            report.textNotWritten("report " + settings.reportPath, *reason);
    };
    std::size_t upToDateCount = 0, failedJobs = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (skipped[i]) {
            if (!settings.watching)
                skipJob(plan[i], log, machineReport);
            reportWritten();
            ++upToDateCount;
            continue;
        }
        WorkerOutcome outcome = workers.waitFor(workOf[i]);
        if (outcome.end == WorkerEnd::NotStarted)
            continue;  // interrupted before its turn, or passed over; a later job may have run
        // The engine named its files through their opened folders.
        std::string writtenAt = outcome.output.empty() ? engineOutput[i] : outcome.output;
        auto asNamed = [&folders, &held, i](const std::string &text) {
            return folders.asNamed(held[i].asNamed(text));
        };
        outcome.output = asNamed(outcome.output);
        outcome.messages = asNamed(outcome.messages);
        outcome.reason = asNamed(outcome.reason);
        outcome.failedInput = asNamed(outcome.failedInput);
        report.documentFinished();
        // The job's engine call is the one its worker made.
        EngineCall made = [&outcome](std::vector<std::string> &) {
            return outcome.succeeded() ? 0 : -1;
        };
        const PlannedJob &job = plan[i];
        // The name may have been taken since it was planned (another run,
        // another program): the engine then wrote the next free one.
        const std::string &written = outcome.output.empty() ? job.output : outcome.output;
        if (settings.watching)
            log.appendLine(timeStampLine(platform::localTime()));
        std::vector<SourceKept> kept;
        SourceRemoval remove = [&held, i](const std::string &path) { return held[i].remove(path); };
        bool succeeded = mode == OutputMode::MergeIntoFile
                             ? mergeJob(written, queue, settings, log, made, &kept, remove, writtenAt)
                             : singleJob(job.inputs.front(), written, settings, log, made, &kept,
                                         remove, writtenAt);
        held[i].release();
        for (const SourceKept &source : kept)
            report.sourceNotDeleted(shown(source.path), source.reason);
        std::string reason;
        if (!succeeded) {
            reason = withStreamsNamed(workerFailureReason(outcome, workers.timeoutSeconds(),
                                                          workers.memoryLimit(),
                                                          passwordsOf(settings)),
                                      settings);
            if (!job.notReplaced.empty())
                reason = "cannot replace " + shown(job.planned) + " (" + job.notReplaced +
                         "): " + reason;
            // A merge is named by the document that failed it, where one did
            // (a merge of one document is that document's conversion).
            if (mode == OutputMode::MergeIntoFile && !outcome.failedInput.empty())
                report.conversionFailed(shown(outcome.failedInput),
                                        job.inputs.size() > 1
                                            ? reason + ", merged into " + shown(job.shownName)
                                            : reason);
            else
                report.conversionFailed(shown(job.shownName), reason);
            ++failedJobs;
        }
        if (machineReport.isOpen()) {
            ReportLine line = reportLineOf(job, written, outcome, succeeded, reason);
            for (std::string &input : line.inputs)
                input = withStreamsNamed(input, settings);
            line.output = withStreamsNamed(line.output, settings);
            machineReport.add(line);
        }
        reportWritten();
        if (succeeded && !job.notReplaced.empty())
            report.outputNotReplaced(shown(job.shownName), shown(job.planned), job.notReplaced,
                                     shown(written));
        if (succeeded) {
            if (unsigned pages = noteCount(outcome.messages, XPS2PDF_FLATTENED_PAGE_NOTE))
                report.pagesFlattened(shown(job.shownName), pages);
        }
        if (!outcome.output.empty())
            settings.lastOutput = outcome.output;
        else if (watches[i] && watches[i]->written())
            settings.lastOutput = job.output;
        if (settings.watching)
            keepLog();
    }
    report.endProgress();
    if (upToDateCount > 0 && !settings.watching)
        report.upToDate(upToDateCount);
    RunResult result{true, workers.interruption(), failedJobs};
    if (!settings.watching)
        keepLog();
    return result;
}

}  // namespace xps2pdf
