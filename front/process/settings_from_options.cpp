/*
 * Completes the settings that the letter switches began: the long options are copied in, the shard
 * is worked out, and the paths of a --files-from list are added to the inputs. Along the way it
 * refuses combinations that can be judged only when switches and long options are both known. The
 * first refusal ends the work with one usage error. Checks on standard input come before the list
 * is read, because the list may itself come from there.
 */
#include "process/settings_from_options.h"

#include "planning/input_lists.h"
#include "planning/shards.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace xps2pdf {

namespace {

// Refuses what standard input and output cannot be used for: reading
// standard input twice, deleting it, watching it; rebuilding a folder tree
// on standard output, writing it again and again, or deleting sources before
// their PDF is out.
bool streamsUsable(const ProgramOptions &options, const ConversionSettings &settings,
                   Report &report)
{
    // Counts only inputs named by the switches, as the list of --files-from has not been added
    // yet.
    std::size_t fromInput =
        std::count(settings.inputValues.begin(), settings.inputValues.end(), "-");
    bool toOutput = settings.outputPath == "-";
    // The first case that matches gives the only message: with "-i -" twice and -s, the count is 2
    // and just the repeated input is told.
    const char *refused = nullptr;
    if (fromInput > 1)
        refused = "-i - may be given once: standard input is read once";
    else if (fromInput > 0 && options.filesFrom == "-")
        refused = "-i - and --files-from - cannot both read standard input";
    else if (fromInput > 0 && settings.deleteSources)
        refused = "-s cannot delete standard input (-i -)";
    else if (fromInput > 0 && options.watch)
        refused = "--watch cannot watch standard input (-i -)";
    else if (fromInput > 0 && settings.outputPath.empty())
        refused = "-i - needs -o: a PDF file, a folder, or - for standard output";
    else if (toOutput && settings.includeSubfolders && settings.mirrorFolders)
        refused = "-o - cannot rebuild folder trees (-d -#): standard output takes one PDF";
    else if (toOutput && options.watch)
        refused = "--watch cannot write to standard output (-o -)";
    else if (toOutput && settings.deleteSources)
        refused = "-s cannot be used with -o -: the sources would go before the PDF is out";
    if (refused != nullptr)
        report.usageError(refused);
    return refused == nullptr;
}

}  // namespace

// Settings are changed step by step and not restored on failure, so after false the caller must
// not go on with them. The plain copies overwrite what was there, even when the option was not
// given and holds its default.
bool applyOptions(const ProgramOptions &options, ConversionSettings &settings, Report &report)
{
    settings.pdfaLevel = options.pdfaLevel;
    settings.gray = options.gray;
    settings.imageDpi = options.imageDpi;
    settings.jpegQuality = options.jpegQuality;
    settings.maxPixels = options.maxPixels;
    settings.maxPathMiB = options.maxPathMiB;
    settings.maxPartMiB = options.maxPartMiB;
    settings.linearize = options.linearize;
    settings.update = options.update;
    // Only ever turned on here: without --update, the choice the switches made stays.
    if (settings.update)
        settings.overwrite = true;
    settings.reportPath = options.reportPath;
    settings.pageList = options.pageList;
    settings.document = options.document;
    settings.paperWidth = options.paperWidth;
    settings.paperHeight = options.paperHeight;
    settings.fit = options.fit;
    // A width of 0 or less stands for no paper size given.
    if (!settings.fit.empty() && settings.paperWidth <= 0) {
        report.usageError("--fit goes with --paper");
        return false;
    }
    // The reader gets a way to look up environment variables, so a shard may be described by them.
    // Without --shard, index and count keep their initial values.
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
    // Must stay ahead of the list below: with both "-i -" and "--files-from -", reading the list
    // first would use up standard input before the refusal.
    if (!streamsUsable(options, settings, report))
        return false;
    // Listed paths go after the inputs of -i, in the order of the list.
    if (!options.filesFrom.empty()) {
        std::string problem;
        std::optional<std::vector<std::string>> listed =
            readInputList(options.filesFrom, options.nulSeparated, problem);
        if (!listed) {
            report.usageError("--files-from: " + problem);
            return false;
        }
        // A list names files: "-" there is the file of that name.
        for (const std::string &path : *listed)
            settings.inputValues.push_back(path == "-" ? "./-" : path);
    }
    // Whether an option was given is told by its value alone, so --settle with exactly its default
    // value passes without --watch.
    if (!options.watch && (options.settleMilliseconds != ProgramOptions().settleMilliseconds ||
                           options.pollMilliseconds != 0)) {
        report.usageError("--settle and --poll go with --watch");
        return false;
    }
    // A fresh object supplies the defaults to compare with, so the check follows them when they
    // change. Here too, a service option given its default value goes unnoticed.
    const ProgramOptions defaults;
    if (!options.serveAddress &&
        (!options.tokenFile.empty() || options.maxUploadMiB != defaults.maxUploadMiB || options.queue ||
         options.connections != defaults.connections ||
         options.connectionsPerClient != defaults.connectionsPerClient ||
         options.clientTimeoutSeconds != defaults.clientTimeoutSeconds ||
         options.uploadTimeoutSeconds != defaults.uploadTimeoutSeconds)) {
        report.usageError("--token-file, --max-upload, --queue, --connections, --client-connections, "
                          "--client-timeout and --upload-timeout go with --serve");
        return false;
    }
    // The level comes from a long option and the encryption from the switches, so neither parser
    // alone could see the conflict.
    if (!settings.pdfaLevel.empty() && settings.encrypt) {
        report.usageError("--pdfa cannot be combined with encryption (-n, -u, -l, -p): PDF/A "
                          "forbids it");
        return false;
    }
    return true;
}

}  // namespace xps2pdf
