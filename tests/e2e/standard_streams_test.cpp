// Standard input and output through the real program and real pipes: "-i -"
// reads one document from standard input, "-o -" writes the PDF to standard
// output whole or not at all, and what cannot work is refused. Standard input
// stands in as a file of a temporary folder that never outlives the run,
// signals included.
#include "pdf_inspect.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The words of a shell command, each quoted.
std::string quoted(const std::vector<std::string> &words)
{
    std::string command;
    for (const std::string &word : words)
        command += " '" + word + "'";
    return command;
}

class StandardStreamsTest : public ::testing::Test {
  protected:
    StandardStreamsTest()
    {
        makeFolders(scratch / "tmp");
        makeFolders(scratch / "docs");
        simpleDocument("First", 2).write(scratch / "docs/a.xps");
        simpleDocument("Second", 3).write(scratch / "docs/b.xps");
        writeFile(scratch / "docs/bad.xps", truncatedPackage(readFile(scratch / "docs/b.xps")));
    }

    // Runs "xps2pdf ARGUMENTS" as part of a shell command: before is put in
    // front of it (such as "cat docs/a.xps |"), after behind it (such as
    // "> out.pdf"). The temporary files go to the scratch folder's tmp, the
    // log to run.log.
    ProgramResult shell(const std::string &before, const std::vector<std::string> &arguments,
                        const std::string &after)
    {
        std::string command = before + " '" + builtProgram("xps2pdf") + "'" + quoted(arguments) +
                              " -g run.log " + after;
        return runProgram("/bin/sh", {"-c", command}, scratch.path(),
                          {{"TMPDIR", scratch / "tmp"}, {"XPS2PDF_OPENER", "/bin/true"}});
    }

    // What is left in the folder of temporary files.
    std::vector<std::string> temporaryFilesLeft()
    {
        std::vector<std::string> left;
        for (const auto &entry : fs::recursive_directory_iterator(scratch / "tmp"))
            left.push_back(entry.path().string());
        return left;
    }

    ScratchDir scratch;
};

// Piped in and out, a document gives the PDF that naming both files gives;
// the log names standard input and output "-".
TEST_F(StandardStreamsTest, APipedDocumentGivesThePdfOfItsFile)
{
    ProgramResult piped = shell("cat docs/a.xps |", {"-i", "-", "-o", "-"}, "> piped.pdf");
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    ProgramResult named = shell("", {"-i", "docs/a.xps", "-o", "named.pdf"}, "");
    ASSERT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_EQ(contentWithoutDatesAndIds(scratch / "piped.pdf"),
              contentWithoutDatesAndIds(scratch / "named.pdf"));
    EXPECT_TRUE(pdfCheckPasses(scratch / "piped.pdf"));

    std::string log = readFile(scratch / "run.log");
    EXPECT_NE(log.find("\r\nInput=-\r\nOutput=-\r\nStatus=Merge Succeed\r\n"), std::string::npos)
        << log;
    EXPECT_EQ(temporaryFilesLeft(), std::vector<std::string>());

    // Into a folder, the PDF of standard input is named after it.
    ProgramResult intoFolder = shell("cat docs/b.xps |", {"-i", "-", "-o", "out"}, "");
    ASSERT_EQ(intoFolder.exitStatus, 0) << intoFolder.err;
    EXPECT_EQ(PdfDocument(scratch / "out/stdin.pdf").pageCount(), 3);
    EXPECT_EQ(temporaryFilesLeft(), std::vector<std::string>());
}

// Several documents go onto standard output as one PDF, in the order named,
// standard input among them in its place.
TEST_F(StandardStreamsTest, SeveralDocumentsAreMergedOntoStandardOutput)
{
    ProgramResult merged = shell("cat docs/b.xps |",
                                 {"-i", "docs/a.xps", "-i", "-", "-i", "docs/a.xps", "-o", "-"},
                                 "> merged.pdf");
    ASSERT_EQ(merged.exitStatus, 0) << merged.err;
    PdfDocument pdf(scratch / "merged.pdf");
    ASSERT_EQ(pdf.pageCount(), 7);
    const char *const expected[] = {"First 1",  "First 2",  "Second 1", "Second 2",
                                    "Second 3", "First 1", "First 2"};
    for (int page = 0; page < 7; ++page)
        EXPECT_NE(pdf.pageText(page).find(expected[page]), std::string::npos) << page;
    std::string log = readFile(scratch / "run.log");
    EXPECT_NE(log.find("Input=-\r\nInput=" + (scratch / "docs/a.xps") + "\r\nOutput=-\r\n"),
              std::string::npos)
        << log;
}

// A failure writes nothing to standard output and exits 1 with the reason:
// a damaged document on standard input, or in a merge onto it.
TEST_F(StandardStreamsTest, AFailureWritesNothingToStandardOutput)
{
    struct Case {
        std::string before;
        std::vector<std::string> arguments;
        std::string named;  // what the message names
    };
    const Case cases[] = {
        {"cat docs/bad.xps |", {"-i", "-", "-o", "-"}, "xps2pdf: -: "},
        {"", {"-i", "docs/a.xps", "-i", "docs/bad.xps", "-o", "-"}, "docs/bad.xps: "},
        {"cat docs/bad.xps |", {"-i", "docs/a.xps", "-i", "-", "-o", "-"}, "xps2pdf: -: "},
        {"", {"-i", "-", "-o", "-"}, "xps2pdf: -: "},  // nothing on standard input
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before + quoted(c.arguments));
        ProgramResult result = shell(c.before.empty() ? ": |" : c.before, c.arguments, "> out.pdf");
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(scratch / "tmp"), std::string::npos) << result.err;
        EXPECT_EQ(fs::file_size(scratch / "out.pdf"), 0u);
        EXPECT_EQ(temporaryFilesLeft(), std::vector<std::string>());
    }
}

// A reader that goes before the PDF is out is a failure of the run, which
// still removes its files.
TEST_F(StandardStreamsTest, AReaderThatGoesEarlyFailsTheRun)
{
    // More than a pipe holds, so that the program is still writing when the
    // reader goes.
    simpleDocument("Many", 400).write(scratch / "docs/many.xps");
    // The reader closes its end at once; the shell exits with the program's
    // status.
    ProgramResult result = runProgram(
        "/bin/bash",
        {"-c", "'" + builtProgram("xps2pdf") +
                   "' -i docs/many.xps -o - -g off | (exec 0<&-; sleep 1); exit ${PIPESTATUS[0]}"},
        scratch.path(), {{"TMPDIR", scratch / "tmp"}});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.err, "xps2pdf: cannot write standard output: Broken pipe\n");
    EXPECT_EQ(temporaryFilesLeft(), std::vector<std::string>());
}

// While standard output is the PDF, no progress is shown, even on a
// terminal (run under a pseudo-terminal with script).
TEST_F(StandardStreamsTest, NoProgressWhileStandardOutputIsThePdf)
{
    for (const char *output : {"-", "out.pdf"}) {
        SCOPED_TRACE(output);
        std::string command = "'" + builtProgram("xps2pdf") + "' -i docs/a.xps -i docs/b.xps -o " +
                              output + " -g off > piped.pdf";
        ProgramResult result = runProgram("/usr/bin/script", {"-q", "-e", "-c", command, "/dev/null"},
                                          scratch.path(), {{"SHELL", "/bin/sh"}});
        EXPECT_EQ(result.exitStatus, 0) << result.out;
        // The progress names the merge: "[1/1] out.pdf".
        EXPECT_EQ(result.out.find("[1/1]") != std::string::npos, std::string(output) != "-")
            << result.out;
        std::string written = std::string(output) == "-" ? "piped.pdf" : output;
        EXPECT_EQ(PdfDocument(scratch / written).pageCount(), 5);
    }
}

// What standard input and output cannot do is a usage error, before
// anything is read or written.
TEST_F(StandardStreamsTest, WhatCannotWorkIsAUsageError)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"-i", "-", "-i", "-", "-o", "-"}, "-i - may be given once"},
        {{"-i", "-", "-s", "-o", "out.pdf"}, "-s cannot delete standard input"},
        {{"-i", "-"}, "-i - needs -o"},
        {{"-i", "-", "--files-from", "-", "-o", "-"},
         "-i - and --files-from - cannot both read standard input"},
        {{"-i", "-", "--watch", "-o", "out"}, "--watch cannot watch standard input"},
        {{"-i", "docs", "-d", "-#", "-o", "-"}, "-o - cannot rebuild folder trees"},
        {{"-i", "docs", "--watch", "-o", "-"}, "--watch cannot write to standard output"},
        {{"-i", "docs/a.xps", "-s", "-o", "-"}, "-s cannot be used with -o -"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(quoted(c.arguments));
        ProgramResult result = shell("cat docs/a.xps |", c.arguments, "> out.pdf");
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err.rfind("xps2pdf: " + c.message, 0), 0u) << result.err;
        EXPECT_EQ(fs::file_size(scratch / "out.pdf"), 0u);
        EXPECT_FALSE(fs::exists(scratch / "run.log"));
        EXPECT_EQ(temporaryFilesLeft(), std::vector<std::string>());
    }
    EXPECT_FALSE(fs::exists(scratch / "-"));
}

// The program reading standard input from a pipe the test holds open.
class ReadingProgram {
  public:
    ReadingProgram(const std::vector<std::string> &arguments, const std::string &folder,
                   const std::string &temporaryFolder)
    {
        // Made before forking: the child only execs.
        std::string program = builtProgram("xps2pdf");
        std::vector<std::string> copies = arguments;
        std::vector<char *> argv = {&program[0]};
        for (std::string &argument : copies)
            argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[0], STDIN_FILENO);
            close(fds[0]);
            close(fds[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            if (chdir(folder.c_str()) != 0)
                _exit(127);
            setenv("TMPDIR", temporaryFolder.c_str(), 1);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[0]);
        input_ = fds[1];
    }
    ~ReadingProgram()
    {
        if (input_ >= 0)
            close(input_);
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0 && input_ >= 0; }
    pid_t pid() const { return pid_; }
    bool write(const std::string &bytes)
    {
        return ::write(input_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    int wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = status;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::optional<int> status_;
};

// An interruption while standard input is being read ends the program as
// the signal asks, and its file of standard input goes with it.
TEST_F(StandardStreamsTest, AnInterruptionWhileReadingLeavesNoTemporaryFile)
{
    std::string document = readFile(scratch / "docs/b.xps");
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ReadingProgram program({"-i", "-", "-o", "-", "-g", "off"}, scratch.path(), scratch / "tmp");
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.write(document.substr(0, document.size() / 2)));
        // Waits until the first half is in the file of standard input.
        bool spooling = false;
        for (int i = 0; i < 500 && !spooling; ++i) {
            for (const std::string &path : temporaryFilesLeft())
                spooling = spooling || (fs::is_regular_file(path) && fs::file_size(path) > 0);
            if (!spooling)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(spooling) << "the program never began to read standard input";
        kill(program.pid(), signal);
        int status = program.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(temporaryFilesLeft(), std::vector<std::string>());
    }
}

}  // namespace
