/*
 * Moves bytes between two descriptors through a 64 KiB buffer, waiting in poll before each read
 * and write so that an interruption can end either wait. What one read brings is written out in
 * full before the next read, which keeps the bytes in order. SIGPIPE is ignored for the length of
 * the call, so a reader that has gone shows up as EPIPE from write.
 */
#include "stream_copy.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Ignores SIGPIPE while alive.
class BrokenPipesIgnored {
  public:
    BrokenPipesIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        // Without a saved action there is nothing to put back, so the destructor acts only if this
        // call succeeded.
        restore_ = sigaction(SIGPIPE, &ignore, &saved_) == 0;
    }
    BrokenPipesIgnored(const BrokenPipesIgnored &) = delete;
    BrokenPipesIgnored &operator=(const BrokenPipesIgnored &) = delete;
    ~BrokenPipesIgnored()
    {
        if (restore_)
            sigaction(SIGPIPE, &saved_, nullptr);
    }

  private:
    struct sigaction saved_ {};
    bool restore_ = false;
};

// Waits until fd is ready for events, or an interruption is waiting (false).
bool ready(int fd, short events, int interruptions)
{
    pollfd watched[2] = {{fd, events, 0}, {interruptions, POLLIN, 0}};
    for (;;) {
        int n = poll(watched, interruptions >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return true;  // the read or write itself then tells what is wrong
        // Looked at before fd, so an interruption wins even when fd is ready too.
        if (interruptions >= 0 && (watched[1].revents & POLLIN) != 0)
            return false;
        // Not only the events asked for: poll also reports POLLHUP and POLLERR, and the read or
        // write that follows turns them into an end or an error.
        if (watched[0].revents != 0)
            return true;
    }
}

}  // namespace

CopyResult copyStream(int from, int to, int interruptions)
{
    BrokenPipesIgnored ignored;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (!ready(from, POLLIN, interruptions))
            return {CopyEnd::Interrupted, 0};
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return {CopyEnd::ReadFailed, errno};
        if (got == 0)
            return {CopyEnd::Done, 0};
        std::size_t done = 0;
        // A write may take less than it is given: with got 65536 and put 4096, done becomes 4096
        // and the next write starts there.
        while (done < static_cast<std::size_t>(got)) {
            if (!ready(to, POLLOUT, interruptions))
                return {CopyEnd::Interrupted, 0};
            ssize_t put = write(to, buffer.data() + done, static_cast<std::size_t>(got) - done);
            if (put < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (put < 0)
                return {CopyEnd::WriteFailed, errno};
            done += static_cast<std::size_t>(put);
        }
    }
}

}  // namespace platform
