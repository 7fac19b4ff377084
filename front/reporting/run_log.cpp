/*
 * Collects a run's lines in memory and appends them to a log file in one go. Without a configured
 * path, writeLog() takes the day's file from dailyLogPath(), and gives up before creating folders
 * if the state home's base is missing.
 */
#include "reporting/run_log.h"

#include "file_system.h"
#include "user_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

std::string dailyLogPath(const std::string &stateHome, const platform::LocalTime &today)
{
    if (stateHome.empty())
        return std::string();
    char name[32];
    std::snprintf(name, sizeof name, "%d_%02d_%02d.log", today.year, today.month, today.day);
    return stateHome + "xps2pdf/" + name;
}

std::optional<LogWriteFailure> writeLog(RunLog &log, const ConversionSettings &settings)
{
    std::string path = settings.logPath;
    if (path.empty()) {
        path = dailyLogPath(platform::stateHome(), platform::localTime());
        // The log's folders are made below a home that exists, never the
        // home itself.
        std::string missing = platform::missingStateBase();
        // An empty path is left to the check below, which gives its own reason.
        if (!path.empty() && !missing.empty()) {
            log.clear();
            return LogWriteFailure{path, "the folder " + missing + " does not exist"};
        }
    }
    if (path.empty()) {
        log.clear();
        return LogWriteFailure{"", "no home folder is known"};
    }
    platform::createFolderChain(path);
    // Clears an errno left by createFolderChain(), so that the reason reported is the append's; 0
    // after a failure means no cause is known.
    errno = 0;
    bool written = platform::appendToFile(path, log.text());
    int error = errno;
    // Emptied after a failure too, so that a watch, which writes after each document, does not
    // carry old blocks into the next.
    log.clear();
    if (written)
        return std::nullopt;
    return LogWriteFailure{path, error != 0 ? std::strerror(error) : "it could not be written"};
}

}  // namespace xps2pdf
