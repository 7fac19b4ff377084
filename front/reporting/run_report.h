// The machine-readable report (--report FILE): one JSON object a line for
// each document, written as it finishes. Each line is one write on a file
// opened for appending, so that many runs (shards on many machines writing
// into one shared folder) can add to one report without tearing lines.
//
// Fields: "input" (the document; in a merge, every input as an array),
// "output" (the PDF), "status" ("converted", "failed" or "skipped"),
// "pages" (of the PDF written), "bytes" (of the PDF written), "ms" (how long
// its worker ran), "worker_exit" (the worker's exit status, or 128 plus the
// signal that ended it; null when none ran) and "reason" (why it failed, or
// null); a line of the service adds "request_id" (the id its answer
// carried in X-Request-Id). Passwords never appear: reasons are the messages' own, with every
// password replaced. Names and reasons are written as the log writes them
// (escapeToUtf8): control characters, and bytes that are not UTF-8, as
// escapes that read back to the very bytes.
#pragma once

#include "file_descriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xps2pdf {

struct ReportLine {
    std::vector<std::string> inputs;
    std::string output;
    std::string status;
    long pages = 0;
    std::uint64_t bytes = 0;
    std::uint64_t milliseconds = 0;
    std::optional<int> workerExit;
    std::optional<std::string> reason;
    std::optional<std::string> requestId;
};

// A JSON string of text: quotes, backslashes and control characters
// escaped, bytes that are not well-formed UTF-8 written as the characters of
// their values.
std::string jsonString(const std::string &text);

// One line of the report, with its newline.
std::string reportLine(const ReportLine &line);

class RunReport {
  public:
    // Opens path for appending (creating it); false, with the reason, when it
    // cannot be.
    bool open(const std::string &path, std::string &problem);
    bool isOpen() const { return file_.valid(); }
    // Appends the line in one write; false when the write failed.
    bool add(const ReportLine &line);
    // Why a write failed, once: the reason of the run's first failed
    // write, the first time it is asked for; nothing otherwise.
    std::optional<std::string> takeFailure();

  private:
    platform::FileDescriptor file_;
    std::optional<std::string> failure_;
    bool failed_ = false;
};

}  // namespace xps2pdf
