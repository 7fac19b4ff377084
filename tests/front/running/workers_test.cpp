// Worker processes with engines of the tests' own: what a worker tells comes
// back, workers run side by side, jobs that share a file take turns in queue
// order, what a dead worker left is removed, and an interruption ends the
// running worker and starts no other.
#include "running/workers.h"

#include "child_process.h"
#include "files/files.h"
#include "file_system.h"
#include "scratch_dir.h"
#include "temporary_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace xps2pdf;
using namespace testing_support;

namespace {

// A job whose input and output are the names given; its arguments are those
// two, so that the engines below can tell jobs apart.
WorkerJob job(const std::string &input, const std::string &output)
{
    return WorkerJob{{"engine", input, output}, {input}, output};
}

RunEngine engineOf(EngineCall call, std::string messages = "")
{
    return RunEngine{std::move(call), [messages] { return messages; }, nullptr, nullptr, nullptr};
}

void appendLine(const std::string &path, const std::string &line)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::string text = line + "\n";
    platform::writeAll(fd, text);
    close(fd);
}

std::vector<std::string> linesOf(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream text(readFile(path));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

class WorkersTest : public testing::Test {
  protected:
    platform::InterruptionWatch interruptions;
    ScratchDir scratch;
};

TEST_F(WorkersTest, TellsTheEnginesResultAndMessages)
{
    RunEngine engine = engineOf(
        [](std::vector<std::string> &arguments) { return arguments[1] == "good" ? 0 : -1; },
        "Unable to open bad for reading.\n");
    Workers workers(engine, {job("good", "a"), job("bad", "b")}, WorkerSettings{}, interruptions);

    const WorkerOutcome &good = workers.waitFor(0);
    EXPECT_EQ(good.end, WorkerEnd::Reported);
    EXPECT_TRUE(good.succeeded());
    const WorkerOutcome &bad = workers.waitFor(1);
    EXPECT_EQ(bad.end, WorkerEnd::Reported);
    EXPECT_EQ(bad.code, -1);
    EXPECT_FALSE(bad.succeeded());
    EXPECT_EQ(bad.messages, "Unable to open bad for reading.\n");
    EXPECT_EQ(workers.interruption(), 0);
}

// Each of two workers waits for a sign of the other: they succeed only when
// they run at the same time.
TEST_F(WorkersTest, WorkersRunSideBySide)
{
    std::string folder = scratch.path();
    RunEngine engine = engineOf([folder](std::vector<std::string> &arguments) {
        std::string mine = folder + "/" + arguments[1];
        std::string other = folder + "/" + (arguments[1] == "x" ? "y" : "x");
        writeFile(mine, "started");
        for (int wait = 0; wait < 1000; ++wait) {
            if (fileExists(other))
                return 0;
            usleep(10000);
        }
        return 1;
    });
    WorkerSettings settings;
    settings.parallel = 2;
    Workers workers(engine, {job("x", "x.pdf"), job("y", "y.pdf")}, settings, interruptions);
    EXPECT_TRUE(workers.waitFor(0).succeeded());
    EXPECT_TRUE(workers.waitFor(1).succeeded());
}

// Four workers at once, but a job waits for every earlier job that reads or
// writes one of its files, and for the caller to be done with it (for
// example, to have deleted its source).
TEST_F(WorkersTest, JobsThatShareAFileTakeTurnsInQueueOrder)
{
    std::string record = scratch / "record.txt";
    RunEngine engine = engineOf([record](std::vector<std::string> &arguments) {
        appendLine(record, "start " + arguments[1]);
        usleep(200000);
        appendLine(record, "end " + arguments[1]);
        return 0;
    });
    WorkerSettings settings;
    settings.parallel = 4;
    std::vector<WorkerJob> jobs = {
        job("one", "same.pdf"), job("two", "two.pdf"), job("three", "same.pdf"),
        WorkerJob{{"engine", "four", "four.pdf"}, {"two"}, "four.pdf"},  // reads two's input
    };
    std::vector<std::string> doneWith;
    Workers workers(engine, jobs, settings, interruptions);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_TRUE(workers.waitFor(i).succeeded());
        doneWith.push_back("done " + std::to_string(i));
        appendLine(record, doneWith.back());
    }

    std::vector<std::string> lines = linesOf(record);
    auto at = [&lines](const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    ASSERT_EQ(lines.size(), 12u) << readFile(record);
    // one and two side by side; three only after the caller was done with one.
    EXPECT_LT(at("start two"), at("end one"));
    EXPECT_GT(at("start three"), at("done 0"));
    EXPECT_GT(at("start four"), at("done 1"));
}

// With two workers the biggest jobs start first, except that a job still
// waits for an earlier job that shares a file with it. The engine sleeps for
// the tenths of a second that the job's name ends with.
TEST_F(WorkersTest, BiggestJobsStartFirstButSharedFilesKeepTheirTurn)
{
    std::string record = scratch / "record.txt";
    RunEngine engine = engineOf([record](std::vector<std::string> &arguments) {
        appendLine(record, "start " + arguments[1]);
        usleep(100000 * (arguments[1].back() - '0'));
        return 0;
    });
    auto weighed = [](const std::string &input, const std::string &output, std::uint64_t work) {
        WorkerJob one = job(input, output);
        one.work = work;
        return one;
    };
    std::vector<WorkerJob> jobs = {
        weighed("small1", "small.pdf", 1),
        weighed("big5", "big.pdf", 9),
        weighed("shares1", "small.pdf", 5),  // waits for small1
        weighed("last1", "last.pdf", 3),
    };
    WorkerSettings settings;
    settings.parallel = 2;
    Workers workers(engine, jobs, settings, interruptions);
    for (std::size_t i = 0; i < jobs.size(); ++i)
        EXPECT_TRUE(workers.waitFor(i).succeeded());
    // big5 and last1 at once (shares1 may not start yet), small1 when last1
    // has ended, shares1 when small1 has.
    std::vector<std::string> started = linesOf(record);
    ASSERT_EQ(started.size(), 4u);
    std::sort(started.begin(), started.begin() + 2);
    EXPECT_EQ(started, (std::vector<std::string>{"start big5", "start last1", "start small1",
                                                 "start shares1"}));

    // One worker at a time keeps queue order.
    writeFile(record, "");
    settings.parallel = 1;
    Workers inTurn(engine, jobs, settings, interruptions);
    for (std::size_t i = 0; i < jobs.size(); ++i)
        EXPECT_TRUE(inTurn.waitFor(i).succeeded());
    EXPECT_EQ(linesOf(record), (std::vector<std::string>{"start small1", "start big5",
                                                          "start shares1", "start last1"}));
}

// A worker that crashes, or ends without telling a result, fails its job;
// the temporary file it had registered and what it left in the scratch
// folder it was given as it was about to make a scratch file (its TMPDIR
// from then on) are removed.
TEST_F(WorkersTest, WhatADeadWorkerLeftIsRemoved)
{
    std::string staged = scratch / ".xps2pdf-staged";
    std::string told = scratch / "scratch-folder-";
    RunEngine engine = engineOf([staged, told](std::vector<std::string> &arguments) {
        const char *before = std::getenv("TMPDIR");
        std::string given = before != nullptr ? before : "";
        xps2pdf_scratch_file_coming();
        if (given == std::getenv("TMPDIR"))
            _exit(4);  // no folder of its own
        writeFile(told + arguments[1], std::getenv("TMPDIR"));
        writeFile(staged + arguments[1], "partial");
        engine::TemporaryFileRegistration registration;
        registration.hold(staged + arguments[1]);
        writeFile(std::string(std::getenv("TMPDIR")) + "/gs_scratch", "partial");
        if (arguments[1] == "crash")
            raise(SIGKILL);
        _exit(3);
        return 0;
    });
    Workers workers(engine, {job("crash", "a.pdf"), job("silent", "b.pdf")}, WorkerSettings{},
                    interruptions);

    const WorkerOutcome &crashed = workers.waitFor(0);
    EXPECT_EQ(crashed.end, WorkerEnd::Crashed);
    EXPECT_EQ(crashed.signal, SIGKILL);
    const WorkerOutcome &silent = workers.waitFor(1);
    EXPECT_EQ(silent.end, WorkerEnd::Silent);
    EXPECT_EQ(silent.signal, 3);
    for (const char *name : {"crash", "silent"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fileExists(staged + name));
        std::string scratchFolder = readFile(told + name);
        EXPECT_FALSE(scratchFolder.empty());
        EXPECT_FALSE(fileExists(scratchFolder + "/gs_scratch"));
        EXPECT_FALSE(platform::pathExists(scratchFolder));
    }
}

// A worker that cannot tell its run of the scratch folder it is about to make
// (here its pipe to the run is closed) makes none: nobody would remove it.
TEST_F(WorkersTest, AScratchFolderThatCannotBeToldIsNotLeft)
{
    std::string temporary = scratch / "tmp";
    ASSERT_EQ(platform::createDirectory(temporary), 0);
    std::string seen = scratch / "tmpdir-seen";
    RunEngine engine = engineOf([temporary, seen](std::vector<std::string> &) {
        setenv("TMPDIR", temporary.c_str(), 1);
        for (int fd = 3; fd < 1024; ++fd) {
            struct stat status {};
            if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode))
                close(fd);
        }
        xps2pdf_scratch_file_coming();
        writeFile(seen, std::getenv("TMPDIR"));
        _exit(0);
        return 0;
    });
    Workers workers(engine, {job("a", "a.pdf")}, WorkerSettings{}, interruptions);

    EXPECT_EQ(workers.waitFor(0).end, WorkerEnd::Silent);
    EXPECT_EQ(readFile(seen), temporary);
    std::vector<platform::FolderEntry> left;
    ASSERT_TRUE(platform::listFolder(temporary, left));
    EXPECT_TRUE(left.empty());
}

TEST_F(WorkersTest, AWorkerPastItsMemoryLimitRunsOutOfMemory)
{
    RunEngine engine = engineOf([](std::vector<std::string> &) {
        std::vector<char> taken(std::size_t(512) << 20, 1);
        return taken[4096] == 1 ? 0 : 1;
    });
    WorkerSettings settings;
    settings.memoryBytes = std::uint64_t(64) << 20;
    Workers workers(engine, {job("big", "a.pdf")}, settings, interruptions);
    EXPECT_EQ(workers.memoryLimit(), std::uint64_t(64) << 20);
    EXPECT_EQ(workers.waitFor(0).end, WorkerEnd::OutOfMemory);
}

// The default: half the memory (or half the cgroup's limit, the smaller),
// shared out between the workers; never less than 1 GiB a worker, so that a
// small machine runs fewer workers rather than starving each.
TEST(DefaultMemoryBudget, HalfTheMemoryDividedByTheWorkersWithAFloor)
{
    const std::uint64_t GiB = std::uint64_t(1) << 30;
    const struct {
        std::uint64_t machine, cgroup;
        unsigned parallel;
        unsigned workers;
        std::uint64_t perWorker;
    } cases[] = {
        {24 * GiB, 0, 1, 1, 12 * GiB},
        {24 * GiB, 0, 2, 2, 6 * GiB},
        {24 * GiB, 0, 15, 12, 1 * GiB},       // 0.8 GiB each would be under the floor
        {24 * GiB, 8 * GiB, 2, 2, 2 * GiB},   // the cgroup's limit is the smaller
        {24 * GiB, 64 * GiB, 2, 2, 6 * GiB},  // the machine is the smaller
        {0, 8 * GiB, 4, 4, 1 * GiB},          // the machine's size unknown
        {1 * GiB, 0, 4, 1, 1 * GiB},          // a small machine: one worker, the floor
        {3 * GiB, 0, 0, 1, 3 * GiB / 2},      // no number of workers is one
        {0, 0, 3, 3, 0},                      // nothing known: no limit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.machine << " " << c.cgroup << " " << c.parallel);
        MemoryBudget budget = defaultMemoryBudget(c.machine, c.cgroup, c.parallel);
        EXPECT_EQ(budget.workers, c.workers);
        EXPECT_EQ(budget.perWorker, c.perWorker);
    }
}

// Without --memory the workers take the default, shared out between the
// workers that run (no more than the jobs); with it, the number of workers
// stays as asked whatever the limit.
TEST_F(WorkersTest, TheDefaultMemoryLimitIsSharedOutBetweenTheWorkers)
{
    RunEngine engine = engineOf([](std::vector<std::string> &) { return 0; });
    for (unsigned parallel : {1u, 4u, 4096u}) {
        SCOPED_TRACE(parallel);
        WorkerSettings settings;
        settings.parallel = parallel;
        Workers three(engine, {job("a", "a"), job("b", "b"), job("c", "c")}, settings, interruptions);
        MemoryBudget budget = defaultMemoryBudget(platform::physicalMemory(), platform::cgroupMemoryLimit(),
                                                  std::min(parallel, 3u));
        EXPECT_EQ(three.memoryLimit(), budget.perWorker);
        EXPECT_EQ(three.parallel(), budget.workers);

        settings.memoryBytes = std::uint64_t(64) << 20;
        Workers limited(engine, {job("a", "a")}, settings, interruptions);
        EXPECT_EQ(limited.memoryLimit(), std::uint64_t(64) << 20);
        EXPECT_EQ(limited.parallel(), parallel);
    }
}

// A worker whose resident memory passes the limit while it works is stopped
// by the watch and its job ends out of memory, whatever the number of
// workers; one that stays below it converts.
TEST_F(WorkersTest, AWorkerIsStoppedOnceItsResidentMemoryPassesTheLimit)
{
    RunEngine engine = engineOf([](std::vector<std::string> &arguments) {
        if (arguments[1] == "big") {
            // Resident, and then waiting for ever: only the watch ends it.
            static std::vector<char> memory(std::size_t(96) << 20, 1);
            for (;;)
                pause();
        }
        return 0;
    });
    for (unsigned parallel : {1u, 2u}) {
        SCOPED_TRACE(parallel);
        WorkerSettings settings;
        settings.parallel = parallel;
        settings.timeoutSeconds = 30;  // rather than hang, should the watch fail
        settings.memoryBytes = std::uint64_t(32) << 20;
        Workers workers(engine, {job("big", "1"), job("small", "2")}, settings, interruptions);
        EXPECT_EQ(workers.waitFor(0).end, WorkerEnd::OutOfMemory);
        EXPECT_TRUE(workers.waitFor(1).succeeded());
    }
}

// The second job's worker interrupts the run (as Ctrl-C would) and waits:
// it is ended, and the third job never starts.
TEST_F(WorkersTest, AnInterruptionEndsTheRunningWorkerAndStartsNoOther)
{
    RunEngine engine = engineOf([](std::vector<std::string> &arguments) {
        if (arguments[1] == "second") {
            kill(getppid(), SIGTERM);
            for (;;)
                pause();
        }
        return 0;
    });
    Workers workers(engine, {job("first", "1"), job("second", "2"), job("third", "3")},
                    WorkerSettings{}, interruptions);
    EXPECT_TRUE(workers.waitFor(0).succeeded());
    const WorkerOutcome &interrupted = workers.waitFor(1);
    EXPECT_EQ(interrupted.end, WorkerEnd::Interrupted);
    EXPECT_EQ(workers.waitFor(2).end, WorkerEnd::NotStarted);
    EXPECT_EQ(workers.interruption(), SIGTERM);
}

}  // namespace
