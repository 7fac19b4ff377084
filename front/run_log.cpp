#include "run_log.h"

#include "output_planning.h"

#include "file_system.h"
#include "module_path.h"

#include <cstdio>

namespace xps2pdf {

void RunLog::appendLine(const std::string &text)
{
    text_ += text;
    text_ += "\r\n";
}

std::string timeStampLine(const platform::LocalTime &time)
{
    char line[64];
    std::snprintf(line, sizeof line, "%d/%02d/%02d %d:%02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return line;
}

namespace {

// The day's log file beside the executable, such as "2016_02_24.log".
std::string dailyLogPath()
{
    platform::LocalTime today = platform::localTime();
    char name[32];
    std::snprintf(name, sizeof name, "%d_%02d_%02d.log", today.year, today.month, today.day);
    return platform::moduleFolder() + name;
}

}  // namespace

void writeLog(RunLog &log, const ConversionSettings &settings)
{
    std::string path = settings.logPath;
    if (!path.empty())
        createFolderChain(path);
    else
        path = dailyLogPath();
    platform::appendToFile(path, log.text());
    log.clear();
}

}  // namespace xps2pdf
