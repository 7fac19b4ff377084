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
        OutputWatch watch(output);
        mergeJob(output, queue, settings, log, engine);
        if (watch.written())
            settings.lastOutput = output;
    } else {
        for (const InputEntry &entry : queue) {
            std::string output =
                finalName(plannedPath(entry, mode, settings), settings.overwrite);
            OutputWatch watch(output);
            singleJob(entry.path, output, settings, log, engine);
            if (watch.written())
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
