/*
 * Forks workers of this program that report through a pipe, and reads from /proc, sysconf and the
 * cgroup files how much memory and how many processors there are to use. A child's process number
 * is the mark of ownership: moving and waiting clear it, and the destructor kills and waits only
 * while it is set. In the readings, 0 stands for unknown or no limit, so callers must test for it
 * before calculating with the result.
 */
#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Closes every descriptor from first on, except keep.
void closeDescriptorsFrom(int first, int keep)
{
    // The highest number the fallback loop tries is capped at 1048576, since the limit may be
    // unlimited (-1) or so large that the loop would take very long.
    long most = sysconf(_SC_OPEN_MAX);
    if (most < 0 || most > 1 << 20)
        most = 1 << 20;
#ifdef SYS_close_range
    // Two ranges leave out keep: with first 3 and keep 7 they are 3 to 6 and 8 upwards. When the
    // kernel refuses the second call, the loop below closes descriptors one by one.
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
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        // The key is compared with its colon, so callers pass "VmSize:" and not "VmSize".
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
    // Without this, both objects would hold the same child, and the destructor of the emptied one
    // would kill it.
    other.pid_ = -1;
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    if (this != &other) {
        // The child held so far must be ended before its number is overwritten, or nothing could
        // wait for it any more. SIGKILL cannot be caught or ignored, so the wait does not depend
        // on the child's cooperation.
        if (running()) {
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
        // O_CLOEXEC does not help here, because the child runs on without an exec; inherited
        // descriptors, such as the pipes of other children, have to be closed by hand.
        closeDescriptorsFrom(STDERR_FILENO + 1, writing.get());
        sigset_t interruptions;
        sigemptyset(&interruptions);
        for (int interruption : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&interruptions, interruption);
        sigprocmask(SIG_UNBLOCK, &interruptions, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died between fork() and prctl() sends no death signal. The changed parent
        // number reveals that case, which is why this check comes after the prctl() call.
        if (getppid() != parent)
            _exit(1);  // the parent is gone already
        body(writing.get());
        // _exit() skips the exit handlers and the flushing of stdio buffers copied from the
        // parent, which would otherwise run or be written a second time.
        _exit(0);
    }

    // The parent's copy of the writing end has to go, or reading would never reach end of file
    // after the child ends.
    writing.reset();
    // The two ends have separate status flags, so only the parent's reads become non-blocking; the
    // child's writes still wait when the pipe is full.
    fcntl(reading.get(), F_SETFL, fcntl(reading.get(), F_GETFL) | O_NONBLOCK);
    ChildProcess child;
    child.pid_ = pid;
    child.output_ = std::move(reading);
    return child;
}

void ChildProcess::signal(int signal) const
{
    // After wait() the number is -1, and kill(-1) would signal every process this one may signal.
    if (running())
        kill(pid_, signal);
}

int ChildProcess::wait()
{
    int status = 0;
    // A wait broken off by a signal handler is taken up again. Call this only while running()
    // holds, since waitpid(-1) would collect any child.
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
    // RLIMIT_AS counts the whole address space, hence the addition: with 200 MiB mapped and 100
    // MiB allowed, the limit is 300 MiB. Lowering the hard limit too keeps an unprivileged process
    // from raising it again.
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
    // The second field of statm counts pages: 2500 pages of 4096 bytes are 10240000 bytes.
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
    // The affinity mask comes first because it can be smaller than the number of processors
    // online; that number serves only when the mask cannot be read.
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

namespace {

// A cgroup limit file's value: its bytes, or 0 for none ("max", cgroup v1's
// huge number for none, or no file).
std::uint64_t limitIn(const std::string &path)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    // strtoull reports overflow only through errno, so it must be cleared beforehand.
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value >= (1ull << 62))
        return 0;
    return value;
}

std::vector<std::string> fieldsOf(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

bool listHas(const std::string &list, const std::string &item)
{
    std::istringstream in(list);
    for (std::string entry; std::getline(in, entry, ',');) {
        if (entry == item)
            return true;
    }
    return false;
}

// The smallest limit in limitFile of the group at path (relative to its
// hierarchy's root) and of the groups above it, read through the mount of
// that hierarchy that shows it (mount point and the root it shows).
std::uint64_t smallestLimit(const std::string &path, const std::string &mountPoint,
                            const std::string &mountRoot, const std::string &limitFile)
{
    std::string inside = path;
    // A mount may show only part of the hierarchy. With root "/box" and path "/box/job", the group
    // is found at "/job" below the mount point; a path outside the root gives 0.
    if (mountRoot != "/") {
        if (inside.compare(0, mountRoot.size(), mountRoot) != 0)
            return 0;
        inside = inside.substr(mountRoot.size());
    }
    std::uint64_t smallest = 0;
    // From "/a/b" the loop reads the limit file in "/a/b", in "/a" and in the mount point itself,
    // then stops. A group is bound by its ancestors' limits too, so the smallest counts.
    for (;;) {
        std::uint64_t limit = limitIn(mountPoint + inside + "/" + limitFile);
        if (limit > 0 && (smallest == 0 || limit < smallest))
            smallest = limit;
        std::size_t slash = inside.rfind('/');
        if (slash == std::string::npos || inside.empty())
            break;
        inside.erase(slash);
    }
    return smallest;
}

}  // namespace

std::uint64_t cgroupMemoryLimit(const std::string &cgroupFile, const std::string &mountFile)
{
    // Lines "0::/path" (v2) and "4:memory:/path" (v1).
    std::string unifiedPath, memoryPath;
    std::ifstream groups(cgroupFile);
    for (std::string line; std::getline(groups, line);) {
        std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        // In "4:memory:/path" the colons are at 1 and 8, giving "memory" and "/path". Any later
        // colon stays in the path.
        std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            unifiedPath = path;
        else if (listHas(controllers, "memory"))
            memoryPath = path;
    }
    // Mount lines: id parent device root point options... - type source options.
    std::uint64_t smallest = 0;
    std::ifstream mounts(mountFile);
    for (std::string line; std::getline(mounts, line);) {
        std::vector<std::string> fields = fieldsOf(line);
        // The number of optional fields before the dash varies, so type and options are counted
        // from the dash, while root and mount point have fixed places.
        auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4)
            continue;
        const std::string &type = dash[1], &options = dash[3];
        std::uint64_t limit = 0;
        if (type == "cgroup2" && !unifiedPath.empty())
            limit = smallestLimit(unifiedPath, fields[4], fields[3], "memory.max");
        else if (type == "cgroup" && !memoryPath.empty() && listHas(options, "memory"))
            limit = smallestLimit(memoryPath, fields[4], fields[3], "memory.limit_in_bytes");
        // Both cgroup versions can be mounted at once; the smallest limit over all matching mounts
        // wins.
        if (limit > 0 && (smallest == 0 || limit < smallest))
            smallest = limit;
    }
    return smallest;
}

}  // namespace platform
