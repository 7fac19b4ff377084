// Worker processes: every job's engine call runs in a child process of its
// own, so that a document that crashes the engine, loops or eats memory costs
// that document alone, and several documents convert at once. The parent
// plans and logs; a worker runs the engine once, tells its result and the
// engine's messages through a pipe, and ends. A worker that is killed,
// crashes or tells nothing has failed its job, and the parent removes the
// temporary output it left (the worker passes the names of its temporary
// files on as it creates them) and every scratch file of the engine (a
// worker makes a scratch folder of its own as the engine is about to make
// its first scratch file, gives the engine it as TMPDIR and tells it too).
//
// With several workers, jobs start biggest first by their estimate of work,
// in queue order among equals (one worker at a time keeps queue order), so that no long document is left to convert alone at the end
// of a run. A job that names an input or an output of an earlier job (in
// queue order) that is not yet done with waits for it, so that running jobs
// side by side gives what running them one at a time gives.
#pragma once

#include "running/conversion_jobs.h"

#include "interruptions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xps2pdf {

// The engine a run calls, what that engine printed during its latest call,
// and the file that call wrote its document to (empty when it wrote none;
// without lastOutput, the job's output is taken to be the file). Each may be
// empty but the call.
struct RunEngine {
    EngineCall call;
    std::function<std::string()> lastMessages;
    std::function<long()> lastPages;  // the pages of the document
    // Why the latest call failed, and the input during which it did (in a
    // merge, the document to blame); empty when not known.
    std::function<std::string()> lastReason;
    std::function<std::string()> lastFailedInput;
};

struct WorkerSettings {
    unsigned parallel = 1;          // workers at once, at least 1
    unsigned timeoutSeconds = 600;  // wall-clock limit of one worker; 0: none
    // The resident memory one worker may add to what it started with, in
    // bytes; 0: none; nothing: the default of defaultMemoryBudget. A worker
    // over it is stopped (its memory is looked at ten times a second), and a
    // document that took more at any moment is not kept; the address space is
    // bounded loosely behind it.
    std::optional<std::uint64_t> memoryBytes;
};

// The least memory the default gives one worker.
constexpr std::uint64_t kMemoryFloor = std::uint64_t(1) << 30;

// The default limit of each worker, and how many of them run at once: half
// the machine's memory (or half the cgroup's limit, where one is set and it
// is smaller), shared out between the parallel workers asked for (no more
// than there are jobs: Workers asks with the smaller number); where that
// gives one less than kMemoryFloor, fewer workers run, each with the floor
// at least. Sizes in bytes; machine 0 when it is not known.
struct MemoryBudget {
    unsigned workers;
    std::uint64_t perWorker;  // 0: no limit (the machine's size is not known)
};
MemoryBudget defaultMemoryBudget(std::uint64_t machine, std::uint64_t cgroupLimit, unsigned parallel);

// One job: its engine arguments, the files it reads and writes, and a guess
// of how much work it is (any unit, the same for every job).
struct WorkerJob {
    std::vector<std::string> arguments;
    std::vector<std::string> inputs;
    std::string output;
    std::uint64_t work = 0;
};

enum class WorkerEnd {
    NotStarted,   // the run was interrupted before the job's turn
    Reported,     // the worker told the engine's result
    TimedOut,     // killed at the time limit
    OutOfMemory,  // the worker found no more memory (the memory limit)
    Crashed,      // ended by a signal
    Silent,       // ended without telling a result
    Interrupted,  // ended because the run was interrupted
};

struct WorkerOutcome {
    WorkerEnd end = WorkerEnd::NotStarted;
    int code = -1;         // Reported: the engine's result, 0 for success
    std::string messages;  // Reported: what the engine printed
    std::string output;    // Reported: the file the engine wrote, when it told one
    std::string reason;       // Reported: why the engine failed, when it told it
    std::string failedInput;  // Reported: the input it failed during, when it told it
    long pages = 0;        // Reported: the pages of its document, when it told them
    int signal = 0;        // Crashed: the signal; Silent: the exit status
    // How the worker process ended: its exit status, or 128 plus the signal
    // that ended it (as a shell tells); and how long it ran.
    int exitStatus = 0;
    std::uint64_t milliseconds = 0;
    bool succeeded() const { return end == WorkerEnd::Reported && code == 0; }
};

class Workers {
  public:
    // interruptions must outlive the object.
    Workers(const RunEngine &engine, std::vector<WorkerJob> jobs, const WorkerSettings &settings,
            platform::InterruptionWatch &interruptions);
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;
    // Ends every worker still running and removes what it left.
    ~Workers();

    // Called with a job's index and its engine arguments just before its
    // worker starts, which may change them; a job for which it returns false
    // is not run and ends NotStarted.
    void onStart(std::function<bool(std::size_t, std::vector<std::string> &)> started)
    {
        started_ = std::move(started);
    }

    // Runs workers until job index has ended, and tells how it ended
    // (NotStarted when the run was interrupted before its turn). The caller
    // is done with every job before index: a job that shares a file with one
    // of them may start now.
    const WorkerOutcome &waitFor(std::size_t index);

    // The interrupting signal that came while workers ran, or 0. Once one
    // came, no worker starts, and the running ones are ended.
    int interruption() const { return interruption_; }

    // The memory limit in force for each worker in bytes, 0 for none.
    std::uint64_t memoryLimit() const { return memoryLimit_; }
    // How many workers run at once.
    unsigned parallel() const { return settings_.parallel; }
    unsigned timeoutSeconds() const { return settings_.timeoutSeconds; }

  private:
    struct Running;

    void orderJobs();
    bool mayStart(std::size_t index) const;
    void startWorkers();
    void start(std::size_t index);
    void pollOnce();
    void interrupt(int signal);
    void readFrom(Running &worker);
    void finish(Running &worker);

    RunEngine engine_;
    std::vector<WorkerJob> jobs_;
    WorkerSettings settings_;
    platform::InterruptionWatch &interruptions_;
    std::uint64_t memoryLimit_ = 0;
    std::vector<WorkerOutcome> outcomes_;
    std::vector<bool> ended_;
    std::vector<bool> begun_;
    std::vector<std::unique_ptr<Running>> running_;
    std::vector<std::size_t> order_;  // the jobs in the order they start
    std::size_t pending_ = 0;         // the first of order_ not yet begun
    // For each job, 1 + the latest earlier job it shares a file with, or 0.
    std::vector<std::size_t> waitsFor_;
    std::size_t doneWith_ = 0;  // the caller is done with every job before it
    int interruption_ = 0;
    std::function<bool(std::size_t, std::vector<std::string> &)> started_;
};

// The workers to run at once by default: one per usable processor.
unsigned defaultParallelWorkers();

}  // namespace xps2pdf
