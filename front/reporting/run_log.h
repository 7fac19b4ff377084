// The run log: the record of one run, written to the log file at its end.
#pragma once

#include "settings.h"

#include "local_time.h"

#include <optional>
#include <string>

namespace xps2pdf {

class RunLog {
  public:
    // Adds text and CR LF.
    void appendLine(const std::string &text);
    const std::string &text() const { return text_; }
    void clear() { text_.clear(); }

  private:
    std::string text_;
};

// "2016/02/24 7:00:20": the line that starts a run's block.
std::string timeStampLine(const platform::LocalTime &time);

// The day's log file, such as "/home/ann/.local/state/xps2pdf/2016_02_24.log",
// in the xps2pdf folder of stateHome (ending in '/'); empty when stateHome is.
std::string dailyLogPath(const std::string &stateHome, const platform::LocalTime &today);

// Where a log was to go, and why it could not be written there.
struct LogWriteFailure {
    std::string path;
    std::string reason;
};

// Appends the log's text to the log file (logPath, or the day's file in the
// user's state folder, whose folders are created as needed) and empties the
// log, whether or not the file was written. Returns what went wrong, if
// anything.
std::optional<LogWriteFailure> writeLog(RunLog &log, const ConversionSettings &settings);

}  // namespace xps2pdf
