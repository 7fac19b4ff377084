#include "process/process.h"

#include "command_line/help.h"
#include "command_line/long_options.h"
#include "command_line/scanner.h"
#include "planning/gathered_documents.h"
#include "planning/up_to_date.h"
#include "process/settings_from_options.h"
#include "running/conversion_jobs.h"
#include "running/run.h"
#include "watch/watch.h"

#include "command_line.h"
#include "interruptions.h"
#include "module_path.h"
#include "pl_main.h"
#include "shell_open.h"

#include <cerrno>
#include <cstring>

namespace xps2pdf {

namespace {

bool isBlank(const std::string &text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

ExitStatus runProcess(std::vector<std::string> arguments)
{
    return runProcess(std::move(arguments),
                      RunEngine{defaultEngine(), [] { return engine::last_messages(); },
                                [] { return engine::last_output(); },
                                [] { return engine::last_pages(); },
                                [] { return engine::last_reason(); },
                                [] { return engine::last_failed_input(); }});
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
