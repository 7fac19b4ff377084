// Output planning: where every PDF goes.
#pragma once

#include "settings.h"

#include <set>
#include <string>
#include <vector>

namespace xps2pdf {

// Classifies outputPath (made absolute and rewritten in place) and creates
// the output folders. An unusable path, or one whose folders cannot be
// created, is Invalid, with the message for the user in problem.
OutputMode classify(std::string &outputPath, std::string &problem);

// The planned PDF path of one entry in BesideInput or IntoFolder mode; creates
// the folders of a mirrored path.
std::string plannedPath(const InputEntry &entry, OutputMode mode,
                        const ConversionSettings &settings);

// The name a job writes to: the planned path, or with a number appended when
// that name is not free. Without overwrite, a name is free when it is not in
// taken (planned for an earlier job) and nothing stands there but a PDF that
// a failed conversion left (failedBefore: the program's own leftover, which
// the job replaces); with overwrite, when what stands there may be replaced
// (a file nobody may write, or that is no regular file, never is).
// The PDFs there are read with passwords where they are encrypted.
// With overwrite, why the planned name may not be replaced goes to
// notReplaced, where given (empty when it may).
std::string finalName(const std::string &planned, bool overwrite,
                      const std::set<std::string> &taken = {},
                      const std::vector<std::string> &passwords = {},
                      std::string *notReplaced = nullptr);

// One job of a run: the documents it converts and the PDF it writes.
struct PlannedJob {
    std::vector<std::string> inputs;
    std::string output;
    std::string shownName;  // what messages and progress name the job by
    // With overwrite: why the file at the planned name may not be replaced
    // (then output is a numbered name), or empty.
    std::string planned;
    std::string notReplaced;
};

// Every job of a run in mode (not Invalid), in queue order, with its final
// output name, planned before any job starts. A name planned for an earlier
// job counts as taken, so that jobs running side by side never share a name
// that one at a time would have numbered. Creates the folders of mirrored
// paths.
std::vector<PlannedJob> planJobs(OutputMode mode, const InputQueue &queue,
                                 const ConversionSettings &settings);

}  // namespace xps2pdf
