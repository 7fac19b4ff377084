// Copying everything from one descriptor to another (a pipe, a terminal, a
// file), ending early when an interruption comes, as a run waiting on a
// pipe must.
#pragma once

namespace platform {

enum class CopyEnd {
    Done,         // everything up to the end of from was written to to
    ReadFailed,   // error tells why
    WriteFailed,  // error tells why (EPIPE: the reader has gone)
    Interrupted,  // interruptions became readable first
};

struct CopyResult {
    CopyEnd end = CopyEnd::Done;
    int error = 0;
};

// Copies from from to to until from ends. Waits on interruptions too (a
// descriptor readable when an interruption is waiting, as
// InterruptionWatch::descriptor(); -1 for none). SIGPIPE is ignored while it
// copies, so that a reader that has gone ends the copy instead of the
// process.
CopyResult copyStream(int from, int to, int interruptions);

}  // namespace platform
