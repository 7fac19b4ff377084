/*
 * Runs functions in forked children tied to the parent by a pipe, and measures or limits memory
 * and processors through /proc and system calls. pid_ carries the ownership: it is positive from
 * start until wait has collected the child, and -1 otherwise, which is what signal, the destructor
 * and move assignment test.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes every descriptor from first on, except keep.
void closeDescriptorsFrom(int first, int keep)
{
    // The limit can be unknown or huge, so the fallback loop is capped at 1048576 descriptors.
    long most = sysconf(_SC_OPEN_MAX);
    if (most < 0 || most > 1 << 20)
        most = 1 << 20;
#ifdef SYS_close_range
    // Closes the ranges on both sides of keep: with first 3 and keep 5, that is 3 to 4, then 6
    // upwards. If the kernel refuses the call, the loop below does the work.
    if (keep > first)
        syscall(SYS_close_range, first, keep - 1, 0);
    if (syscall(SYS_close_range, keep + 1, ~0U, 0) == 0)
        return;
#endif
    for (int fd = first; fd < most; ++fd) {
        if (fd != keep)
            close(fd);
    }
}

// A field of /proc/self/status counted in kB, in bytes; 0 when missing.
std::uint64_t statusBytes(const char *field)
{
    // field includes its colon. A line VmSize: 1234 kB gives 1234 * 1024 = 1263616; other lines
    // are skipped after their first word.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            std::uint64_t kibibytes = 0;
            status >> kibibytes;
            return kibibytes * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

std::uint64_t mappedBytes()
{
    return statusBytes("VmSize:");
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : pid_(other.pid_), output_(std::move(other.output_))
{
    // Otherwise both objects would own the child, and the destructor of the emptied one would kill
    // it.
    other.pid_ = -1;
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    if (this != &other) {
        if (running()) {
            // SIGKILL cannot be caught or ignored, so the wait that follows does not depend on the
            // child's cooperation.
            signal(SIGKILL);
            wait();
        }
        pid_ = other.pid_;
        output_ = std::move(other.output_);
        other.pid_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (running()) {
        signal(SIGKILL);
        wait();
    }
}

std::optional<ChildProcess> ChildProcess::start(const std::function<void(int fd)> &body)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    FileDescriptor reading(ends[0]);
    FileDescriptor writing(ends[1]);

    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        reading.release();  // closed below with the rest
        closeDescriptorsFrom(STDERR_FILENO + 1, writing.get());
        sigset_t interruptions;
        sigemptyset(&interruptions);
        for (int interruption : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&interruptions, interruption);
        sigprocmask(SIG_UNBLOCK, &interruptions, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Checked after prctl, because a parent that died before that call sends no signal.
        if (getppid() != parent)
            _exit(1);  // the parent is gone already
        body(writing.get());
        // _exit skips exit handlers and stdio buffers inherited from the parent, so body must
        // flush its own stdio output.
        _exit(0);
    }

    // A pipe reports end of file only once no writer is left, the parent's copy included.
    writing.reset();
    fcntl(reading.get(), F_SETFL, fcntl(reading.get(), F_GETFL) | O_NONBLOCK);
    ChildProcess child;
    child.pid_ = pid;
    child.output_ = std::move(reading);
    return child;
}

void ChildProcess::signal(int signal) const
{
    // Without this test, kill with -1 would signal every process it may reach.
    if (running())
        kill(pid_, signal);
}

// Call only while running(): waitpid with -1 would collect any child.
int ChildProcess::wait()
{
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

bool limitAddedMemory(std::uint64_t bytes)
{
    std::uint64_t now = mappedBytes();
    if (now == 0)
        return false;
    rlimit limit{};
    // RLIMIT_AS counts address space, hence mapped rather than resident size. Lowering the hard
    // limit too means an unprivileged process cannot raise it again.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(now + bytes);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

std::uint64_t residentBytes(pid_t pid)
{
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0, resident = 0;
    long pageSize = sysconf(_SC_PAGESIZE);
    if (!(statm >> size >> resident) || pageSize <= 0)
        return 0;
    // statm counts pages: 250 pages of 4096 bytes are 1024000.
    return resident * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t peakResidentBytes()
{
    return statusBytes("VmHWM:");
}

unsigned usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

std::uint64_t physicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace platform
