#include "temporary_files.h"

#include "files/files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace engine {

namespace {

// A signal handler may not allocate or take locks, so the registrations live
// in a table of fixed size whose slots are claimed and emptied atomically.
// One conversion holds one temporary file at a time.
constexpr int kSlots = 64;
std::atomic<char *> g_slots[kSlots];
static_assert(std::atomic<char *>::is_always_lock_free, "the slots are read from a signal handler");

// SIGPIPE among them: a worker whose run has gone tells it of a file on a
// pipe nobody reads any more, and would otherwise end there, its file left.
const int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

RegistrationWatcher g_watcher = nullptr;

extern "C" void removeThenEnd(int signal)
{
    int savedErrno = errno;
    removeTemporaryFiles();
    // The signal is blocked while its handler runs: raised again with the
    // default action, it ends the process once the handler returns.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    raise(signal);
    errno = savedErrno;
}

void installHandlers()
{
    for (int signal : kInterruptions) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0)
            continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
            continue;  // ignored, or handled by the program itself
        struct sigaction action {};
        action.sa_handler = removeThenEnd;
        sigemptyset(&action.sa_mask);
        for (int other : kInterruptions)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

bool TemporaryFileRegistration::hold(const std::string &path)
{
    // Looked at every time: a signal may have been given back its default
    // action since (a child process does so before it runs a job).
    installHandlers();

    release();
    char *copy = strdup(path.c_str());
    if (copy == nullptr)
        return false;
    for (int slot = 0; slot < kSlots; ++slot) {
        char *empty = nullptr;
        if (g_slots[slot].compare_exchange_strong(empty, copy)) {
            slot_ = slot;
            if (g_watcher != nullptr)
                g_watcher(copy, true);
            return true;
        }
    }
    std::free(copy);
    return false;
}

void TemporaryFileRegistration::release()
{
    if (slot_ < 0)
        return;
    if (g_watcher != nullptr)
        g_watcher(g_slots[slot_].load(), false);
    std::free(g_slots[slot_].exchange(nullptr));
    slot_ = -1;
}

void setScratchFolderMaker(ScratchFolderMaker maker)
{
    xps2pdf_set_scratch_file_hook(maker);
}

void watchRegistrations(RegistrationWatcher watcher)
{
    g_watcher = watcher;
}

void removeTemporaryFiles()
{
    for (std::atomic<char *> &slot : g_slots) {
        if (const char *path = slot.load())
            unlink(path);
    }
}

InterruptionsHeld::InterruptionsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kInterruptions)
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

InterruptionsHeld::~InterruptionsHeld()
{
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace engine
