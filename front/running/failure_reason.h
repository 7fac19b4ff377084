// Why a conversion failed, in a few words: the reason the engine told (the
// first fault that cost content), or, where it told none, taken from what it
// printed while it tried: the first line that tells about the document. Pure
// functions, so that they serve the engine called in this process and an
// engine whose messages come from elsewhere alike.
#pragma once

#include "running/workers.h"

#include <string>
#include <vector>

namespace xps2pdf {

// The first relevant line of messages: blank lines, the engine's notes that
// say only that something failed and the libraries' warnings (a sound
// document can print them) are passed over, and a line naming an error is
// preferred to any other. Every text of secrets (passwords) in it is
// replaced by "***". When no line tells anything, a plain "conversion
// failed".
std::string failureReason(const std::string &messages, const std::vector<std::string> &secrets);

// How many times the engine's messages give the note (a line of its own,
// with " (N times)" after it when more than once); 0 when they do not.
unsigned noteCount(const std::string &messages, const std::string &note);

// Why a job whose worker ended as outcome tells failed: the engine's reason
// when the worker told one (else one from its messages), or how the worker
// ended, as in "killed after
// 600 s (--timeout)" or "crashed (signal 11)". timeoutSeconds and
// memoryLimit (bytes, 0 for none) are the limits the worker had.
std::string workerFailureReason(const WorkerOutcome &outcome, unsigned timeoutSeconds,
                                std::uint64_t memoryLimit, const std::vector<std::string> &secrets);

}  // namespace xps2pdf
