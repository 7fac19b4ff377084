// The run log: its lines, its time stamp, and appending it to the log file.
#include "reporting/run_log.h"

#include "scratch_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xps2pdf;
using namespace testing_support;

namespace {

// Checks the text a RunLog collects, the time stamp and the path of the daily log, and how
// writeLog appends the collected lines to a file. writeLog returns an empty optional on success
// and a path with a reason on failure; in both cases tested here it leaves the log empty. The last
// test starts several processes that append to one file and then reads it back to see that their
// blocks stay whole.
TEST(RunLog, LinesEndInCarriageReturnAndLineFeed)
{
    RunLog log;
    log.appendLine("Input=/a.xps");
    log.appendLine("Status=Succeed");
    EXPECT_EQ(log.text(), "Input=/a.xps\r\nStatus=Succeed\r\n");
}

TEST(RunLog, TimeStampPadsAllButTheHour)
{
    // The fields are year, month, day, hour, minute and second; month, day, minute and second are
    // padded to two digits, so the hour 7 is the one that stays a single digit.
    platform::LocalTime morning{2016, 2, 4, 7, 0, 5};
    platform::LocalTime evening{2026, 12, 31, 23, 59, 59};
    EXPECT_EQ(timeStampLine(morning), "2016/02/04 7:00:05");
    EXPECT_EQ(timeStampLine(evening), "2026/12/31 23:59:59");
}

TEST(RunLog, WritingAppendsToTheNamedFileAndEmptiesTheLog)
{
    ScratchDir scratch;
    ConversionSettings settings;
    // Two levels of folders are named that the test does not create, so writeLog has to make them
    // before it can open the file.
    settings.logPath = scratch / "logs/conversions/run.log";
    RunLog log;
    log.appendLine("first");
    EXPECT_FALSE(writeLog(log, settings));
    EXPECT_EQ(log.text(), "");
    log.appendLine("second");
    EXPECT_FALSE(writeLog(log, settings));
    EXPECT_EQ(readFile(settings.logPath), "first\r\nsecond\r\n");
}

TEST(RunLog, TheDailyLogLiesInTheProgramsStateFolder)
{
    platform::LocalTime day{2016, 2, 4, 7, 0, 5};
    EXPECT_EQ(dailyLogPath("/home/ann/.local/state/", day),
              "/home/ann/.local/state/xps2pdf/2016_02_04.log");
    // Without a state folder the result is empty rather than a path relative to the current
    // folder.
    EXPECT_EQ(dailyLogPath("", day), "");
}

TEST(RunLog, ANameEndingInASlashCreatesTheFoldersButWritesNothing)
{
    ScratchDir scratch;
    ConversionSettings settings;
    settings.logPath = scratch / "logs/";
    RunLog log;
    log.appendLine("lost");
    std::optional<LogWriteFailure> failure = writeLog(log, settings);
    // An assertion that ends the test, because the lines below dereference the optional.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, settings.logPath);
    EXPECT_EQ(failure->reason, "Is a directory");
    // The lines are dropped even though they could not be written, so a later write would not
    // bring them back.
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "logs"));
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "logs"));
}

TEST(RunLog, BlocksOfRunsSideBySideNeverInterleave)
{
    ScratchDir scratch;
    ConversionSettings settings;
    settings.logPath = scratch / "run.log";
    // Makes 6 * 20 = 120 blocks. A block of 2000 lines such as "process 0 block 0" with its line
    // end is 2000 * 19 = 38000 bytes, long enough for a write in several pieces to be broken into
    // by another process.
    const int processes = 6, blocksEach = 20;

    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int b = 0; b < blocksEach; ++b) {
                RunLog log;
                for (int line = 0; line < 2000; ++line)
                    log.appendLine("process " + std::to_string(p) + " block " + std::to_string(b));
                writeLog(log, settings);
            }
            // _exit ends the child at once, without destructors or exit handlers; otherwise the
            // child would go on into the test framework's own code with its copy of the parent's
            // state.
            _exit(0);
        }
        children.push_back(child);
    }
    // The file is read after all children have ended; a nonzero exit status or a signal in one of
    // them ends the test.
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Every block is 2000 identical lines in a row.
    std::string text = readFile(settings.logPath);
    std::size_t position = 0;
    int blocks = 0;
    while (position < text.size()) {
        std::size_t end = text.find("\r\n", position);
        ASSERT_NE(end, std::string::npos);
        // Process and block number make the line unique to its block, so the first line tells what
        // the next 2000 must be. A foreign line among them, or a block cut short, fails the
        // comparison.
        std::string line = text.substr(position, end - position + 2);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(text.compare(position, line.size(), line), 0) << "block " << blocks;
            position += line.size();
        }
        ++blocks;
    }
    EXPECT_EQ(blocks, processes * blocksEach);
}

}  // namespace
