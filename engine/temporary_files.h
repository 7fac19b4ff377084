// Temporary files that must not outlive an interrupted process. A file is
// registered for as long as it exists under its temporary name; when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE ends the process, every registered file is
// removed first, and the process then ends as the signal would have ended it.
// (SIGPIPE: a worker writing to the pipe of a run that is gone.)
//
// Whenever a file is registered, the handler is installed for each of those
// signals that has its default action at that moment: a signal that is ignored
// (as under nohup) stays ignored, and a program that handles one itself can
// call removeTemporaryFiles() from its own handler. A child process started
// with fork() inherits the registrations and the handlers, so that a worker
// cleans up its own files when it is interrupted.
#pragma once

#include <csignal>
#include <string>

namespace engine {

// Keeps one path registered while it is alive.
class TemporaryFileRegistration {
public:
    TemporaryFileRegistration() = default;
    TemporaryFileRegistration(const TemporaryFileRegistration &) = delete;
    TemporaryFileRegistration &operator=(const TemporaryFileRegistration &) = delete;
    ~TemporaryFileRegistration() { release(); }

    // Registers path (after releasing any earlier one). Returns false when
    // the table of registrations is full.
    bool hold(const std::string &path);

    // Ends the registration; the file itself is left alone.
    void release();

private:
    int slot_ = -1;
};

// Told of every path that this process registers (held) and releases (not
// held), from the moment it is set; nullptr stops it. A worker process passes
// its temporary files on this way to the process that started it, which
// removes them should the worker end without removing them itself (killed, or
// crashed). Called outside signal handlers only.
using RegistrationWatcher = void (*)(const char *path, bool held);
void watchRegistrations(RegistrationWatcher watcher);

// Called once in this process, the first time the engine is about to make
// a scratch file (nullptr: nothing is called). A worker process makes its
// private scratch folder and gives the engine it as TMPDIR this way, only
// when its document needs one.
using ScratchFolderMaker = void (*)();
void setScratchFolderMaker(ScratchFolderMaker maker);

// Removes every registered file of this process. Safe to call from a signal
// handler: it makes only async-signal-safe calls and allocates nothing.
void removeTemporaryFiles();

// Blocks those signals while alive, so that creating or renaming a file and
// registering or releasing it happen as one step (a write to a closed pipe
// in that step fails with EPIPE, and its signal comes once the step is done).
class InterruptionsHeld {
public:
    InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld &) = delete;
    InterruptionsHeld &operator=(const InterruptionsHeld &) = delete;
    ~InterruptionsHeld();

private:
    sigset_t saved_;
};

}  // namespace engine
