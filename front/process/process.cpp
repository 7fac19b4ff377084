/*
 * Turns the arguments of one process into its exit status. The long options are taken out of the
 * arguments first, and what is left is scanned as letter switches into the settings; applyOptions
 * then joins the two. From there control goes to the service, to a watch of folders, or to a
 * single run that gathers documents, converts them and may open the result. Each path hands its
 * problems to the one Report, and the single run returns the status that Report holds, unless a
 * signal ends the process first.
 */
#include "process/process.h"

#include "command_line/help.h"
#include "command_line/long_options.h"
#include "command_line/scanner.h"
#include "planning/gathered_documents.h"
#include "planning/standard_input.h"
#include "planning/up_to_date.h"
#include "process/settings_from_options.h"
#include "running/conversion_jobs.h"
#include "running/run.h"
#include "running/standard_output.h"
#include "service/service.h"
#include "watch/watch.h"

#include "command_line.h"
#include "interruptions.h"
#include "module_path.h"
#include "pl_main.h"
#include "private_temporary_folder.h"
#include "shell_open.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace xps2pdf {

namespace {

// Empty text counts as blank, since nothing is found in it. Only spaces are skipped: a tab makes
// the text not blank.
bool isBlank(const std::string &text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

// A job count of 0 means the default number of workers. The default timeout is a parameter because
// the service has one of its own, while a run passes the option's own value and so gets it whether
// or not it was given. A memory limit of 512 MiB becomes 536870912 bytes; without one the field
// keeps its initial value.
WorkerSettings workerSettingsOf(const ProgramOptions &options, unsigned defaultTimeout)
{
    WorkerSettings workerSettings;
    workerSettings.parallel = options.jobs > 0 ? options.jobs : defaultParallelWorkers();
    workerSettings.timeoutSeconds = options.timeoutGiven ? options.timeoutSeconds : defaultTimeout;
    if (options.memoryMiB)
        workerSettings.memoryBytes = *options.memoryMiB * 1024 * 1024;
    return workerSettings;
}

// The conversion service: the letter switches and the long options of
// conversion settings are the defaults of every request; documents come in
// requests, so none is named on the command line.
ExitStatus serveRequests(const std::vector<std::string> &arguments, const ProgramOptions &options,
                         const RunEngine &engine, Report &report)
{
    ConversionSettings settings;
    std::string commandLine = platform::joinArguments(arguments);
    if (!isBlank(commandLine) &&
        scan(commandLine, settings, [] {}) == ScanOutcome::NothingToDo)
        return report.status();
    // Checked before applyOptions, which would otherwise read the --files-from list before the
    // option is refused.
    if (!settings.inputValues.empty() || !settings.outputPath.empty() || settings.deleteSources ||
        settings.openResult || !options.filesFrom.empty() || options.watch || options.update ||
        !options.shard.empty()) {
        report.usageError("--serve takes its documents from requests: -i, -o, -s, -v, --files-from, "
                          "--watch, --update and --shard go without it");
        return report.status();
    }
    if (!applyOptions(options, settings, report))
        return report.status();
    // Has to come before the service settings are read, which need the resolved number of workers.
    WorkerSettings workerSettings = workerSettingsOf(options, kServiceTimeoutSeconds);
    ServiceSettings service;
    if (!readServiceSettings(options, workerSettings.parallel, service, report))
        return report.status();
    return runService(settings, service, engine, workerSettings, report);
}

}  // namespace

ExitStatus runProcess(std::vector<std::string> arguments)
{
    return runProcess(std::move(arguments),
                      RunEngine{defaultEngine(), [] { return engine::last_messages(); },
                                [] { return engine::last_pages(); },
                                [] { return engine::last_reason(); },
                                [] { return engine::last_failed_input(); }});
}

// Long options must be taken out before the scan, and the scan must be over before applyOptions,
// whose checks compare both kinds. An error at any step has already been told to report, so the
// function just returns the status.
ExitStatus runProcess(std::vector<std::string> arguments, const RunEngine &engine)
{
    Report report = Report::toStandardError();
    // Taken before the long options are removed. With --gray alone this is true and the later
    // command line is blank, so the scan is skipped; with no arguments at all it is false and the
    // blank line is scanned.
    bool hadWords = !isBlank(platform::joinArguments(arguments));
    ProgramOptions options;
    std::string refused = takeLongOptions(arguments, longOptions(), options);
    if (!refused.empty()) {
        report.usageError(refused);
        return report.status();
    }
    // When both are asked for, the usage text wins.
    if (options.help || options.version) {
        if (!(options.help ? printUsage() : printVersion()))
            report.textNotWritten(options.help ? "usage text" : "version", std::strerror(errno));
        return report.status();
    }
    report.setQuiet(options.quiet);

    ConversionSettings settings;
    settings.helpPath = helpDocumentPath(platform::moduleFolder());
    if (options.serveAddress)
        return serveRequests(arguments, options, engine, report);
    // The help is shown once the whole command line is read: where it may
    // go depends on -o.
    bool helpShown = false;
    // Only notes the request. The same flag later tells gatherDocuments that help was asked for.
    auto openHelp = [&helpShown] { helpShown = true; };
    // Holds settings by reference, so the output path it compares with "-" is the one the scan has
    // put there by the time of the call.
    auto showHelp = [&settings, &report] {
        std::string problem = showHelpDocument(settings.helpPath, settings.outputPath == "-");
        if (!problem.empty())
            report.notOpened(problem);
    };
    // A command line of nothing but long options is not an empty one.
    std::string commandLine = platform::joinArguments(arguments);
    if (!(hadWords && isBlank(commandLine)) &&
        scan(commandLine, settings, openHelp) == ScanOutcome::NothingToDo) {
        showHelp();
        return report.status();
    }
    if (helpShown)
        showHelp();

    if (!applyOptions(options, settings, report))
        return report.status();

    // Comes before the watch and the run, so that no message of theirs can show a password.
    report.hide(passwordsOf(settings));
    WorkerSettings workerSettings = workerSettingsOf(options, options.timeoutSeconds);

    // applyOptions has already refused "-" as input or output together with --watch, so the stream
    // handling below is not needed here. Inputs from a --files-from list are in inputValues by now
    // and count too.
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

    // Standard input and output stand in as files of a folder of the
    // process's own, which goes before the process ends, when a signal ends
    // it too: the signals are held from here on.
    bool fromInput = std::count(settings.inputValues.begin(), settings.inputValues.end(), "-") > 0;
    bool toOutput = settings.outputPath == "-";
    // The order of these two matters: locals are destroyed in reverse, so on a normal return the
    // folder is removed while the signals are still held.
    std::optional<platform::InterruptionWatch> held;
    std::optional<platform::PrivateTemporaryFolder> streams;
    // Given 0, it asks held whether a signal has come in the meantime; without streams held is
    // empty and 0 means carry on.
    auto endIfInterrupted = [&held, &streams](int signal) {
        if (signal == 0 && held)
            signal = held->received();
        if (signal == 0)
            return;
        // A process that ends by a signal runs no destructors, so the folder must be removed
        // explicitly first.
        streams.reset();
        platform::endBySignal(signal);
    };
    if (fromInput || toOutput) {
        held.emplace();
        streams.emplace("xps2pdf-streams-");
        if (!streams->made()) {
            report.standardStreamFailed(streams->problem());
            return report.status();
        }
    }
    if (fromInput) {
        bool interrupted = false;
        std::string problem = spoolStandardInput(settings, streams->pathOf(kStandardInputName),
                                                 held->descriptor(), interrupted);
        // Comes before the problem is looked at, so that an interrupted read ends the process by
        // its signal and is not reported as a failed stream.
        endIfInterrupted(interrupted ? held->received() : 0);
        if (!problem.empty()) {
            report.standardStreamFailed(problem);
            return report.status();
        }
    }
    if (toOutput) {
        writeInPlaceOfStandardOutput(settings, streams->pathOf("stdout.pdf"));
        report.hideProgress();
    }

    InputQueue queue = gatherDocuments(settings, helpShown, arguments, report);
    // Nothing to convert: the status is whatever gathering has reported, and a folder made for the
    // streams goes with its destructor.
    if (queue.empty())
        return report.status();

    RunLog log;
    RunResult run = performRun(settings, queue, log, engine, workerSettings, report);
    // The run has returned by now, so its work on the log is over before the signal ends the
    // process. A signal that the run did not return, but held received, is caught here as well.
    endIfInterrupted(run.interruption);
    if (toOutput) {
        bool interrupted = false;
        std::string problem = copyToStandardOutput(settings, run, held->descriptor(), interrupted);
        // Same order as for the input: the signal first, then the problem.
        endIfInterrupted(interrupted ? held->received() : 0);
        if (!problem.empty())
            report.standardStreamFailed(problem);
        return report.status();  // nothing to open
    }
    // A PDF is opened only after a run that took place and left the name of a last output. Failing
    // to open it is reported, and the status is read after that.
    if (run.ran && settings.openResult && !settings.lastOutput.empty()) {
        std::string problem;
        if (platform::openDocument(settings.lastOutput, problem) != platform::Opened::Started)
            report.notOpened(problem);
    }
    return report.status();
}

}  // namespace xps2pdf
