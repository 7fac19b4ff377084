// The reason given for a failed document, taken from the engine's messages.
#include "running/failure_reason.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace xps2pdf;

namespace {

// Checks how the single line shown for a failed document is chosen. failureReason works on the
// engine's messages: it passes over blank lines, warnings and the closing note, takes the first
// line left, hides passwords and shortens the result. workerFailureReason works on a
// WorkerOutcome: how the worker ended picks the wording, and where it reported a failure its own
// reason goes before anything in the messages. When nothing usable is left, the text is
// "conversion failed".
TEST(FailureReason, TakesTheFirstRelevantLine)
{
    struct Case {
        const char *name;
        std::string messages;
        std::string reason;
    };
    // A note that an existing file was kept is not a cause by itself: it is added after the cause
    // with a semicolon and a small first letter, or after "conversion failed" if there is none.
    // Lines after that note are not added, as the case with x.png shows.
    const Case cases[] = {
        {"nothing printed", "", "conversion failed"},
        {"only the closing note", "Warning interpreter exited with error code -1\n",
         "conversion failed"},
        {"blank lines around", "\n  \n   Failed to open file 'a.xps'  \r\n\n",
         "Failed to open file 'a.xps'"},
        {"the note before the cause",
         "Warning interpreter exited with error code -1\nUnable to open /d/a.xps for reading.\n",
         "Unable to open /d/a.xps for reading."},
        {"an error after a warning",
         "libpng warning: iCCP: known incorrect sRGB profile\nlibpng error: Read Error\n",
         "libpng error: Read Error"},
        {"the first of two errors", "libpng error: Read Error\ncannot draw image\n",
         "libpng error: Read Error"},
        {"a warning alone", "libpng warning: iCCP: known incorrect sRGB profile\n",
         "conversion failed"},
        {"a warning before a plain line",
         "libpng warning: IHDR: CRC error\nPNG unsigned integer out of range\n",
         "PNG unsigned integer out of range"},
        {"the usage listing passed over",
         "Failed to open file 'x.xps'\nUsage: xps2pdf-engine [option* file]+...\n",
         "Failed to open file 'x.xps'"},
        {"a worker's note", "killed after 600 s\n", "killed after 600 s"},
        {"no line break at the end", "Cannot create the output file /o/a.pdf: No such file",
         "Cannot create the output file /o/a.pdf: No such file"},
        {"an existing file kept after the cause",
         "libpng error: Read Error\nThe existing file /o/a.pdf was kept\nImage x.png could not be used\n",
         "libpng error: Read Error; the existing file /o/a.pdf was kept"},
        {"an existing file kept without a cause", "The existing file /o/a.pdf was kept\n",
         "conversion failed; the existing file /o/a.pdf was kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument lists the texts to hide; none are needed here.
        EXPECT_EQ(failureReason(c.messages, {}), c.reason);
    }
}

// A reason the engine told is the reason; its messages are read only where
// it told none, and then no library's warning or closing line becomes it.
TEST(FailureReason, TheEnginesOwnReasonComesFirst)
{
    WorkerOutcome told;
    told.end = WorkerEnd::Reported;
    told.messages = "libpng warning: iCCP: known incorrect sRGB profile\n"
                    "Warning interpreter exited with error code -1\n";
    // The reason is still empty here, so the messages are read; they hold just a warning and the
    // closing note, so the general text is left. The 90 is the time limit in seconds and the 0
    // means no memory limit.
    EXPECT_EQ(workerFailureReason(told, 90, 0, {}), "conversion failed");
    told.reason = "Font /f.ttf could not be used (80 times) (and 1 more)";
    EXPECT_EQ(workerFailureReason(told, 90, 0, {}), told.reason);
    // An existing file kept is told whole, after a long cause cut short.
    told.reason = std::string(300, 'x') + "; the existing file /o/a.pdf was kept";
    std::string reason = workerFailureReason(told, 90, 0, {});
    const std::string end = "...; the existing file /o/a.pdf was kept";
    // Sizes are unsigned: if the reason were shorter than the expected end, the subtraction in the
    // next line would wrap around to a huge position.
    ASSERT_GT(reason.size(), end.size());
    EXPECT_EQ(reason.substr(reason.size() - end.size()), end);
    EXPECT_LT(reason.size(), 220u);
}

TEST(FailureReason, HidesPasswords)
{
    // The password stands in the path and again as the cause. The closing note before it shows
    // that hiding works on the line that was picked, and the empty entry in the list must not
    // match anywhere.
    std::string messages = "Warning interpreter exited with error code -1\n"
                           "Cannot create the output file /out/hunter2/pelmo.pdf: hunter2\n";
    EXPECT_EQ(failureReason(messages, {"", "hunter2", "pelmo"}),
              "Cannot create the output file /out/***/***.pdf: ***");
}

TEST(FailureReason, ALongLineIsShortenedAfterPasswordsAreHidden)
{
    // The password straddles the place where the line is cut: it is hidden
    // first, so that no part of it is left.
    std::string password = "correct-horse";
    // The password starts after 12 + 145 = 157 characters and is 13 long, so a cut at 160, with
    // three dots making 163, would fall inside it. Once it is replaced by "***" the line still has
    // 157 + 3 + 100 = 260 characters and must be shortened.
    std::string line = "Cannot open " + std::string(145, 'x') + password + std::string(100, 'y');
    std::string reason = failureReason(line, {password});
    EXPECT_EQ(reason.find("correct"), std::string::npos) << reason;
    EXPECT_LE(reason.size(), 163u);
    EXPECT_EQ(reason.substr(reason.size() - 3), "...");
    // rfind with position 0 can match at the start alone, so this asks whether the reason begins
    // with that text.
    EXPECT_EQ(reason.rfind("Cannot open xxx", 0), 0u);
}

TEST(WorkerFailureReason, TellsHowTheWorkerEnded)
{
    // Builds an outcome whose own reason is left unset, so a Reported end has to fall back on the
    // messages.
    auto outcome = [](WorkerEnd end, int signal = 0, std::string messages = "") {
        WorkerOutcome o;
        o.end = end;
        // One number serves two ends: for Crashed it is the signal, for Silent the exit status,
        // where -1 means that no process was started.
        o.signal = signal;
        o.code = -1;
        o.messages = messages;
        return o;
    };
    // The limit is in bytes: 512 shifted left by 20 is 536870912, which the message gives as 512
    // MiB.
    const std::uint64_t mebibytes512 = 512ull << 20;
    struct Case {
        WorkerOutcome outcome;
        std::uint64_t memoryLimit;
        std::string reason;
    };
    // A limit of 0 leaves out the remark about --memory. Signal 9 gets a wording of its own, since
    // the system sends it when memory runs out, while 11 and 6 are told as crashes. For an
    // interrupted worker the signal is not mentioned.
    const Case cases[] = {
        {outcome(WorkerEnd::Reported, 0, "libpng error: Read Error secret\n"), mebibytes512,
         "libpng error: Read Error ***"},
        {outcome(WorkerEnd::Reported), mebibytes512, "conversion failed"},
        {outcome(WorkerEnd::TimedOut), mebibytes512, "killed after 90 s (--timeout)"},
        {outcome(WorkerEnd::OutOfMemory), mebibytes512, "ran out of memory (512 MiB, --memory)"},
        {outcome(WorkerEnd::OutOfMemory), 0, "ran out of memory"},
        {outcome(WorkerEnd::Crashed, 11), mebibytes512, "crashed (signal 11)"},
        {outcome(WorkerEnd::Crashed, 6), 0, "crashed (signal 6)"},
        {outcome(WorkerEnd::Crashed, 9), 0, "killed (signal 9), perhaps for want of memory"},
        {outcome(WorkerEnd::Silent, 3), 0, "ended without a result (exit status 3)"},
        {outcome(WorkerEnd::Silent, -1), 0, "no worker process could be started"},
        {outcome(WorkerEnd::Interrupted, 15), 0, "interrupted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // The hidden text "secret" occurs in the first case alone and must come out as "***",
        // which shows that messages read from a worker are masked too. The 90 shows up again in
        // the text for a timeout.
        EXPECT_EQ(workerFailureReason(c.outcome, 90, c.memoryLimit, {"secret"}), c.reason);
    }
}

}  // namespace
