// Folders another user may write, through the real program run as root: a
// second user that the test creates plants links and swaps folders in a
// shared inbox, and nothing outside the run's own inputs and outputs may
// change, no PDF may be readable by someone who could not read its source,
// no temporary file may stay, and each document is converted once, also by
// two watches over one folder.
#include "pdf_inspect.h"
#include "program_files.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kOtherUser[] = "xps2pdf-test-other";

// The user that plants links, created on first use (and kept: tests running
// side by side share it).
const passwd *otherUser()
{
    if (const passwd *user = getpwnam(kOtherUser))
        return user;
    runProgram("/usr/sbin/useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                                     kOtherUser},
               "/");
    return getpwnam(kOtherUser);
}

// What a folder holds, file by file: its kind, inode and content (a link's
// target as its content), to find out afterwards whether anything changed.
std::map<std::string, std::string> snapshot(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        struct stat info;
        if (lstat(entry.path().c_str(), &info) != 0)
            continue;
        std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_ino) + " ";
        if (S_ISREG(info.st_mode))
            what += readFile(entry.path());
        else if (S_ISLNK(info.st_mode))
            what += fs::read_symlink(entry.path()).string();
        files[entry.path().string()] = what;
    }
    return files;
}

std::vector<std::string> pdfsBelow(const std::string &folder)
{
    std::vector<std::string> found;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_symlink() && entry.path().extension() == ".pdf")
            found.push_back(entry.path().string());
    }
    return found;
}

class SharedFoldersTest : public testing::Test {
  protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "another user can be created and acted as only by root";
        other = otherUser();
        if (other == nullptr)
            GTEST_SKIP() << "useradd could not create the user " << kOtherUser;
        otherUid = other->pw_uid;
        otherGid = other->pw_gid;
        chmod(scratch.path().c_str(), 0755);
        // The victim's private tree, which the other user cannot enter.
        makeFolders(victim + "/sub");
        chmod(victim.c_str(), 0700);
        simpleDocument("Private", 1).write(victim + "/private.xps");
        chmod((victim + "/private.xps").c_str(), 0600);
        simpleDocument("Deep", 1).write(victim + "/sub/deep.xps");
        writeFile(victim + "/notes.txt", "the victim's notes\n");
        // The shared inbox: everyone may write, as /tmp.
        makeFolders(inbox);
        chmod(inbox.c_str(), 01777);
        before = snapshot(victim);
    }

    void TearDown() override
    {
        if (geteuid() == 0 && other != nullptr) {
            EXPECT_EQ(snapshot(victim), before) << "the victim's tree changed";
        }
    }

    // Runs a shell command as the other user, in the scratch folder.
    void asOther(const std::string &command)
    {
        ProgramResult result =
            runProgram("/usr/bin/setpriv",
                       {"--reuid=" + std::to_string(otherUid), "--regid=" + std::to_string(otherGid),
                        "--clear-groups", "/bin/sh", "-c", command},
                       scratch.path());
        ASSERT_EQ(result.exitStatus, 0) << command << ": " << result.err;
    }

    // True when the other user can read path.
    bool otherCanRead(const std::string &path)
    {
        return runProgram("/usr/bin/setpriv",
                          {"--reuid=" + std::to_string(otherUid), "--regid=" + std::to_string(otherGid),
                           "--clear-groups", "/bin/cat", path},
                          "/")
                   .exitStatus == 0;
    }

    ProgramResult run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"-g", logPath});
        return runProgram(builtProgram("xps2pdf"), arguments, scratch.path(),
                          {{"XPS2PDF_OPENER", "/bin/true"}});
    }

    std::unique_ptr<BackgroundProgram> watch(const std::vector<std::string> &options,
                                             const std::string &log, const std::string &errors)
    {
        std::vector<std::string> arguments = {builtProgram("xps2pdf"), "--watch", "-i", inbox,
                                              "-g", log, "--settle", "0.3"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<BackgroundProgram>("/usr/bin/env", arguments, scratch.path(), errors);
    }

    static void stop(std::unique_ptr<BackgroundProgram> &program)
    {
        kill(program->pid(), SIGTERM);
        EXPECT_TRUE(program->waitFor(60s).has_value()) << "the watch did not end";
        program.reset();
    }

    ScratchDir scratch;
    std::string victim = scratch / "victim";
    std::string inbox = scratch / "inbox";
    std::string out = scratch / "out";
    std::string logPath = scratch / "run.log";
    const passwd *other = nullptr;
    uid_t otherUid = 0;
    gid_t otherGid = 0;
    std::map<std::string, std::string> before;
};

// A linked folder is not entered, even with -d -s: the documents behind it
// are neither converted nor deleted, and the link is said once without
// failing the run.
TEST_F(SharedFoldersTest, ALinkedFolderIsNotEnteredByADeletingRun)
{
    simpleDocument("Own", 1).write(inbox + "/own.xps");
    asOther("ln -s " + victim + " inbox/evil");

    ProgramResult result = run({"-i", inbox, "-d", "-o", out, "-s"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find(inbox + "/evil: a linked folder, not entered"), std::string::npos)
        << result.err;
    EXPECT_EQ(pdfsBelow(out), std::vector<std::string>{out + "/own.pdf"});
    EXPECT_FALSE(fileExists(inbox + "/own.xps"));
}

// Links planted at output names, leading to a file or nowhere, are taken
// names: nothing is written through them.
TEST_F(SharedFoldersTest, ALinkAtAnOutputNameIsNotWrittenThrough)
{
    simpleDocument("A", 1).write(inbox + "/a.xps");
    simpleDocument("B", 1).write(inbox + "/b.xps");
    asOther("ln -s ../victim/notes.txt inbox/a.pdf && ln -s ../victim/new.txt inbox/b.pdf");

    ProgramResult result = run({"-i", inbox, "-w"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(PdfDocument(inbox + "/a001.pdf").pageCount(), 1);
    EXPECT_EQ(PdfDocument(inbox + "/b001.pdf").pageCount(), 1);
    EXPECT_TRUE(temporaryFilesIn(inbox).empty());
}

// A link to someone else's document is not converted, by a run or a watch;
// a private document's PDF stays private, attachments included.
TEST_F(SharedFoldersTest, AnotherOwnersDocumentIsNeitherConvertedNorDisclosed)
{
    asOther("ln -s " + victim + "/private.xps inbox/s.xps");
    simpleDocument("Mine", 1).write(inbox + "/mine.xps");
    chmod((inbox + "/mine.xps").c_str(), 0600);

    ProgramResult result = run({"-i", inbox, "-o", out, "--pdfa=3b"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find(inbox + "/s.xps: a link to another owner's document, not converted"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(pdfsBelow(out), std::vector<std::string>{out + "/mine.pdf"});
    EXPECT_FALSE(otherCanRead(out + "/mine.pdf"));

    fs::remove(out + "/mine.pdf");
    std::unique_ptr<BackgroundProgram> watcher = watch({"-o", out}, scratch / "watch.log", "");
    ASSERT_TRUE(waitUntil([&] { return fileExists(out + "/mine.pdf"); }));
    std::this_thread::sleep_for(1s);
    stop(watcher);
    EXPECT_EQ(pdfsBelow(out), std::vector<std::string>{out + "/mine.pdf"});
    EXPECT_FALSE(otherCanRead(out + "/mine.pdf"));
}

// An output folder named through a link that is re-pointed while documents
// convert: the run keeps to the folder it opened, every document converts,
// and no temporary file stays in either folder.
TEST_F(SharedFoldersTest, ARepointedOutputFolderLeavesNoTemporaryFile)
{
    makeFolders(scratch / "first");
    makeFolders(scratch / "second");
    const int documents = 12;
    for (int i = 0; i < documents; ++i)
        simpleDocument("D", 3).write(inbox + "/d" + std::to_string(i) + ".xps");
    fs::create_directory_symlink("first", scratch / "outlink");

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (int turn = 0; !done; ++turn) {
            fs::create_directory_symlink(turn % 2 ? "first" : "second", scratch / "outlink.new");
            fs::rename(scratch / "outlink.new", scratch / "outlink");
            std::this_thread::sleep_for(2ms);
        }
    });
    ProgramResult result = run({"-i", inbox, "-o", scratch / "outlink"});
    done = true;
    swapper.join();

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::size_t inFirst = pdfsBelow(scratch / "first").size();
    std::size_t inSecond = pdfsBelow(scratch / "second").size();
    EXPECT_EQ(std::max(inFirst, inSecond), static_cast<std::size_t>(documents));
    EXPECT_EQ(std::min(inFirst, inSecond), 0u);
    for (const std::string &line : logLines(logPath)) {
        if (line.rfind("Output=", 0) == 0) {
            EXPECT_EQ(line.find("/proc/"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(temporaryFilesIn(scratch / "first").empty());
    EXPECT_TRUE(temporaryFilesIn(scratch / "second").empty());
}

// Two watches over one inbox, both deleting what they convert: each document
// is converted by one of them, once, and neither fails to delete.
TEST_F(SharedFoldersTest, TwoWatchesConvertEachDocumentOnce)
{
    std::unique_ptr<BackgroundProgram> first =
        watch({"-s", "-o", out, "--jobs", "2"}, scratch / "first.log", scratch / "first.err");
    std::unique_ptr<BackgroundProgram> second =
        watch({"-s", "-o", out, "--jobs", "2"}, scratch / "second.log", scratch / "second.err");
    std::this_thread::sleep_for(500ms);
    const int documents = 8;
    std::string bytes = simpleDocument("Dropped", 2).bytes();
    for (int i = 0; i < documents; ++i)
        writeFile(inbox + "/d" + std::to_string(i) + ".xps", bytes);
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < documents; ++i) {
            if (fileExists(inbox + "/d" + std::to_string(i) + ".xps"))
                return false;
        }
        return true;
    })) << readFile(scratch / "first.err") << readFile(scratch / "second.err");
    std::this_thread::sleep_for(1500ms);
    stop(first);
    stop(second);

    std::size_t blocks = 0;
    for (const std::string &log : {scratch / "first.log", scratch / "second.log"}) {
        if (!fileExists(log))
            continue;
        for (const std::string &line : logLines(log))
            blocks += line == "Status=Succeed";
    }
    EXPECT_EQ(blocks, static_cast<std::size_t>(documents));
    EXPECT_EQ(pdfsBelow(out).size(), static_cast<std::size_t>(documents));
    for (const std::string &errors : {scratch / "first.err", scratch / "second.err"})
        EXPECT_EQ(readFile(errors).find("not deleted"), std::string::npos) << readFile(errors);
}

// A watch and a run with -s over one inbox at the same time: each document
// is converted by one of them, once.
TEST_F(SharedFoldersTest, AWatchAndARunConvertEachDocumentOnce)
{
    const int documents = 12;
    std::string bytes = simpleDocument("Shared", 2).bytes();
    for (int i = 0; i < documents; ++i)
        writeFile(inbox + "/d" + std::to_string(i) + ".xps", bytes);
    std::unique_ptr<BackgroundProgram> watcher =
        watch({"-s", "-o", out, "--jobs", "2", "--settle", "0"}, scratch / "watch.log",
              scratch / "watch.err");
    ProgramResult result = run({"-i", inbox, "-s", "-o", out, "--jobs", "2"});
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < documents; ++i) {
            if (fileExists(inbox + "/d" + std::to_string(i) + ".xps"))
                return false;
        }
        return true;
    })) << result.err << readFile(scratch / "watch.err");
    std::this_thread::sleep_for(1500ms);
    stop(watcher);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::size_t blocks = 0;
    for (const std::string &log : {logPath, scratch / "watch.log"}) {
        if (!fileExists(log))
            continue;
        for (const std::string &line : logLines(log))
            blocks += line == "Status=Succeed";
    }
    EXPECT_EQ(blocks, static_cast<std::size_t>(documents)) << result.err << readFile(scratch / "watch.err");
    EXPECT_EQ(pdfsBelow(out).size(), static_cast<std::size_t>(documents));
}

// The other user swaps a folder of the inbox for a link to the victim's tree
// and back, in a loop, while a deleting run and a deleting watch work on the
// inbox: whatever they convert and delete, nothing outside the inbox changes
// (checked as the test ends).
TEST_F(SharedFoldersTest, SwappingFoldersAndLinksInALoopChangesNothingOutside)
{
    makeFolders(inbox + "/sub");
    chown((inbox + "/sub").c_str(), otherUid, otherGid);
    std::string bytes = simpleDocument("Race", 1).bytes();
    for (int i = 0; i < 20; ++i)
        writeFile(inbox + "/sub/r" + std::to_string(i) + ".xps", bytes);
    std::unique_ptr<BackgroundProgram> watcher =
        watch({"-d", "-s", "-o", out}, scratch / "watch.log", "");

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        // As the other user, so that every step is one it may take.
        std::string loop = "while :; do mv inbox/sub inbox/real && ln -s " + victim +
                           " inbox/sub; sleep 0.005; rm inbox/sub && mv inbox/real inbox/sub; "
                           "sleep 0.005; done";
        BackgroundProgram mover("/usr/bin/setpriv",
                                {"--reuid=" + std::to_string(otherUid),
                                 "--regid=" + std::to_string(otherGid), "--clear-groups",
                                 "/bin/sh", "-c", loop},
                                scratch.path());
        while (!done)
            std::this_thread::sleep_for(20ms);
    });
    ProgramResult result = run({"-i", inbox, "-d", "-s", "-o", out});
    std::this_thread::sleep_for(3s);
    done = true;
    swapper.join();
    stop(watcher);

    EXPECT_NE(result.exitStatus, -1);
    EXPECT_TRUE(temporaryFilesIn(out).empty());
}

}  // namespace
