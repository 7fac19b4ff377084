// Watching folders (--watch): the documents already in the folders are
// converted first, then every document that arrives, once it has been closed
// after writing or moved in and has stayed unchanged for the settle time. Each
// version of a document is converted once; what was converted before the
// watch began is recognised by its up-to-date PDF. Where the file system
// sends no notifications (network shares), the folders are looked through at
// a fixed interval instead.
#pragma once

#include "reporting/report.h"
#include "running/workers.h"
#include "settings.h"

#include <chrono>

namespace xps2pdf {

struct WatchSettings {
    std::chrono::milliseconds settle{2000};
    std::chrono::milliseconds poll{0};  // 0: change notifications
};

// Watches settings.inputValues (folders, and with includeSubfolders every
// folder below them) and converts what arrives as a run would. Runs until
// SIGINT or SIGTERM, which end the process by that signal once the running
// documents have been ended and logged; SIGHUP changes nothing (the log is
// opened anew for each document). Returns only when the watch cannot begin,
// or cannot go on waiting, with the status that says why.
ExitStatus watchFolders(ConversionSettings &settings, const WatchSettings &watch,
                        const RunEngine &engine, const WorkerSettings &workerSettings, Report &report);

}  // namespace xps2pdf
