#include "process/settings_from_options.h"

#include "planning/input_lists.h"
#include "planning/shards.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace xps2pdf {

bool applyOptions(const ProgramOptions &options, ConversionSettings &settings, Report &report)
{
    settings.pdfaLevel = options.pdfaLevel;
    settings.gray = options.gray;
    settings.imageDpi = options.imageDpi;
    settings.jpegQuality = options.jpegQuality;
    settings.linearize = options.linearize;
    settings.update = options.update;
    if (settings.update)
        settings.overwrite = true;
    settings.reportPath = options.reportPath;
    settings.pageList = options.pageList;
    settings.document = options.document;
    settings.paperWidth = options.paperWidth;
    settings.paperHeight = options.paperHeight;
    settings.fit = options.fit;
    if (!settings.fit.empty() && settings.paperWidth <= 0) {
        report.usageError("--fit goes with --paper");
        return false;
    }
    if (!options.shard.empty()) {
        std::string problem;
        std::optional<Shard> shard =
            readShard(options.shard, [](const char *name) { return std::getenv(name); }, problem);
        if (!shard) {
            report.usageError("--shard: " + problem);
            return false;
        }
        settings.shardIndex = shard->index;
        settings.shardCount = shard->count;
    }
    if (!options.filesFrom.empty()) {
        std::string problem;
        std::optional<std::vector<std::string>> listed =
            readInputList(options.filesFrom, options.nulSeparated, problem);
        if (!listed) {
            report.usageError("--files-from: " + problem);
            return false;
        }
        settings.inputValues.insert(settings.inputValues.end(), listed->begin(), listed->end());
    }
    if (!options.watch && (options.settleMilliseconds != ProgramOptions().settleMilliseconds ||
                           options.pollMilliseconds != 0)) {
        report.usageError("--settle and --poll go with --watch");
        return false;
    }
    const ProgramOptions defaults;
    if (!options.serveAddress &&
        (!options.tokenFile.empty() || options.maxUploadMiB != defaults.maxUploadMiB || options.queue ||
         options.connections != defaults.connections ||
         options.connectionsPerClient != defaults.connectionsPerClient ||
         options.clientTimeoutSeconds != defaults.clientTimeoutSeconds)) {
        report.usageError("--token-file, --max-upload, --queue, --connections, --client-connections and "
                          "--client-timeout go with --serve");
        return false;
    }
    if (!settings.pdfaLevel.empty() && settings.encrypt) {
        report.usageError("--pdfa cannot be combined with encryption (-n, -u, -l, -p): PDF/A "
                          "forbids it");
        return false;
    }
    return true;
}

}  // namespace xps2pdf
