// Child processes made with fork() that run a function of this program, each
// with a pipe on which it talks back to the process that started it. The
// parent owns the child: a ChildProcess that goes away kills the child if it
// is still running, and waits for it, so no child outlives the run and none
// is left a zombie.
#pragma once

#include "file_descriptor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform {

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&other) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    // Starts a child that runs body(fd) with fd the writing end of its pipe,
    // and then ends with status 0. In the child only the standard streams and
    // that pipe stay open; SIGINT, SIGTERM and SIGHUP are unblocked (their
    // actions are inherited: one ignored stays ignored), and the child gets
    // SIGTERM should the parent die first. Returns no child when fork() or
    // pipe() fails.
    static std::optional<ChildProcess> start(const std::function<void(int fd)> &body);

    pid_t pid() const { return pid_; }

    // The reading end of the child's pipe, non-blocking; it reads end of file
    // once the child has ended.
    int output() const { return output_.get(); }

    // Sends signal to the child while it has not been waited for.
    void signal(int signal) const;

    // Waits for the child to end and returns its wait status (as waitpid
    // gives it). The pipe stays open, so that what the child wrote before it
    // ended can still be read.
    int wait();

    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
    FileDescriptor output_;
};

// Limits the memory that this process may add to what it has mapped now, in
// bytes. False when the limit cannot be set.
bool limitAddedMemory(std::uint64_t bytes);

// The memory of process pid that is resident now, in bytes; 0 when it cannot
// be told (the process is gone).
std::uint64_t residentBytes(pid_t pid);

// The most memory this process has had resident at once, in bytes; 0 when
// it cannot be told.
std::uint64_t peakResidentBytes();

// The processors this process may run on (as nproc counts them), at least 1.
unsigned usableProcessors();

// The machine's physical memory in bytes, or 0 when it cannot be told.
std::uint64_t physicalMemory();

// The memory limit of this process's control group in bytes (the smallest
// one set on it or the groups above it, cgroup v2's memory.max or v1's
// memory.limit_in_bytes), or 0 when none is set or it cannot be told. The
// groups and the mounts are read from the two files named.
std::uint64_t cgroupMemoryLimit(const std::string &cgroupFile = "/proc/self/cgroup",
                                const std::string &mountFile = "/proc/self/mountinfo");

}  // namespace platform
