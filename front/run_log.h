// The run log: the record of one run, written to the log file at its end.
#pragma once

#include "settings.h"

#include "local_time.h"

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

// Appends the log's text to the log file (logPath, or the day's file beside
// the executable) and empties the log, whether or not the file was written.
void writeLog(RunLog &log, const ConversionSettings &settings);

}  // namespace xps2pdf
