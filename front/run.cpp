#include "run.h"

#include "input_gathering.h"
#include "output_planning.h"
#include "scanner.h"

#include "file_system.h"
#include "local_time.h"
#include "module_path.h"
#include "shell_open.h"

namespace xps2pdf {

namespace {

// Runs job and tells whether it left a file of its own at output: a regular
// file that was not there before. A job writes its output under another name
// and then gives it the output's name, so what it wrote is always a new file.
template <typename Job>
bool writesOutput(const std::string &output, Job job)
{
    platform::FileIdentity before, after;
    bool existed = platform::regularFileIdentity(output, before);
    job();
    return platform::regularFileIdentity(output, after) && (!existed || !(after == before));
}

}  // namespace

bool performRun(ConversionSettings &settings, const InputQueue &queue, RunLog &log,
                const EngineCall &engine)
{
    if (queue.empty())
        return false;
    OutputMode mode = classify(settings.outputPath);
    if (mode == OutputMode::Invalid)
        return false;

    log.appendLine(timeStampLine(platform::localTime()));
    if (mode == OutputMode::MergeIntoFile) {
        std::string output = finalName(settings.outputPath, settings.overwrite);
        if (writesOutput(output, [&] { mergeJob(output, queue, settings, log, engine); }))
            settings.lastOutput = output;
    } else {
        for (const InputEntry &entry : queue) {
            std::string output =
                finalName(plannedPath(entry, mode, settings), settings.overwrite);
            if (writesOutput(output, [&] { singleJob(entry.path, output, settings, log, engine); }))
                settings.lastOutput = output;
        }
    }
    if (settings.logEnabled)
        writeLog(log, settings);
    return true;
}

void runProcess(const std::string &commandLine)
{
    ConversionSettings settings;
    settings.helpPath = platform::moduleFolder() + "help.html";

    auto openHelp = [&settings] { platform::openHelpDocument(settings.helpPath); };
    if (scan(commandLine, settings, openHelp) == ScanOutcome::NothingToDo)
        return;

    InputQueue queue;
    for (const std::string &value : settings.inputValues)
        gather(value, settings.includeSubfolders, queue);

    RunLog log;
    if (performRun(settings, queue, log, defaultEngine()) && settings.openResult &&
        !settings.lastOutput.empty())
        platform::openDocument(settings.lastOutput);
}

}  // namespace xps2pdf
