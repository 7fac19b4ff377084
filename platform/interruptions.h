// The signals by which a person or the system asks a run to stop: SIGINT
// (Ctrl-C), SIGTERM and SIGHUP. While an InterruptionWatch is alive they do
// not end the process; they are held, and read from a file descriptor that
// poll() can wait on beside the workers' pipes, so that the run can end its
// workers and keep its record before it stops. A signal that the process
// ignores (as under nohup) stays ignored.
#pragma once

#include <csignal>

namespace platform {

class InterruptionWatch {
  public:
    // hangUpInterrupts false: SIGHUP is left as it is, for a long-running
    // process that gives it a meaning of its own.
    explicit InterruptionWatch(bool hangUpInterrupts = true);
    // A watch of no signal, for work that only its caller ends: the
    // conversions of a service run on when the service is asked to stop.
    struct NoSignals {};
    explicit InterruptionWatch(NoSignals) {}
    InterruptionWatch(const InterruptionWatch &) = delete;
    InterruptionWatch &operator=(const InterruptionWatch &) = delete;
    ~InterruptionWatch();

    // Readable when an interruption is waiting; -1 when none can be watched.
    int descriptor() const { return fd_; }

    // The number of the first interrupting signal that came, taking any that
    // wait; 0 while none came.
    int received();

  private:
    int fd_ = -1;
    int received_ = 0;
    bool restore_ = false;
    sigset_t saved_;  // the signal mask before
};

// Ends the process as signal would have ended it: with its default action,
// so that the shell sees the program was interrupted (exit status 128 plus
// the signal's number). Should the signal not end it, exits with that status.
[[noreturn]] void endBySignal(int signal);

}  // namespace platform
