#include "scanner.h"

namespace xps2pdf {

// Placeholder until the scanner lands.
ScanOutcome scan(const std::string &commandLine, ConversionSettings &,
                 const std::function<void()> &openHelp)
{
    if (commandLine.empty()) {
        openHelp();
        return ScanOutcome::NothingToDo;
    }
    return ScanOutcome::Scanned;
}

}  // namespace xps2pdf
