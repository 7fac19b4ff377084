// The engine entry: runs one conversion job with an argument list, as the
// engine's own command line would, and reports 0 (success) or -1 (failure).
// Besides the engine's switches it takes ours: the document information and
// rotation (-wTitle=(...), -wRotate=90 and the like), and AES-256 encryption
// of the finished document (-wAESOwnerPassword=, -wAESUserPassword= and
// -wAESPermissions= with the /P value; aes_encryption.h), -wLinearize (the
// finished document linearized by libqpdf, in the same rewrite as AES-256,
// keeping the PDF writer's own encryption otherwise), -wGray (every colour
// written as gray), -wImageDPI=N (images drawn at more than N pixels per
// inch downsampled to N), -wJPEGQuality=Q (the quality, 1 to 100, of the
// images the writer encodes as JPEG), and -wKeepExisting:
// a file that stands at the output's name is kept, and the document takes
// the next free numbered name (without it, the file is replaced, as the
// engine's own command line does). A call that fails never replaces a file;
// the pages it completed are kept only where the output's name was free.
#pragma once

#include <string>

int pl_main(int argc, char **argv);

namespace engine {

// Everything the engine and the libraries under it printed during the last
// pl_main call. pl_main itself prints nothing.
const std::string &last_messages();

// The file the last pl_main call wrote its document to (the output's name, or
// the numbered name it took instead), or empty when it wrote none.
const std::string &last_output();

// The pages the last pl_main call completed in its document (kept or not).
long last_pages();

// Why the last pl_main call failed, in one line: the first fault that cost
// content (with "(and N more)" for the others), or what kept the document
// from being written; empty after a success, and where nothing is known
// (the caller then has only the messages). Library warnings and the
// engine's closing lines never become the reason.
const std::string &last_reason();

// The first input during which the last call failed (in a merge, the
// document to blame), or empty where none is known.
const std::string &last_failed_input();

// Asked just before a call gives its document a name; when it answers false,
// the document is dropped and the call fails (a worker holds its memory limit
// this way). nullptr: every document is kept.
using CommitCheck = bool (*)();
void set_commit_check(CommitCheck check);

// Told the file a call gave its document the moment the document has its
// name, before the call frees what it used: a worker tells the process that
// started it at once, so that a time limit reached from then on does not
// count a kept document as failed. nullptr: nobody is told.
using KeptWatcher = void (*)(const std::string &path);
void set_kept_watcher(KeptWatcher watcher);

}  // namespace engine
