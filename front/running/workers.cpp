#include "running/workers.h"

#include "child_process.h"
#include "file_system.h"
#include "pl_main.h"
#include "temporary_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xps2pdf {

namespace {

using Clock = std::chrono::steady_clock;

// How long workers get to end on their own once the run is interrupted,
// before they are killed.
constexpr std::chrono::seconds kGraceOnInterruption(2);

// What a worker tells its parent: frames of one kind byte, the payload's
// length and the payload. Both ends are the same program, so numbers travel
// in the machine's own layout.
enum FrameKind : char {
    kTemporaryHeld = 'H',      // payload: the path of a temporary file it created
    kTemporaryReleased = 'R',  // payload: the path, now renamed or removed
    kOutputWritten = 'W',      // payload: the file the engine gave its document, told as it does
    kPages = 'P',              // payload: the pages of its document (long)
    kReason = 'E',             // payload: why the engine failed
    kFailedInput = 'F',        // payload: the input the engine failed during
    kResult = 'D',             // payload: the engine's code (int), then its messages
    kOutOfMemory = 'M',        // no payload: the worker found no more memory
    kScratchFolder = 'S',      // payload: the private folder it made for the engine's scratch files
};

std::string frame(FrameKind kind, const std::string &payload)
{
    std::string text(1, kind);
    std::uint64_t length = payload.size();
    text.append(reinterpret_cast<const char *>(&length), sizeof length);
    return text + payload;
}

// The worker's end of its pipe, for the registration watcher (a plain function).
int g_parentPipe = -1;

// How long a worker whose document has its name may still take to end, past
// its time limit: freeing even a huge document's memory takes far less.
constexpr std::chrono::seconds kTidyingUpAllowance(60);

// How often the resident memory of every worker is looked at, when limited.
constexpr std::chrono::milliseconds kMemoryWatch(100);

// The worker's own memory limit, for the check before its document is kept:
// what it had resident as it started, and how much it may add to that.
std::uint64_t g_residentAtStart = 0;
std::uint64_t g_memoryLimit = 0;

// A document whose making took more memory than the limit at any moment (the
// parent's watch looks only now and then) is not kept; the peak only grows.
bool withinMemoryLimit()
{
    return platform::peakResidentBytes() <= g_residentAtStart + g_memoryLimit;
}

// The address space a worker may add: a loose bound behind the limit on
// resident memory, for what the watch cannot stop in time.
std::uint64_t addressSpaceBackstop(std::uint64_t memoryLimit)
{
    return memoryLimit * 4 + (std::uint64_t(512) << 20);
}

void tellRegistration(const char *path, bool held)
{
    platform::writeAll(g_parentPipe, frame(held ? kTemporaryHeld : kTemporaryReleased, path));
}

// Run as the engine is about to make its first scratch file: a private
// folder for them, told to the parent, which removes it with what is in it
// once the worker has ended. Most documents need none, and a folder made
// and removed is a good part of a small document's time.
void makeScratchFolder()
{
    // Made and told as one step: interrupted in between, the worker would
    // leave a folder nobody knows of. A folder that cannot be told (the run
    // is gone) is not used.
    engine::InterruptionsHeld held;
    std::string folder = platform::makeTemporaryFolder("xps2pdf-");
    if (folder.empty())
        return;  // the scratch files go to TMPDIR itself
    if (!platform::writeAll(g_parentPipe, frame(kScratchFolder, folder))) {
        rmdir(folder.c_str());
        return;
    }
    setenv("TMPDIR", folder.c_str(), 1);
}

// Told by the engine the moment its document has its name.
void tellKept(const std::string &path)
{
    platform::writeAll(g_parentPipe, frame(kOutputWritten, path));
}

// The whole life of a worker: runs the engine once and tells the result.
void runInWorker(const RunEngine &engine, std::vector<std::string> arguments,
                 std::uint64_t memoryLimit, std::uint64_t residentAtStart, int fd)
{
    g_parentPipe = fd;
    engine::setScratchFolderMaker(makeScratchFolder);
    if (memoryLimit > 0) {
        g_residentAtStart = residentAtStart;
        g_memoryLimit = memoryLimit;
        platform::limitAddedMemory(addressSpaceBackstop(memoryLimit));
        engine::set_commit_check(withinMemoryLimit);
    }
    engine::watchRegistrations(tellRegistration);
    engine::set_kept_watcher(tellKept);
    try {
        int code = engine.call(arguments);
        if (memoryLimit > 0 && !withinMemoryLimit()) {
            platform::writeAll(fd, frame(kOutOfMemory, std::string()));
            return;
        }
        if (engine.lastPages) {
            long pages = engine.lastPages();
            platform::writeAll(fd, frame(kPages, std::string(reinterpret_cast<const char *>(&pages),
                                                             sizeof pages)));
        }
        // Told in frames of their own: a name or a reason can hold any byte,
        // and is never read back out of the messages.
        if (engine.lastReason)
            platform::writeAll(fd, frame(kReason, engine.lastReason()));
        if (engine.lastFailedInput)
            platform::writeAll(fd, frame(kFailedInput, engine.lastFailedInput()));
        std::string result(reinterpret_cast<const char *>(&code), sizeof code);
        platform::writeAll(fd, frame(kResult, result + engine.lastMessages()));
    } catch (const std::bad_alloc &) {
        platform::writeAll(fd, frame(kOutOfMemory, std::string()));
    }
}

bool isInterruption(int signal)
{
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
}

}  // namespace

struct Workers::Running {
    std::size_t index = 0;
    platform::ChildProcess child;
    std::string received;                  // bytes not yet a whole frame
    std::vector<std::string> temporaries;  // files the worker holds
    std::string scratch;                   // the scratch folder it made, or empty
    std::optional<WorkerOutcome> told;     // what the worker told of its end
    std::string written;                   // the file it told it wrote
    std::optional<Clock::time_point> deadline;
    Clock::time_point startedAt;
    long pages = 0;  // as the worker told them
    std::string reason;       // as the worker told it
    std::string failedInput;  // as the worker told it
    std::optional<Clock::time_point> killAt;  // once interrupted
    bool timedOut = false;
    bool overMemory = false;  // killed by the watch of its memory
    bool atEnd = false;       // its pipe reached end of file
    std::uint64_t residentAtStart = 0;
};

MemoryBudget defaultMemoryBudget(std::uint64_t machine, std::uint64_t cgroupLimit, unsigned parallel)
{
    parallel = std::max(1u, parallel);
    std::uint64_t memory = cgroupLimit > 0 && (machine == 0 || cgroupLimit < machine) ? cgroupLimit : machine;
    if (memory == 0)
        return {parallel, 0};
    std::uint64_t half = memory / 2;
    std::uint64_t workers = std::max<std::uint64_t>(1, std::min<std::uint64_t>(parallel, half / kMemoryFloor));
    return {static_cast<unsigned>(workers), std::max(kMemoryFloor, half / workers)};
}

unsigned defaultParallelWorkers()
{
    return platform::usableProcessors();
}

Workers::Workers(const RunEngine &engine, std::vector<WorkerJob> jobs,
                 const WorkerSettings &settings, platform::InterruptionWatch &interruptions)
    : engine_(engine), jobs_(std::move(jobs)), settings_(settings), interruptions_(interruptions),
      outcomes_(jobs_.size()), ended_(jobs_.size(), false), begun_(jobs_.size(), false)
{
    orderJobs();
    settings_.parallel = std::max(1u, settings_.parallel);
    if (settings_.memoryBytes) {
        memoryLimit_ = *settings_.memoryBytes;
    } else {
        // Shared out between the workers that will run: no more than the jobs.
        unsigned sharing = static_cast<unsigned>(
            std::min<std::size_t>(settings_.parallel, std::max<std::size_t>(1, jobs_.size())));
        MemoryBudget budget = defaultMemoryBudget(platform::physicalMemory(),
                                                  platform::cgroupMemoryLimit(), sharing);
        settings_.parallel = budget.workers;
        memoryLimit_ = budget.perWorker;
    }
}

Workers::~Workers()
{
    for (std::unique_ptr<Running> &worker : running_) {
        worker->child.signal(SIGKILL);
        finish(*worker);
    }
    running_.clear();
}

const WorkerOutcome &Workers::waitFor(std::size_t index)
{
    doneWith_ = std::max(doneWith_, index);
    for (;;) {
        if (interruption_ == 0) {
            if (int signal = interruptions_.received())
                interrupt(signal);
        }
        // A job that has ended is told before another starts, so that one
        // worker at a time runs strictly in turn.
        if (ended_[index] || (!begun_[index] && interruption_ != 0))
            return outcomes_[index];
        if (interruption_ == 0)
            startWorkers();
        if (ended_[index])
            return outcomes_[index];
        pollOnce();
    }
}

void Workers::orderJobs()
{
    order_.resize(jobs_.size());
    for (std::size_t i = 0; i < order_.size(); ++i)
        order_[i] = i;
    // One worker at a time gains nothing from another order, and in queue
    // order each job's message comes as soon as its job has ended.
    if (settings_.parallel > 1) {
        std::stable_sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
            return jobs_[a].work > jobs_[b].work;
        });
    }

    waitsFor_.assign(jobs_.size(), 0);
    std::unordered_map<std::string, std::size_t> lastUser;  // a file: 1 + its latest job
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        std::vector<const std::string *> files = {&jobs_[i].output};
        for (const std::string &input : jobs_[i].inputs)
            files.push_back(&input);
        for (const std::string *file : files) {
            std::size_t &user = lastUser[*file];
            if (user != 0 && user - 1 != i)
                waitsFor_[i] = std::max(waitsFor_[i], user);
            user = i + 1;
        }
    }
}

bool Workers::mayStart(std::size_t index) const
{
    return waitsFor_[index] == 0 || waitsFor_[index] - 1 < doneWith_;
}

void Workers::startWorkers()
{
    while (pending_ < order_.size() && begun_[order_[pending_]])
        ++pending_;
    for (std::size_t at = pending_; at < order_.size() && running_.size() < settings_.parallel;
         ++at) {
        std::size_t index = order_[at];
        if (!begun_[index] && mayStart(index))
            start(index);
    }
}

void Workers::start(std::size_t index)
{
    begun_[index] = true;
    if (started_ && !started_(index, jobs_[index].arguments)) {
        ended_[index] = true;
        return;
    }
    auto worker = std::make_unique<Running>();
    worker->index = index;
    const std::vector<std::string> &arguments = jobs_[index].arguments;
    std::uint64_t memoryLimit = memoryLimit_;
    // A new process has what its parent had resident as it was made: the
    // worker and the watch measure what it adds from there.
    std::uint64_t residentAtStart = memoryLimit > 0 ? platform::residentBytes(getpid()) : 0;
    const RunEngine &engine = engine_;
    std::optional<platform::ChildProcess> child = platform::ChildProcess::start([&](int fd) {
        runInWorker(engine, arguments, memoryLimit, residentAtStart, fd);
    });
    if (!child) {
        outcomes_[index].end = WorkerEnd::Silent;
        outcomes_[index].signal = -1;
        ended_[index] = true;
        return;
    }
    worker->child = std::move(*child);
    worker->residentAtStart = residentAtStart;
    worker->startedAt = Clock::now();
    if (settings_.timeoutSeconds > 0)
        worker->deadline = Clock::now() + std::chrono::seconds(settings_.timeoutSeconds);
    running_.push_back(std::move(worker));
}

void Workers::pollOnce()
{
    std::vector<pollfd> watched;
    for (const std::unique_ptr<Running> &worker : running_)
        watched.push_back({worker->child.output(), POLLIN, 0});
    if (interruptions_.descriptor() >= 0)
        watched.push_back({interruptions_.descriptor(), POLLIN, 0});

    Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> soonest;
    for (const std::unique_ptr<Running> &worker : running_) {
        for (const std::optional<Clock::time_point> &moment : {worker->deadline, worker->killAt}) {
            if (moment && !worker->timedOut && (!soonest || *moment < *soonest))
                soonest = moment;
        }
    }
    int timeout = -1;
    if (soonest) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*soonest - now);
        timeout = static_cast<int>(std::max<long long>(0, wait.count()) + 1);
    }
    if (memoryLimit_ > 0 && !running_.empty() &&
        (timeout < 0 || timeout > static_cast<int>(kMemoryWatch.count())))
        timeout = static_cast<int>(kMemoryWatch.count());
    if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
        return;

    if (interruption_ == 0) {
        if (int signal = interruptions_.received())
            interrupt(signal);
    }
    for (std::size_t i = 0; i < running_.size(); ++i) {
        if (watched[i].revents != 0)
            readFrom(*running_[i]);
    }

    now = Clock::now();
    for (std::unique_ptr<Running> &worker : running_) {
        if (worker->atEnd || worker->timedOut || worker->overMemory)
            continue;
        if (worker->deadline && now >= *worker->deadline) {
            worker->timedOut = true;
            worker->child.signal(SIGKILL);
        } else if (memoryLimit_ > 0 && platform::residentBytes(worker->child.pid()) >
                                              worker->residentAtStart + memoryLimit_) {
            worker->overMemory = true;
            worker->child.signal(SIGKILL);
        } else if (worker->killAt && now >= *worker->killAt) {
            worker->child.signal(SIGKILL);
            worker->killAt.reset();
        }
    }

    for (std::size_t i = 0; i < running_.size();) {
        if (running_[i]->atEnd) {
            finish(*running_[i]);
            running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void Workers::interrupt(int signal)
{
    interruption_ = signal;
    Clock::time_point killAt = Clock::now() + kGraceOnInterruption;
    for (std::unique_ptr<Running> &worker : running_) {
        worker->child.signal(SIGTERM);
        worker->killAt = killAt;
    }
}

void Workers::readFrom(Running &worker)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(worker.child.output(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;  // nothing more for now
        if (n == 0) {
            worker.atEnd = true;
            break;
        }
        worker.received.append(buffer, static_cast<std::size_t>(n));
    }

    const std::size_t header = 1 + sizeof(std::uint64_t);
    while (worker.received.size() >= header) {
        std::uint64_t length = 0;
        std::memcpy(&length, worker.received.data() + 1, sizeof length);
        if (worker.received.size() - header < length)
            break;
        char kind = worker.received[0];
        std::string payload = worker.received.substr(header, length);
        worker.received.erase(0, header + length);

        if (kind == kScratchFolder) {
            worker.scratch = payload;
        } else if (kind == kTemporaryHeld) {
            worker.temporaries.push_back(payload);
        } else if (kind == kTemporaryReleased) {
            auto held = std::find(worker.temporaries.begin(), worker.temporaries.end(), payload);
            if (held != worker.temporaries.end())
                worker.temporaries.erase(held);
        } else if (kind == kOutputWritten) {
            // The document has its name: what is left is the engine's
            // tidying up, which is not what the time limit is for (a PDF
            // kept at its name would otherwise be logged as failed). A
            // worker hung after that is still ended, later.
            if (worker.written.empty() && worker.deadline)
                worker.deadline = Clock::now() + kTidyingUpAllowance;
            worker.written = payload;
        } else if (kind == kReason) {
            worker.reason = payload;
        } else if (kind == kFailedInput) {
            worker.failedInput = payload;
        } else if (kind == kPages && payload.size() == sizeof(long)) {
            std::memcpy(&worker.pages, payload.data(), sizeof(long));
        } else if (kind == kResult && payload.size() >= sizeof(int)) {
            WorkerOutcome told;
            told.end = WorkerEnd::Reported;
            std::memcpy(&told.code, payload.data(), sizeof(int));
            told.messages = payload.substr(sizeof(int));
            told.output = worker.written;
            told.pages = worker.pages;
            told.reason = worker.reason;
            told.failedInput = worker.failedInput;
            worker.told = told;
        } else if (kind == kOutOfMemory) {
            WorkerOutcome told;
            told.end = WorkerEnd::OutOfMemory;
            worker.told = told;
        }
    }
}

void Workers::finish(Running &worker)
{
    int status = worker.child.wait();
    readFrom(worker);  // whatever it wrote before it ended

    // A Ctrl-C reaches the workers and the run together: the run takes it
    // first, so that the workers it ended count as interrupted.
    if (interruption_ == 0) {
        if (int signal = interruptions_.received())
            interrupt(signal);
    }
    WorkerOutcome &outcome = outcomes_[worker.index];
    if (worker.told) {
        outcome = *worker.told;
    } else if (worker.overMemory) {
        outcome.end = WorkerEnd::OutOfMemory;
    } else if (worker.timedOut) {
        outcome.end = WorkerEnd::TimedOut;
    } else if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        bool endedByRun = interruption_ != 0 && (isInterruption(signal) || signal == SIGKILL);
        outcome.end = endedByRun ? WorkerEnd::Interrupted : WorkerEnd::Crashed;
        outcome.signal = signal;
    } else {
        outcome.end = interruption_ != 0 ? WorkerEnd::Interrupted : WorkerEnd::Silent;
        outcome.signal = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    outcome.exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                         : WIFEXITED(status)  ? WEXITSTATUS(status)
                                              : -1;
    outcome.milliseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - worker.startedAt).count());
    ended_[worker.index] = true;

    for (const std::string &path : worker.temporaries)
        unlink(path.c_str());
    worker.temporaries.clear();
    if (!worker.scratch.empty())
        platform::removeTree(worker.scratch);
}

}  // namespace xps2pdf
