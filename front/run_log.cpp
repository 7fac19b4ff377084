#include "run_log.h"

namespace xps2pdf {

void RunLog::appendLine(const std::string &text)
{
    text_ += text;
    text_ += "\r\n";
}

// Placeholders until the log file lands.
std::string timeStampLine(const platform::LocalTime &)
{
    return std::string();
}

void writeLog(RunLog &log, const ConversionSettings &)
{
    log.clear();
}

}  // namespace xps2pdf
