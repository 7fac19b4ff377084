/*
 * Blocks the interrupting signals and collects them through a signalfd; the destructor closes it
 * and puts the saved mask back. endBySignal() undoes handling and blocking for one signal and
 * raises it.
 */
#include "interruptions.h"

#include <cerrno>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

namespace {

sigset_t interruptionSet(bool hangUpInterrupts)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (hangUpInterrupts)
        sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

InterruptionWatch::InterruptionWatch(bool hangUpInterrupts)
{
    sigset_t set = interruptionSet(hangUpInterrupts);
    // Blocking comes first: a signal arriving before signalfd() then waits instead of ending the
    // process.
    if (sigprocmask(SIG_BLOCK, &set, &saved_) != 0)
        return;
    restore_ = true;
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

InterruptionWatch::~InterruptionWatch()
{
    if (fd_ >= 0)
        close(fd_);
    if (restore_)
        sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

int InterruptionWatch::received()
{
    if (fd_ < 0)
        return received_;
    signalfd_siginfo info;
    ssize_t n;
    while ((n = read(fd_, &info, sizeof info)) == static_cast<ssize_t>(sizeof info) ||
           (n < 0 && errno == EINTR)) {
        // Keeps draining after the first signal, so that descriptor() stops being readable.
        if (n > 0 && received_ == 0)
            received_ = static_cast<int>(info.ssi_signo);
    }
    return received_;
}

void endBySignal(int signal)
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // The default action must be set by now, because a pending signal is delivered here. For
    // SIGINT (2) the fallback status is 130.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace platform
