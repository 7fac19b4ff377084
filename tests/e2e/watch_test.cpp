// Watched folders, through the real program started in the background and
// ended with SIGTERM: documents are converted once they are whole and have
// settled, each version once, across restarts too; names of copies in
// progress wait for their rename; polling works without notifications; a
// damaged document fails once; a folder that goes away is waited for; and
// SIGTERM during a conversion ends the watch cleanly.
#include "pdf_inspect.h"
#include "program_files.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct LogBlock {
    std::string input;
    std::string output;
    std::string status;
};

// The blocks of a watch's log: a date line, then Input=, Output= and Status=.
std::vector<LogBlock> logBlocks(const std::string &path)
{
    std::vector<LogBlock> blocks;
    std::vector<std::string> lines = logLines(path);
    for (std::size_t i = 0; i < lines.size(); i += 4) {
        if (i + 3 >= lines.size() || lines[i + 1].rfind("Input=", 0) != 0 ||
            lines[i + 2].rfind("Output=", 0) != 0 || lines[i + 3].rfind("Status=", 0) != 0) {
            ADD_FAILURE() << "not a block at log line " << i + 1 << ": " << lines[i];
            break;
        }
        blocks.push_back({lines[i + 1].substr(6), lines[i + 2].substr(7), lines[i + 3].substr(7)});
    }
    return blocks;
}

std::vector<std::string> filesBelow(const std::string &folder)
{
    std::vector<std::string> found;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory())
            found.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool hasInotify(pid_t pid)
{
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const fs::directory_entry &entry : fs::directory_iterator(fds)) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify")
            return true;
    }
    return false;
}

class WatchTest : public testing::Test {
  protected:
    WatchTest()
    {
        makeFolders(docs);
        makeFolders(scratchFiles);
    }

    // Starts the watcher over docs with the given options added.
    void start(std::vector<std::string> options, const std::string &program = "xps2pdf")
    {
        std::vector<std::string> arguments = {"TMPDIR=" + scratchFiles, builtProgram(program),
                                              "--watch", "-i", docs, "-g", logPath, "--jobs", "2"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        watcher = std::make_unique<BackgroundProgram>("/usr/bin/env", arguments, scratch.path(), errorsPath);
    }

    // Ends the watcher with SIGTERM; it must end by that signal.
    void stop()
    {
        ASSERT_EQ(kill(watcher->pid(), SIGTERM), 0);
        std::optional<int> status = watcher->waitFor(60s);
        ASSERT_TRUE(status.has_value()) << "the watcher did not end";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
        watcher.reset();
    }

    std::size_t blocksFor(const std::string &input, const std::string &status = "")
    {
        std::size_t count = 0;
        for (const LogBlock &block : logBlocks(logPath))
            count += block.input == input && (status.empty() || block.status == status);
        return count;
    }

    // Waits for the log to hold count blocks of input.
    bool waitForBlocks(const std::string &input, std::size_t count)
    {
        return waitUntil([&] { return blocksFor(input) >= count; });
    }

    ScratchDir scratch;
    std::string docs = scratch / "docs";
    std::string scratchFiles = scratch / "tmp";
    std::string logPath = scratch / "watch.log";
    std::string errorsPath = scratch / "errors.txt";
    std::unique_ptr<BackgroundProgram> watcher;
};

// A writer that closes the file after each piece and pauses between them
// (each close is an event, each pause shorter than the settle time), first
// saving whole packages of one, two and three pages, then writing the last
// one, of four pages, in pieces: the document is converted once, from its
// last content.
TEST_F(WatchTest, ASlowWriterIsConvertedOnceWhenComplete)
{
    start({"--settle", "1.5"});
    std::string path = docs + "/slow.xps";
    for (int pages = 1; pages <= 3; ++pages) {
        simpleDocument("Slow", pages).write(path);
        std::this_thread::sleep_for(500ms);
    }
    fs::remove(path);
    std::string bytes = simpleDocument("Slow", 4).bytes();
    std::size_t piece = bytes.size() / 4 + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::ofstream file(path, std::ios::binary | std::ios::app);
        file << bytes.substr(at, piece);
        file.close();
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(waitForBlocks(path, 1));
    // Long enough for a second conversion, had the pieces started one.
    std::this_thread::sleep_for(2s);
    stop();
    EXPECT_EQ(blocksFor(path), 1u);
    EXPECT_EQ(blocksFor(path, "Succeed"), 1u);
    EXPECT_EQ(PdfDocument(docs + "/slow.pdf").pageCount(), 4);
}

// Documents dropped at once, and those that were there before the watch,
// are all converted, each once, into a folder tree like their own.
TEST_F(WatchTest, ManyDocumentsDroppedAtOnceAreEachConvertedOnce)
{
    makeFolders(docs + "/before");
    simpleDocument("Before").write(docs + "/before/early.xps");
    std::string out = scratch / "out";
    start({"--settle", "0.5", "-d", "-#", "-o", out});
    ASSERT_TRUE(waitUntil([&] { return fileExists(out + "/before/early.pdf"); }));
    makeFolders(docs + "/later");
    std::string bytes = simpleDocument("Dropped").bytes();
    for (int i = 0; i < 200; ++i)
        writeFile(docs + (i % 2 ? "/later/" : "/") + "d" + std::to_string(i) + ".xps", bytes);
    ASSERT_TRUE(waitUntil([&] { return logBlocks(logPath).size() >= 201; }, 300s))
        << logBlocks(logPath).size() << " blocks";
    std::this_thread::sleep_for(1s);
    stop();
    std::vector<LogBlock> blocks = logBlocks(logPath);
    EXPECT_EQ(blocks.size(), 201u);
    std::map<std::string, int> converted;
    for (const LogBlock &block : blocks) {
        EXPECT_EQ(block.status, "Succeed") << block.input;
        ++converted[block.input];
    }
    EXPECT_EQ(converted.size(), 201u);
    EXPECT_EQ(filesBelow(out).size(), 201u);
    EXPECT_TRUE(fileExists(out + "/later/d1.pdf"));
    EXPECT_TRUE(fileExists(out + "/d0.pdf"));
}

// A document moved in from elsewhere is converted; the names of copies in
// progress and hidden files wait until they are renamed to a document's name.
TEST_F(WatchTest, MovedInDocumentsAreTakenAndUnfinishedNamesWaitForTheirRename)
{
    std::string elsewhere = scratch / "elsewhere";
    makeFolders(elsewhere);
    start({"--settle", "0.5"});
    simpleDocument("Moved").write(elsewhere + "/moved.xps");
    ASSERT_EQ(rename((elsewhere + "/moved.xps").c_str(), (docs + "/moved.xps").c_str()), 0);
    ASSERT_TRUE(waitForBlocks(docs + "/moved.xps", 1));

    simpleDocument("Partial").write(docs + "/partial.xps.part");
    simpleDocument("Hidden").write(docs + "/.hidden.xps");
    simpleDocument("Locked").write(docs + "/~$locked.xps");
    simpleDocument("Marker").write(docs + "/marker.xps");
    ASSERT_TRUE(waitForBlocks(docs + "/marker.xps", 1));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(logBlocks(logPath).size(), 2u);
    EXPECT_FALSE(fileExists(docs + "/partial.pdf"));
    EXPECT_FALSE(fileExists(docs + "/.hidden.pdf"));

    ASSERT_EQ(rename((docs + "/partial.xps.part").c_str(), (docs + "/partial.xps").c_str()), 0);
    ASSERT_TRUE(waitForBlocks(docs + "/partial.xps", 1));
    stop();
    EXPECT_EQ(blocksFor(docs + "/partial.xps", "Succeed"), 1u);
    EXPECT_EQ(logBlocks(logPath).size(), 3u);
}

// A new version of a document is converted again, into a PDF of its own, or
// with -w over the last one's; after a restart, a document with an up-to-date
// PDF is not converted again. With --poll the same holds, and no change
// notifications are asked for.
TEST_F(WatchTest, EachVersionIsConvertedOnceAcrossRestartsWithNotificationsOrPolling)
{
    for (const char *mode : {"notifications", "poll", "overwrite"}) {
        SCOPED_TRACE(mode);
        fs::remove_all(docs);
        makeFolders(docs);
        fs::remove(logPath);
        std::vector<std::string> options = {"--settle", "0.5"};
        if (std::string(mode) == "poll")
            options.insert(options.end(), {"--poll", "1"});
        bool overwrite = std::string(mode) == "overwrite";
        if (overwrite)
            options.push_back("-w");
        std::string path = docs + "/doc.xps";

        start(options);
        simpleDocument("First", 1).write(path);
        ASSERT_TRUE(waitForBlocks(path, 1));
        EXPECT_EQ(hasInotify(watcher->pid()), std::string(mode) != "poll");
        // A modification time of its own, whatever the file system's clock steps.
        std::this_thread::sleep_for(1100ms);
        simpleDocument("Second", 2).write(path);
        ASSERT_TRUE(waitForBlocks(path, 2));
        std::string second = docs + (overwrite ? "/doc.pdf" : "/doc001.pdf");
        EXPECT_EQ(PdfDocument(second).pageCount(), 2);
        stop();

        start(options);
        simpleDocument("Marker").write(docs + "/marker.xps");
        ASSERT_TRUE(waitForBlocks(docs + "/marker.xps", 1));
        std::this_thread::sleep_for(1500ms);
        stop();
        EXPECT_EQ(blocksFor(path), 2u);
        std::vector<std::string> files = {"doc.pdf", "doc.xps", "marker.pdf", "marker.xps"};
        if (!overwrite) {
            files.insert(files.begin() + 2, "doc001.pdf");
            EXPECT_EQ(PdfDocument(docs + "/doc.pdf").pageCount(), 1);
        }
        EXPECT_EQ(filesBelow(docs), files);
    }
}

// A damaged document fails once and is not tried again until it changes;
// the watch goes on converting others.
TEST_F(WatchTest, ADamagedDocumentFailsOnceUntilItChanges)
{
    start({"--settle", "0.5"});
    std::string damaged = docs + "/damaged.xps";
    writeFile(damaged, simpleDocument("Damaged").bytesWithoutDocumentSequence());
    ASSERT_TRUE(waitForBlocks(damaged, 1));
    simpleDocument("Sound").write(docs + "/sound.xps");
    ASSERT_TRUE(waitForBlocks(docs + "/sound.xps", 1));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(blocksFor(damaged, "Failed"), 1u);
    EXPECT_EQ(blocksFor(docs + "/sound.xps", "Succeed"), 1u);

    std::this_thread::sleep_for(1100ms);
    simpleDocument("Mended").write(damaged);
    ASSERT_TRUE(waitForBlocks(damaged, 2));
    stop();
    EXPECT_EQ(blocksFor(damaged, "Succeed"), 1u);
    EXPECT_EQ(blocksFor(damaged), 2u);
}

// A document that failed but kept pages is converted again after every
// restart, over its own marked PDF, until it converts: here mended while the
// watch was stopped.
TEST_F(WatchTest, AFailedDocumentIsTriedAgainAtEveryRestart)
{
    std::string damaged = docs + "/damaged.xps";
    XpsPackage package;
    package.addPage(filledRectangle(10, 10, 50, 50));
    package.addPage(textRun(package.addResource("font.ttf", ""), 96, 300, 24, "Lost"));
    package.write(damaged);
    for (std::size_t run = 1; run <= 2; ++run) {
        start({"--settle", "0.3"});
        ASSERT_TRUE(waitForBlocks(damaged, run));
        stop();
        EXPECT_EQ(blocksFor(damaged, "Failed"), run);
        EXPECT_EQ(PdfDocument(docs + "/damaged.pdf").pageCount(), 2);
    }
    simpleDocument("Mended").write(damaged);
    start({"--settle", "0.3"});
    ASSERT_TRUE(waitForBlocks(damaged, 3));
    stop();
    EXPECT_EQ(blocksFor(damaged, "Succeed"), 1u);
    EXPECT_EQ(filesBelow(docs), (std::vector<std::string>{"damaged.pdf", "damaged.xps"}));
    EXPECT_EQ(PdfDocument(docs + "/damaged.pdf").info().count("/XPS2PDFFailed"), 0u);
}

// A watched folder that is removed is waited for, and watched again when it
// is back.
TEST_F(WatchTest, AFolderThatGoesAwayIsWaitedFor)
{
    start({"--settle", "0.5"});
    simpleDocument("Before").write(docs + "/before.xps");
    ASSERT_TRUE(waitForBlocks(docs + "/before.xps", 1));
    fs::rename(docs, scratch / "away");
    ASSERT_TRUE(waitUntil([&] {
        return readFile(errorsPath).find("the watched folder is gone") != std::string::npos;
    }));
    makeFolders(docs);
    ASSERT_TRUE(waitUntil([&] {
        return readFile(errorsPath).find("the watched folder is back") != std::string::npos;
    }));
    simpleDocument("After").write(docs + "/after.xps");
    ASSERT_TRUE(waitForBlocks(docs + "/after.xps", 1));
    stop();
    EXPECT_EQ(readFile(errorsPath), "xps2pdf: " + docs + "/: the watched folder is gone; waiting for it to come back\n"
                                    "xps2pdf: " + docs + "/: the watched folder is back\n");
}

// SIGTERM while a document converts: the watch ends by the signal, the
// document is logged as failed, and no temporary file is left.
TEST_F(WatchTest, SigtermDuringAConversionEndsCleanly)
{
    start({"--settle", "0.5"}, "xps2pdf-misbehaving");
    simpleDocument("Sound").write(docs + "/sound.xps");
    ASSERT_TRUE(waitForBlocks(docs + "/sound.xps", 1));
    simpleDocument("Hang").write(docs + "/hang.xps");
    ASSERT_TRUE(waitUntil([&] {
        for (const std::string &name : filesBelow(docs)) {
            if (name.rfind(".xps2pdf-", 0) == 0)
                return true;
        }
        return false;
    })) << "the conversion never started";
    stop();
    EXPECT_EQ(blocksFor(docs + "/hang.xps", "Failed"), 1u);
    EXPECT_EQ(filesBelow(docs), (std::vector<std::string>{"hang.xps", "sound.pdf", "sound.xps"}));
    EXPECT_EQ(filesBelow(scratchFiles), std::vector<std::string>());
}

// With -s each source goes once its PDF is whole, and the same name used
// again is a new document, whose PDF keeps the first one's. SIGHUP does not end the watch, and a log that was
// moved away (rotated) is written anew.
TEST_F(WatchTest, SourcesAreDeletedAfterSuccessAndARotatedLogIsWrittenAnew)
{
    start({"--settle", "0.5", "-s"});
    std::string path = docs + "/a.xps";
    simpleDocument("A").write(path);
    ASSERT_TRUE(waitForBlocks(path, 1));
    ASSERT_TRUE(waitUntil([&] { return !fileExists(path); }));
    fs::rename(logPath, logPath + ".1");
    ASSERT_EQ(kill(watcher->pid(), SIGHUP), 0);
    simpleDocument("A").write(path);
    ASSERT_TRUE(waitForBlocks(path, 1));
    ASSERT_TRUE(waitUntil([&] { return !fileExists(path); }));
    stop();
    EXPECT_EQ(logBlocks(logPath + ".1").size(), 1u);
    EXPECT_EQ(logBlocks(logPath).size(), 1u);
    EXPECT_EQ(filesBelow(docs), (std::vector<std::string>{"a.pdf", "a001.pdf"}));
}

// What --watch cannot do is said before anything is watched.
TEST_F(WatchTest, CommandLinesAWatchCannotServeAreRefused)
{
    simpleDocument("A").write(docs + "/a.xps");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{"--watch"}, 2, "--watch needs the folders to watch, each with -i"},
        {{"--watch", "-i", docs + "/a.xps"}, 2, "--watch watches folders: '" + docs + "/a.xps' is not one"},
        {{"--watch", "-i", docs, "-o", scratch / "all.pdf"}, 2, "--watch cannot be used with a merge into one PDF"},
        {{"--watch", "-i", scratch / "missing"}, 1, "missing: no such file"},
        {{"-i", docs, "--settle", "1"}, 2, "--settle and --poll go with --watch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        ProgramResult result = runProgram(builtProgram("xps2pdf"), c.arguments, scratch.path());
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(filesBelow(docs), std::vector<std::string>{"a.xps"});
}

}  // namespace
