#include "running/failure_reason.h"

#include "reporting/report.h"

#include "output_staging.h"
#include "pl_main.h"

#include <csignal>
#include <cstdio>
#include <sstream>

namespace xps2pdf {

namespace {

const std::size_t kLongestReason = 160;

std::string trimmed(const std::string &line)
{
    const char *blanks = " \t\r\n";
    std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

bool contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

// Lines the engine prints around any failure, which say nothing of its
// cause, and the warnings of the libraries under it, which sound documents
// print too.
bool tellsNothing(const std::string &line)
{
    static const char *const notes[] = {
        "interpreter exited with error code",
        "libpng warning",
        "libtiff warning",
        "TIFFReadDirectory: Warning",
        "Warning, ",
        "Corrupt JPEG data",
        "Premature end of JPEG",
        "FreeType",
        "Unrecoverable error",
        "Usage:",
        "GPL Ghostscript",
        "Copyright (C)",
        "This software is supplied under",
        "see the file COPYING",
    };
    for (const char *note : notes) {
        if (contains(line, note))
            return true;
    }
    return false;
}

bool namesAnError(const std::string &line)
{
    static const char *const words[] = {"rror",    "Unable",  "unable",   "cannot",  "Cannot",
                                        "failed",  "Failed",  "killed",   "invalid", "Invalid",
                                        "missing", "Missing", "not found"};
    for (const char *word : words) {
        if (contains(line, word))
            return true;
    }
    return false;
}

// A line no longer than kLongestReason bytes, cut at a character boundary.
std::string shortened(std::string line)
{
    if (line.size() <= kLongestReason)
        return line;
    std::size_t end = kLongestReason;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
        --end;
    return line.substr(0, end) + "...";
}

}  // namespace

using engine::kExistingFileKept;

std::string failureReason(const std::string &messages, const std::vector<std::string> &secrets)
{
    std::string firstError;
    std::string firstOther;
    std::string kept;
    std::istringstream lines(messages);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        // What became of a file at the output's name is told after the reason.
        if (line.rfind(kExistingFileKept, 0) == 0) {
            kept = "the existing file " + line.substr(sizeof kExistingFileKept - 1);
            continue;
        }
        if (line.empty() || tellsNothing(line))
            continue;
        if (namesAnError(line)) {
            if (firstError.empty())
                firstError = line;
        } else if (firstOther.empty()) {
            firstOther = line;
        }
    }
    std::string reason = !firstError.empty() ? firstError : firstOther;
    if (reason.empty())
        reason = "conversion failed";
    // Hidden before shortening, so that no part of a password is left at the
    // cut; what became of an existing file is told whole.
    reason = shortened(withSecretsHidden(reason, secrets));
    if (!kept.empty())
        reason += "; " + withSecretsHidden(kept, secrets);
    return reason;
}

std::string workerFailureReason(const WorkerOutcome &outcome, unsigned timeoutSeconds,
                                std::uint64_t memoryLimit, const std::vector<std::string> &secrets)
{
    const std::uint64_t mebibyte = 1024 * 1024;
    switch (outcome.end) {
    case WorkerEnd::Reported:
        break;
    case WorkerEnd::NotStarted:
    case WorkerEnd::Interrupted:
        return "interrupted";
    case WorkerEnd::TimedOut:
        return "killed after " + std::to_string(timeoutSeconds) + " s (--timeout)";
    case WorkerEnd::OutOfMemory:
        if (memoryLimit == 0)
            return "ran out of memory";
        return "ran out of memory (" + std::to_string(memoryLimit / mebibyte) + " MiB, --memory)";
    case WorkerEnd::Crashed:
        // Without a signal of ours, SIGKILL comes from the system when it runs
        // out of memory.
        if (outcome.signal == SIGKILL)
            return "killed (signal 9), perhaps for want of memory";
        return "crashed (signal " + std::to_string(outcome.signal) + ")";
    case WorkerEnd::Silent:
        if (outcome.signal < 0)
            return "no worker process could be started";
        return "ended without a result (exit status " + std::to_string(outcome.signal) + ")";
    }
    if (!outcome.reason.empty()) {
        // What became of an existing file is told whole.
        std::size_t kept = outcome.reason.find("; the existing file ");
        std::string cause = outcome.reason.substr(0, kept);
        std::string after = kept == std::string::npos ? std::string() : outcome.reason.substr(kept);
        return shortened(withSecretsHidden(cause, secrets)) + withSecretsHidden(after, secrets);
    }
    return failureReason(outcome.messages, secrets);
}

unsigned noteCount(const std::string &messages, const std::string &note)
{
    std::size_t start = 0;
    while (start < messages.size()) {
        std::size_t end = messages.find('\n', start);
        if (end == std::string::npos)
            end = messages.size();
        std::string line = messages.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, note.size(), note) != 0)
            continue;
        std::string rest = line.substr(note.size());
        if (rest.empty())
            return 1;
        unsigned times = 0;
        char after = '\0';
        if (std::sscanf(rest.c_str(), " (%u times%c", &times, &after) == 2 && after == ')')
            return times;
    }
    return 0;
}

}  // namespace xps2pdf
