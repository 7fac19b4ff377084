// Conversion jobs: hand documents to the engine and record the outcome.
#pragma once

#include "reporting/run_log.h"
#include "settings.h"

#include <functional>
#include <string>
#include <vector>

namespace xps2pdf {

// The engine entry a job calls: the argument list, returning 0 for success.
using EngineCall = std::function<int(std::vector<std::string> &arguments)>;

// The engine of the program (pl_main).
EngineCall defaultEngine();

// The argument list of one engine call, with inputs after every switch
// (inputs may come with the "-wInputName=" switches that name them).
std::vector<std::string> engineArguments(const ConversionSettings &settings,
                                         const std::string &finalName,
                                         const std::vector<std::string> &inputs);

// A source that -s was to delete and that stays, and why.
struct SourceKept {
    std::string path;
    std::string reason;
};

// Removes a converted source for -s, and tells why it stays (empty when it
// went). Without one, the source's name is removed unless it is read-only.
using SourceRemoval = std::function<std::string(const std::string &path)>;

// Converts one document to finalName. Returns true on success. Sources that
// -s could not delete are added to kept, when given. writtenAt is where the
// PDF is looked for once the engine is done (finalName when empty): the
// engine is given the same name.
bool singleJob(const std::string &path, const std::string &finalName,
               const ConversionSettings &settings, RunLog &log, const EngineCall &engine,
               std::vector<SourceKept> *kept = nullptr, const SourceRemoval &remove = {},
               const std::string &writtenAt = std::string());

// Converts every queued document, in order, into finalName.
bool mergeJob(const std::string &finalName, const InputQueue &queue,
              const ConversionSettings &settings, RunLog &log, const EngineCall &engine,
              std::vector<SourceKept> *kept = nullptr, const SourceRemoval &remove = {},
              const std::string &writtenAt = std::string());

}  // namespace xps2pdf
