#include "run.h"

#include "archival/archival.h"
#include "control_characters.h"
#include "failure_reason.h"
#include "help.h"
#include "input_gathering.h"
#include "input_lists.h"
#include "long_options.h"
#include "output_planning.h"
#include "run_report.h"
#include "scanner.h"
#include "shards.h"
#include "up_to_date.h"
#include "watch.h"
#include "work_estimate.h"

#include "build_settings.h"
#include "command_line.h"
#include "file_system.h"
#include "interruptions.h"
#include "local_time.h"
#include "module_path.h"
#include "pl_main.h"
#include "shell_open.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace xps2pdf {

namespace {

// The texts no message may show: every password given, and the built-in owner
// password when it is used.
std::vector<std::string> passwordsOf(const ConversionSettings &settings)
{
    std::vector<std::string> passwords = {settings.ownerPassword, settings.userPassword};
    if (settings.encrypt && settings.ownerPassword.empty())
        passwords.push_back(kDefaultOwnerPassword);
    return passwords;
}

// The first argument that names a document, for a command line that named
// no input with -i.
std::string strayDocumentName(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments) {
        if (!argument.empty() && argument[0] != '-' && hasDocumentName(argument))
            return argument;
    }
    return std::string();
}

// Reports what is wrong with each -i value before anything is gathered.
// Returns false when some value named nothing usable.
bool checkInputs(const ConversionSettings &settings, Report &report)
{
    bool allUsable = true;
    for (const std::string &value : settings.inputValues) {
        switch (inputProblem(value)) {
        case InputProblem::None: continue;
        case InputProblem::Missing: report.inputMissing(value); break;
        case InputProblem::NotADocument: report.notADocument(value); break;
        case InputProblem::Unreadable: report.inputUnreadable(value); break;
        case InputProblem::NotRegular: report.notARegularFile(value); break;
        }
        allUsable = false;
    }
    return allUsable;
}

// Gathers the documents of every -i value, reporting the values that name
// nothing usable, and a command line that names no document at all.
InputQueue gatherDocuments(const ConversionSettings &settings, bool helpShown,
                           const std::vector<std::string> &arguments, Report &report)
{
    bool inputsUsable = checkInputs(settings, report);
    InputQueue queue;
    for (const std::string &value : settings.inputValues)
        gather(value, settings.includeSubfolders, queue);
    // Asking for the help document alone is no request to convert.
    bool helpOnly = helpShown && settings.inputValues.empty();
    if (queue.empty() && inputsUsable && !helpOnly)
        report.noDocuments(settings.inputValues.empty(), strayDocumentName(arguments));
    return queue;
}

// The size of the file at path, 0 when there is none.
std::uint64_t fileBytes(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// The report line of a job that ran: what its worker told.
ReportLine reportLineOf(const PlannedJob &job, const std::string &written, const WorkerOutcome &outcome,
                        bool succeeded, const std::string &reason)
{
    ReportLine line;
    line.inputs = job.inputs;
    line.output = written;
    line.status = succeeded ? "converted" : "failed";
    line.pages = succeeded ? outcome.pages : 0;
    line.bytes = succeeded ? fileBytes(written) : 0;
    line.milliseconds = outcome.milliseconds;
    line.workerExit = outcome.exitStatus;
    if (!succeeded)
        line.reason = reason;
    return line;
}

// A job --update left alone: logged and reported as skipped.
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

// Takes the long options that are conversion settings into settings, and
// reads the --files-from list. False after a usage error.
bool applyOptions(const ProgramOptions &options, ConversionSettings &settings, Report &report)
{
    settings.pdfaLevel = options.pdfaLevel;
    settings.gray = options.gray;
    settings.imageDpi = options.imageDpi;
    settings.jpegQuality = options.jpegQuality;
    settings.linearize = options.linearize;
    settings.update = options.update;
    if (settings.update)
        settings.overwrite = true;
    settings.reportPath = options.reportPath;
    settings.pageList = options.pageList;
    settings.document = options.document;
    settings.paperWidth = options.paperWidth;
    settings.paperHeight = options.paperHeight;
    settings.fit = options.fit;
    if (!settings.fit.empty() && settings.paperWidth <= 0) {
        report.usageError("--fit goes with --paper");
        return false;
    }
    if (!options.shard.empty()) {
        std::string problem;
        std::optional<Shard> shard =
            readShard(options.shard, [](const char *name) { return std::getenv(name); }, problem);
        if (!shard) {
            report.usageError("--shard: " + problem);
            return false;
        }
        settings.shardIndex = shard->index;
        settings.shardCount = shard->count;
    }
    if (!options.filesFrom.empty()) {
        std::string problem;
        std::optional<std::vector<std::string>> listed =
            readInputList(options.filesFrom, options.nulSeparated, problem);
        if (!listed) {
            report.usageError("--files-from: " + problem);
            return false;
        }
        settings.inputValues.insert(settings.inputValues.end(), listed->begin(), listed->end());
    }
    if (!options.watch && (options.settleMilliseconds != ProgramOptions().settleMilliseconds ||
                           options.pollMilliseconds != 0)) {
        report.usageError("--settle and --poll go with --watch");
        return false;
    }
    if (!settings.pdfaLevel.empty() && settings.encrypt) {
        report.usageError("--pdfa cannot be combined with encryption (-n, -u, -l, -p): PDF/A "
                          "forbids it");
        return false;
    }
    return true;
}

bool isBlank(const std::string &text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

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
            skipped[i] = std::all_of(job.inputs.begin(), job.inputs.end(), [&job](const std::string &input) {
                return upToDate(job.output, input);
            });
            if (skipped[i])
                continue;
        }
        std::uint64_t estimate = 0;
        for (std::size_t k = 0; ordered && k < job.inputs.size(); ++k)
            estimate += estimatedWork(job.inputs[k]);
        workOf[i] = work.size();
        planOf.push_back(i);
        work.push_back({engineArguments(settings, job.output, job.inputs), job.inputs, job.output,
                        estimate});
    }

    std::size_t toConvert = work.size();
    Workers workers(engine, std::move(work), workerSettings, interruptions);
    std::vector<std::optional<OutputWatch>> watches(plan.size());
    std::size_t started = 0;
    workers.onStart([&](std::size_t w) {
        std::size_t i = planOf[w];
        watches[i].emplace(plan[i].output);
        report.progress(++started, toConvert, shownPath(plan[i].shownName, here));
    });
    std::size_t upToDateCount = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (skipped[i]) {
            if (!settings.watching)
                skipJob(plan[i], log, machineReport);
            ++upToDateCount;
            continue;
        }
        const WorkerOutcome &outcome = workers.waitFor(workOf[i]);
        if (outcome.end == WorkerEnd::NotStarted)
            continue;  // interrupted before its turn; a later job may have run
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
        bool succeeded = mode == OutputMode::MergeIntoFile
                             ? mergeJob(written, queue, settings, log, made, &kept)
                             : singleJob(job.inputs.front(), written, settings, log, made, &kept);
        for (const SourceKept &source : kept)
            report.sourceNotDeleted(shownPath(source.path, here), source.reason);
        std::string reason;
        if (!succeeded) {
            // A merge is named by the document that failed it, where one did.
            std::string failed = mode == OutputMode::MergeIntoFile ? failedInput(outcome.messages)
                                                                   : std::string();
            reason = workerFailureReason(outcome, workers.timeoutSeconds(), workers.memoryLimit(),
                                         passwordsOf(settings));
            report.conversionFailed(shownPath(failed.empty() ? job.shownName : failed, here), reason);
        }
        if (machineReport.isOpen())
            machineReport.add(reportLineOf(job, written, outcome, succeeded, reason));
        if (succeeded) {
            if (unsigned pages = noteCount(outcome.messages, XPS2PDF_FLATTENED_PAGE_NOTE))
                report.pagesFlattened(shownPath(job.shownName, here), pages);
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
    RunResult result{true, workers.interruption()};
    if (!settings.watching)
        keepLog();
    return result;
}

ExitStatus runProcess(std::vector<std::string> arguments)
{
    return runProcess(std::move(arguments),
                      RunEngine{defaultEngine(), [] { return engine::last_messages(); },
                                [] { return engine::last_output(); },
                                [] { return engine::last_pages(); }});
}

ExitStatus runProcess(std::vector<std::string> arguments, const RunEngine &engine)
{
    Report report = Report::toStandardError();
    bool hadWords = !isBlank(platform::joinArguments(arguments));
    ProgramOptions options;
    std::string refused = takeLongOptions(arguments, longOptions(), options);
    if (!refused.empty()) {
        report.usageError(refused);
        return report.status();
    }
    if (options.help || options.version) {
        if (!(options.help ? printUsage() : printVersion()))
            report.textNotWritten(options.help ? "usage text" : "version", std::strerror(errno));
        return report.status();
    }
    report.setQuiet(options.quiet);

    ConversionSettings settings;
    settings.helpPath = helpDocumentPath(platform::moduleFolder());
    bool helpShown = false;
    auto openHelp = [&settings, &helpShown] {
        showHelpDocument(settings.helpPath);
        helpShown = true;
    };
    // A command line of nothing but long options is not an empty one.
    std::string commandLine = platform::joinArguments(arguments);
    if (!(hadWords && isBlank(commandLine)) &&
        scan(commandLine, settings, openHelp) == ScanOutcome::NothingToDo)
        return report.status();

    if (!applyOptions(options, settings, report))
        return report.status();

    report.hide(passwordsOf(settings));
    WorkerSettings workerSettings;
    workerSettings.parallel = options.jobs > 0 ? options.jobs : defaultParallelWorkers();
    workerSettings.timeoutSeconds = options.timeoutSeconds;
    if (options.memoryMiB)
        workerSettings.memoryBytes = *options.memoryMiB * 1024 * 1024;

    if (options.watch) {
        if (settings.inputValues.empty()) {
            report.usageError("--watch needs the folders to watch, each with -i");
            return report.status();
        }
        if (!checkInputs(settings, report))
            return report.status();
        WatchSettings watch;
        watch.settle = std::chrono::milliseconds(options.settleMilliseconds);
        watch.poll = std::chrono::milliseconds(options.pollMilliseconds);
        return watchFolders(settings, watch, engine, workerSettings, report);
    }

    InputQueue queue = gatherDocuments(settings, helpShown, arguments, report);
    if (queue.empty())
        return report.status();

    RunLog log;
    RunResult run = performRun(settings, queue, log, engine, workerSettings, report);
    if (run.interruption != 0)
        platform::endBySignal(run.interruption);
    if (run.ran && settings.openResult && !settings.lastOutput.empty())
        platform::openDocument(settings.lastOutput);
    return report.status();
}

}  // namespace xps2pdf
