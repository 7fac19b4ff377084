// What a run may change at its output names, through the real program: an
// existing file that may not be written stays as it was and its document
// takes the next free name,
// a symbolic link is never written through, a replaced file keeps its permission
// bits, a new one gets the umask's, and an interrupted run leaves no
// temporary file behind. The cases that need an unprivileged user run again
// as one when the tests run as root (see the Makefile's test target).
#include "images.h"
#include "pdf_inspect.h"
#include "program_files.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

mode_t modeOf(const std::string &path)
{
    struct stat info;
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class OutputCommitTest : public testing::Test {
  protected:
    OutputCommitTest() { simpleDocument("Hello", 2).write(source); }

    // Runs the program in the scratch folder with the log there, and returns
    // the lines of the log after its time stamp.
    std::vector<std::string> convert(std::vector<std::string> arguments)
    {
        std::filesystem::remove(logPath);
        arguments.insert(arguments.end(), {"-g", logPath});
        ProgramResult result = runProgram(builtProgram("xps2pdf"), arguments, scratch.path(),
                                          {{"XPS2PDF_OPENER", "/bin/true"}});
        // Failed jobs are told by the log; the exit status is not looked at here.
        EXPECT_NE(result.exitStatus, -1) << "the program did not end normally";
        if (!fileExists(logPath))
            ADD_FAILURE() << "no log";
        std::vector<std::string> lines = logLines(logPath);
        if (!lines.empty())
            lines.erase(lines.begin());  // the time stamp
        return lines;
    }

    // Converts source into the folder out, where a.pdf exists with the given
    // mode, and checks that a.pdf is kept and the document goes to the next
    // free name, with or without -w.
    void expectKeptWithMode(mode_t mode, bool overwrite)
    {
        SCOPED_TRACE("mode 0" + std::to_string(mode >> 6) + std::to_string((mode >> 3) & 7) +
                     std::to_string(mode & 7) + (overwrite ? " with -w" : " without -w"));
        fs::remove_all(scratch / "out");
        makeFolders(scratch / "out");
        std::string existing = scratch / "out/a.pdf";
        writeFile(existing, "an earlier file");
        chmod(existing.c_str(), mode);
        simpleDocument("Hello", 2).write(source);

        std::vector<std::string> arguments = {"-i", source, "-o", scratch / "out", "-s"};
        if (overwrite)
            arguments.push_back("-w");
        std::vector<std::string> lines = convert(arguments);

        EXPECT_EQ(modeOf(existing), mode);
        chmod(existing.c_str(), 0600);
        EXPECT_EQ(readFile(existing), "an earlier file");
        EXPECT_EQ(lines, (std::vector<std::string>{"Input=" + source,
                                                   "Output=" + scratch / "out/a001.pdf",
                                                   "Status=Succeed"}));
        EXPECT_EQ(PdfDocument(scratch / "out/a001.pdf").pageCount(), 2);
        EXPECT_TRUE(temporaryFilesIn(scratch / "out").empty());
    }

    ScratchDir scratch;
    std::string source = scratch / "a.xps";
    std::string pdf = scratch / "a.pdf";
    std::string logPath = scratch / "run.log";
};

// Files that nobody may write are kept whoever runs the program, root
// included, as read-only sources are never deleted.
TEST_F(OutputCommitTest, AReadOnlyOutputStaysAndTheNextNameIsUsed)
{
    for (mode_t mode : {0000, 0444}) {
        for (bool overwrite : {false, true})
            expectKeptWithMode(mode, overwrite);
    }
}

TEST_F(OutputCommitTest, AnOutputItsOwnerMayNotWriteStaysAndTheNextNameIsUsed)
{
    // Others may write it, but not its owner, who runs the program.
    std::string probe = scratch / "probe";
    writeFile(probe, "x");
    chmod(probe.c_str(), 0466);
    if (access(probe.c_str(), W_OK) == 0)
        GTEST_SKIP() << "permissions do not take effect for this user";
    for (bool overwrite : {false, true})
        expectKeptWithMode(0466, overwrite);
}

TEST_F(OutputCommitTest, AMergeIntoAReadOnlyFileKeepsItAndTakesTheNextName)
{
    std::string merged = scratch / "all.pdf";
    writeFile(merged, "an earlier file");
    chmod(merged.c_str(), 0444);

    std::vector<std::string> lines = convert({"-i", source, "-o", merged, "-w", "-s"});

    EXPECT_EQ(lines, (std::vector<std::string>{"Input=" + source,
                                               "Output=" + scratch / "all001.pdf",
                                               "Status=Merge Succeed"}));
    EXPECT_EQ(readFile(merged), "an earlier file");
    EXPECT_EQ(modeOf(merged), 0444u);
    EXPECT_EQ(PdfDocument(scratch / "all001.pdf").pageCount(), 2);
}

TEST_F(OutputCommitTest, ANonRegularFileAtTheOutputNameIsNeverReplaced)
{
    std::string fifo = scratch / "all.pdf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);

    std::vector<std::string> lines = convert({"-i", source, "-o", fifo, "-w"});

    EXPECT_EQ(lines.back(), "Status=Merge Succeed");
    EXPECT_EQ(PdfDocument(scratch / "all001.pdf").pageCount(), 2);
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A link at the output name, leading somewhere or nowhere, is a taken name:
// the document takes the next free one and nothing behind the link changes.
TEST_F(OutputCommitTest, ALinkAtTheOutputNameIsNeverWrittenThrough)
{
    makeFolders(scratch / "real");
    std::string target = scratch / "real/target.pdf";
    writeFile(target, "an earlier file");
    std::string link = scratch / "link.pdf";
    fs::create_symlink("real/target.pdf", link);
    std::string dangling = scratch / "new.pdf";
    fs::create_symlink(scratch / "real/new-target.pdf", dangling);

    EXPECT_EQ(convert({"-i", source, "-o", link, "-w"}).back(), "Status=Merge Succeed");
    EXPECT_EQ(convert({"-i", source, "-o", dangling}).back(), "Status=Merge Succeed");

    EXPECT_EQ(readFile(target), "an earlier file");
    EXPECT_FALSE(fs::exists(scratch / "real/new-target.pdf"));
    EXPECT_EQ(fs::read_symlink(link), "real/target.pdf");
    EXPECT_EQ(fs::read_symlink(dangling), scratch / "real/new-target.pdf");
    EXPECT_EQ(PdfDocument(scratch / "link001.pdf").pageCount(), 2);
    EXPECT_EQ(PdfDocument(scratch / "new001.pdf").pageCount(), 2);
    EXPECT_TRUE(temporaryFilesIn(scratch.path()).empty());
    EXPECT_TRUE(temporaryFilesIn(scratch / "real").empty());
}

TEST_F(OutputCommitTest, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask)
{
    writeFile(pdf, "an earlier file");
    chmod(pdf.c_str(), 0604);
    mode_t saved = umask(077);
    std::vector<std::string> replaced = convert({"-i", source, "-w"});
    std::vector<std::string> created = convert({"-i", source, "-o", scratch / "new"});
    umask(saved);

    EXPECT_EQ(replaced.back(), "Status=Succeed");
    EXPECT_EQ(PdfDocument(pdf).pageCount(), 2);
    EXPECT_EQ(modeOf(pdf), 0604u);
    EXPECT_EQ(created.back(), "Status=Succeed");
    EXPECT_EQ(modeOf(scratch / "new/a.pdf"), 0600u);

    saved = umask(022);
    convert({"-i", source, "-o", scratch / "other"});
    umask(saved);
    EXPECT_EQ(modeOf(scratch / "other/a.pdf"), 0644u);
}

// A PDF is never readable by more people than its source: its mode is the
// source's at most (after the umask), and for a merge the most private
// input's, whether the PDF is new or replaces a file.
TEST_F(OutputCommitTest, APdfGrantsNoMoreThanItsSource)
{
    std::string open = scratch / "open.xps";
    simpleDocument("Open", 1).write(open);
    chmod(open.c_str(), 0644);
    mode_t saved = umask(022);
    struct Case {
        mode_t source;
        std::vector<std::string> inputs;
        std::string output;
        mode_t expected;
    };
    writeFile(scratch / "replaced.pdf", "an earlier file");
    chmod((scratch / "replaced.pdf").c_str(), 0644);
    for (const Case &c : std::vector<Case>{
             {0600, {source}, scratch / "private", 0600},
             {0640, {source}, scratch / "group", 0640},
             {0600, {open, source}, scratch / "merged.pdf", 0600},
             {0600, {source}, scratch / "replaced.pdf", 0600},
         }) {
        chmod(source.c_str(), c.source);
        std::vector<std::string> arguments;
        for (const std::string &input : c.inputs)
            arguments.insert(arguments.end(), {"-i", input});
        arguments.insert(arguments.end(), {"-o", c.output, "-w"});
        EXPECT_NE(convert(arguments).back().find("Succeed"), std::string::npos) << c.output;
        std::string pdf = fs::is_directory(c.output) ? c.output + "/a.pdf" : c.output;
        EXPECT_EQ(modeOf(pdf), c.expected) << pdf;
    }
    umask(saved);
}

std::uint64_t inodeOf(const std::string &path)
{
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// A replaced file with more hard links is written in place: every link
// keeps leading to it, as cp keeps them.
TEST_F(OutputCommitTest, AReplacedFileWithMoreLinksKeepsThem)
{
    writeFile(pdf, "an earlier file");
    std::string other = scratch / "other-name.pdf";
    ASSERT_EQ(link(pdf.c_str(), other.c_str()), 0);
    std::uint64_t inode = inodeOf(pdf);

    EXPECT_EQ(convert({"-i", source, "-w"}).back(), "Status=Succeed");

    EXPECT_EQ(inodeOf(pdf), inode);
    EXPECT_EQ(inodeOf(other), inode);
    EXPECT_EQ(PdfDocument(other).pageCount(), 2);
    EXPECT_TRUE(pdfCheckPasses(pdf));
    EXPECT_TRUE(temporaryFilesIn(scratch.path()).empty());

    // A conversion that fails, its pages written all the same, leaves the
    // file as it was.
    std::string written = readFile(pdf);
    XpsPackage damaged;
    std::string part = damaged.addResource(
        "damaged.png", damagePng(encodePng(Bitmap::pattern(100, 60, 3)), PngDamage::Data));
    damaged.addPage(imageRectangle(part, 100, 60, 10, 10, 100, 60));
    damaged.write(source);
    EXPECT_EQ(convert({"-i", source, "-w"}).back(), "Status=Failed");
    EXPECT_EQ(readFile(other), written);
}

// A writable file in a folder this user may not change is replaced in place,
// from a temporary file in $TMPDIR.
TEST_F(OutputCommitTest, AFileInAFolderThatCannotChangeIsWrittenInPlace)
{
    std::string folder = scratch / "locked";
    makeFolders(folder);
    std::string locked = folder + "/a.pdf";
    writeFile(locked, "an earlier file");
    std::string lockedSource = folder + "/a.xps";
    simpleDocument("Hello", 2).write(lockedSource);
    chmod(folder.c_str(), 0555);
    if (access(folder.c_str(), W_OK) == 0) {
        chmod(folder.c_str(), 0755);
        GTEST_SKIP() << "permissions do not take effect for this user (the unprivileged run "
                        "writes in place)";
    }
    std::string temporaries = scratch / "tmp";
    makeFolders(temporaries);

    fs::remove(logPath);
    ProgramResult result =
        runProgram(builtProgram("xps2pdf"), {"-i", lockedSource, "-w", "-g", logPath},
                   scratch.path(), {{"XPS2PDF_OPENER", "/bin/true"}, {"TMPDIR", temporaries}});
    chmod(folder.c_str(), 0755);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(PdfDocument(locked).pageCount(), 2);
    EXPECT_TRUE(pdfCheckPasses(locked));
    EXPECT_TRUE(temporaryFilesIn(temporaries).empty());
    EXPECT_TRUE(temporaryFilesIn(folder).empty());
}

// A document of a few seconds' work, so that a run is caught while it writes.
std::string bigDocument(const ScratchDir &scratch)
{
    std::string big = scratch / "big.xps";
    XpsPackage package;
    for (int page = 0; page < 20000; ++page)
        package.addPage(filledRectangle(48, 48, 96, 96) + filledRectangle(200, 200, 300, 50));
    package.write(big);
    return big;
}

// A run interrupted while the engine writes: the temporary file is removed
// and the program ends by the signal.
TEST_F(OutputCommitTest, AnInterruptedRunLeavesNoTemporaryFile)
{
    std::string big = bigDocument(scratch);

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::string out = scratch / ("out" + std::to_string(signal));
        makeFolders(out);
        BackgroundProgram program(builtProgram("xps2pdf"), {"-i", big, "-o", out, "-g", logPath},
                                  scratch.path());

        // Once the temporary file is there, the program is stopped and looked
        // at again, so that the signal surely comes while the file exists.
        bool caught = false;
        for (int wait = 0; wait < 3000 && !caught; ++wait) {
            if (temporaryFilesIn(out).empty()) {
                usleep(10000);
                continue;
            }
            int status = 0;
            ASSERT_EQ(kill(program.pid(), SIGSTOP), 0);
            ASSERT_EQ(waitpid(program.pid(), &status, WUNTRACED), program.pid());
            ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended before it was caught";
            caught = !temporaryFilesIn(out).empty();
            ASSERT_TRUE(caught) << "the run finished before it was caught";
        }
        ASSERT_TRUE(caught) << "the run never wrote a temporary file";
        ASSERT_EQ(kill(program.pid(), signal), 0);
        ASSERT_EQ(kill(program.pid(), SIGCONT), 0);

        std::optional<int> status = program.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
        if (WIFSIGNALED(*status)) {
            EXPECT_EQ(WTERMSIG(*status), signal);
        }
        EXPECT_TRUE(temporaryFilesIn(out).empty());
        EXPECT_FALSE(fs::exists(out + "/big.pdf"));
    }
}

// A run interrupted while it encrypts the finished document (-l 256): the
// unencrypted document and the encrypted one in the making are both removed.
TEST_F(OutputCommitTest, AnInterruptedEncryptionLeavesNoTemporaryFile)
{
    std::string big = bigDocument(scratch);
    std::string out = scratch / "out";
    makeFolders(out);
    BackgroundProgram program(builtProgram("xps2pdf"),
                              {"-i", big, "-o", out, "-l", "256", "-u", "reader", "-g", logPath},
                              scratch.path());

    // Two temporary files exist only while the document is encrypted.
    bool caught = false;
    for (int wait = 0; wait < 6000 && !caught; ++wait) {
        if (temporaryFilesIn(out).size() < 2) {
            usleep(5000);
            continue;
        }
        int status = 0;
        ASSERT_EQ(kill(program.pid(), SIGSTOP), 0);
        ASSERT_EQ(waitpid(program.pid(), &status, WUNTRACED), program.pid());
        ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended before it was caught";
        caught = temporaryFilesIn(out).size() == 2;
        ASSERT_TRUE(caught) << "the encryption finished before it was caught";
        for (const std::string &name : temporaryFilesIn(out))
            EXPECT_EQ(modeOf(out + "/" + name), 0600u) << name;
    }
    ASSERT_TRUE(caught) << "the run never encrypted";
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    ASSERT_EQ(kill(program.pid(), SIGCONT), 0);

    std::optional<int> status = program.waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    EXPECT_TRUE(temporaryFilesIn(out).empty());
    EXPECT_FALSE(fs::exists(out + "/big.pdf"));
}

}  // namespace
