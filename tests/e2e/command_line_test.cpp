// What a person or a script sees of a run, through the real program: the
// usage text and the versions, the messages on standard error with their
// prefix and the exit status, passwords kept out of every message, the
// progress line on a terminal (run under a pseudo-terminal with script) and
// never on a pipe, and --quiet.
#include "pdf_inspect.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const char kInvalidOutputMessage[] = "xps2pdf: Invalid output path, please check it!\n";

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

class CommandLineTest : public ::testing::Test {
  protected:
    CommandLineTest()
    {
        makeFolders(scratch / "empty");
        makeFolders(scratch / "docs");
        simpleDocument("a", 1).write(scratch / "docs/a.xps");
        simpleDocument("b", 2).write(scratch / "docs/b.xps");
        writeFile(scratch / "docs/bad.xps", notAZip());
        writeFile(scratch / "notes.txt", "not a document");
    }

    // Runs the program in the scratch folder, with no desktop to open
    // anything and the daily log in the scratch folder.
    ProgramResult run(const std::vector<std::string> &arguments)
    {
        return runProgram(builtProgram("xps2pdf"), arguments, scratch.path(),
                          {{"XPS2PDF_OPENER", "/bin/true"}, {"XDG_STATE_HOME", scratch / "state"}});
    }

    // Runs the program under a pseudo-terminal, expecting exit status
    // status; returns everything it wrote to the terminal.
    std::string runOnTerminal(const std::vector<std::string> &arguments, int status = 0)
    {
        std::string command = "'" + builtProgram("xps2pdf") + "'";
        for (const std::string &argument : arguments)
            command += " '" + argument + "'";
        ProgramResult result =
            runProgram("/usr/bin/script", {"-q", "-e", "-c", command, "/dev/null"}, scratch.path(),
                       {{"XDG_STATE_HOME", scratch / "state"}, {"SHELL", "/bin/sh"}});
        EXPECT_EQ(result.exitStatus, status) << result.err;
        return result.out;
    }

    ScratchDir scratch;
};

TEST_F(CommandLineTest, HelpPrintsTheUsageTextAndConvertsNothing)
{
    ProgramResult help = run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: xps2pdf -i input", 0), 0u) << help.out;
    // Every switch has a line of its own.
    const char *const switches[] = {
        "-i path",     "-o path", "-d ",        "-# ",      "-w ",     "-s ",     "-v ",
        "-? ",         "-t text", "-a text",    "-j text",  "-k text", "-c text", "-e text",
        "-n text",     "-u text", "-l bits",    "-p code",  "-x dpi",  "-y dpi",  "-z degrees",
        "-g path|off", "--quiet", "-h, --help", "--version"};
    std::vector<std::string> lines = linesOf(help.out);
    for (const char *name : switches) {
        int found = 0;
        for (const std::string &line : lines)
            found += line.rfind(std::string("  ") + name, 0) == 0 ? 1 : 0;
        EXPECT_EQ(found, 1) << name;
    }
    for (const std::string &line : lines)
        EXPECT_LE(line.size(), 79u) << line;
    EXPECT_NE(help.out.find("Examples:\n  xps2pdf -i "), std::string::npos);
    EXPECT_NE(help.out.find("$XDG_STATE_HOME/xps2pdf/"), std::string::npos);

    // -h is the same, and either stops the run before anything is converted.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"-h"}, {"-i", "docs/a.xps", "-h"}, {"--help", "-i", "docs"}}) {
        ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, help.out);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(fs::exists(scratch / "docs/a.pdf"));
    EXPECT_FALSE(fs::exists(scratch / "state"));
}

TEST_F(CommandLineTest, VersionNamesTheProgramAndTheEngine)
{
    ProgramResult result = run({"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, std::string("xps2pdf ") + XPS2PDF_VERSION +
                              "\nengine: " + XPS2PDF_ENGINE_VERSION + "\n");
    EXPECT_NE(std::string(XPS2PDF_ENGINE_VERSION).find("10."), std::string::npos)
        << "the engine's version is unknown: " << XPS2PDF_ENGINE_VERSION;
}

TEST_F(CommandLineTest, MessagesAndExitStatus)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::string noDocuments = "xps2pdf: no XPS or OpenXPS documents found";
    const Case cases[] = {
        {{"-i", "docs/a.xps"}, 0, ""},
        {{"-i", "missing.xps"}, 1, "xps2pdf: missing.xps: no such file\n"},
        {{"-i", "notes.txt"}, 1, "xps2pdf: notes.txt: not an XPS or OpenXPS document\n"},
        {{"-i", "docs/a.xps", "-i", "gone/missing.xps"},
         1,
         "xps2pdf: gone/missing.xps: no such file\n"},
        {{"docs/a.xps"}, 2, noDocuments + " (name documents with -i: 'xps2pdf -i docs/a.xps')\n"},
        {{"-o", "out"},
         2,
         noDocuments + " (name documents and folders with -i, as in 'xps2pdf -i report.xps')\n"},
        {{"-i", "empty"}, 2, noDocuments + "\n"},
        {{"-i", "docs/a.xps", "-o", "/.pdf"}, 2, kInvalidOutputMessage},
        // An unknown long option is refused, the first one named.
        {{"--frobnicate", "-i", "docs/b.xps", "--no-such=1"},
         2,
         "xps2pdf: unknown option --frobnicate (see 'xps2pdf --help')\n"},
        // A long option that takes no value refuses one.
        {{"--quiet=yes", "-i", "docs/a.xps"},
         2,
         "xps2pdf: --quiet takes no value (see 'xps2pdf --help')\n"},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &argument : c.arguments)
            shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

// What a Linux user expects to be told: a FIFO named as a document, help or
// version text that cannot be written.
TEST_F(CommandLineTest, WhatCannotBeDoneIsSaid)
{
    ASSERT_EQ(mkfifo((scratch / "docs/pipe.xps").c_str(), 0600), 0);
    ProgramResult fifo = run({"-i", "docs/pipe.xps"});
    EXPECT_EQ(fifo.exitStatus, 1);
    EXPECT_EQ(fifo.err, "xps2pdf: docs/pipe.xps: not a regular file\n");

    for (const char *option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        ProgramResult full = runProgram(
            "/bin/sh", {"-c", "exec \"$0\" " + std::string(option) + " >/dev/full",
                        builtProgram("xps2pdf")},
            scratch.path());
        EXPECT_EQ(full.exitStatus, 1);
        EXPECT_NE(full.err.find("xps2pdf: cannot write the "), std::string::npos) << full.err;
        EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    }
}

// An argument holding both blanks and double quotes is taken whole.
TEST_F(CommandLineTest, AnArgumentWithBlanksAndQuotesIsTakenWhole)
{
    const std::string title = "say \"hi\" now, \"quoted\" twice";
    ProgramResult result = run({"-i", "docs/a.xps", "-t", title, "-a", "\"Ann\" Smith", "-w"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::map<std::string, std::string> info = PdfDocument(scratch / "docs/a.pdf").info();
    EXPECT_EQ(info["/Title"], title);
    EXPECT_EQ(info["/Author"], "\"Ann\" Smith");
}

// A source in a folder that may not be changed stays, and is named.
TEST_F(CommandLineTest, ASourceThatCannotBeDeletedIsNamed)
{
    makeFolders(scratch / "locked");
    simpleDocument("locked", 1).write(scratch / "locked/c.xps");
    chmod((scratch / "locked").c_str(), 0555);
    bool folderLocked = access((scratch / "locked").c_str(), W_OK) != 0;
    ProgramResult kept = run({"-i", "locked/c.xps", "-o", "out", "-s"});
    chmod((scratch / "locked").c_str(), 0755);
    if (!folderLocked)
        GTEST_SKIP() << "permissions do not take effect for this user (the unprivileged run "
                        "checks the undeleted source)";
    EXPECT_EQ(kept.exitStatus, 1);
    EXPECT_EQ(kept.err, "xps2pdf: locked/c.xps: not deleted: Permission denied\n");
    EXPECT_TRUE(fs::exists(scratch / "locked/c.xps"));
    EXPECT_TRUE(fs::exists(scratch / "out/c.pdf"));
}

TEST_F(CommandLineTest, AFailedDocumentIsReportedWithTheEnginesReason)
{
    // The output folder cannot be made below a file: that is said once, with
    // the reason, and nothing converts.
    ProgramResult result = run({"-i", "docs/a.xps", "-i", "docs/b.xps", "-o", "notes.txt/out"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "xps2pdf: cannot create the output folder " + scratch / "notes.txt/out/" +
                              ": Not a directory\n");

    ProgramResult damaged = run({"-i", "docs/bad.xps", "-i", "docs/a.xps"});
    EXPECT_EQ(damaged.exitStatus, 1);
    EXPECT_EQ(damaged.err.rfind("xps2pdf: docs/bad.xps: ", 0), 0u) << damaged.err;
    EXPECT_EQ(linesOf(damaged.err).size(), 1u) << damaged.err;
    EXPECT_TRUE(fs::exists(scratch / "docs/a.pdf"));
}

TEST_F(CommandLineTest, NoPasswordAppearsInAnyMessage)
{
    const std::string owner = "owner-Secret-1";
    const std::string user = "user-Secret-2";
    // Failures whose messages would hold the passwords: an output path, a
    // missing input and a merge target named with them, and the built-in
    // owner password, used when only a user password is given.
    // An output folder that cannot be made stops the run (status 2).
    const std::vector<std::pair<std::vector<std::string>, int>> commandLines = {
        {{"-i", "docs/a.xps", "-o", "notes.txt/" + owner + "/", "-n", owner, "-u", user}, 2},
        {{"-i", user + ".xps", "-i", "docs/bad.xps", "-n", owner, "-u", user}, 1},
        {{"-i", "docs/a.xps", "-o", "notes.txt/" + user + "/all.pdf", "-u", user}, 2},
        {{"-i", "docs/a.xps", "-o", "notes.txt/" + std::string(XPS2PDF_DEFAULT_OWNER_PASSWORD),
          "-u", user},
         2},
    };
    for (const auto &[arguments, status] : commandLines) {
        SCOPED_TRACE(arguments[3]);
        ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, status);
        EXPECT_NE(result.err.find("***"), std::string::npos) << result.err;
        for (const std::string &password :
             {owner, user, std::string(XPS2PDF_DEFAULT_OWNER_PASSWORD)})
            EXPECT_EQ(result.err.find(password), std::string::npos) << result.err;
    }
}

TEST_F(CommandLineTest, ProgressOnlyOnATerminalAndNotWhenQuiet)
{
    // On a pipe: nothing at all.
    ProgramResult piped = run({"-i", "docs/a.xps", "-i", "docs/b.xps", "-w"});
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.err, "");

    // The lines count the documents as they start; b, the larger, starts first.
    std::string shown =
        runOnTerminal({"-i", "docs/a.xps", "-i", "docs/b.xps", "-w", "--jobs", "2"});
    std::size_t first = shown.find("[1/2] docs/b.xps");
    std::size_t second = shown.find("[2/2] docs/a.xps");
    EXPECT_NE(first, std::string::npos) << shown;
    EXPECT_NE(second, std::string::npos) << shown;
    EXPECT_LT(first, second);
    // Each line replaces the one before, and the last is erased at the end.
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    const std::string erase = "\r\033[K";
    ASSERT_GE(shown.size(), erase.size());
    EXPECT_EQ(shown.substr(shown.size() - erase.size()), erase) << shown;

    EXPECT_EQ(runOnTerminal({"-i", "docs/a.xps", "-w", "--quiet"}), "");
}

// One document at a time, so that the second starts only after the first
// was reported.
TEST_F(CommandLineTest, AMessageOnATerminalTakesTheProgressLinesPlace)
{
    std::string shown =
        runOnTerminal({"-i", "docs/bad.xps", "-i", "docs/a.xps", "-w", "--jobs", "1"}, 1);
    std::size_t message = shown.find("\r\033[Kxps2pdf: docs/bad.xps: ");
    EXPECT_NE(message, std::string::npos) << shown;
    EXPECT_GT(shown.find("[2/2] docs/a.xps"), message) << shown;
}

TEST_F(CommandLineTest, QuietKeepsOnlyTheInvalidOutputMessage)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--quiet", "-i", "missing.xps", "-i", "docs/bad.xps"}, 1, ""},
        {{"-i", "empty", "--quiet"}, 2, ""},
        {{"--quiet"}, 2, ""},
        {{"--quiet", "-i", "docs/a.xps", "-o", "/.pdf"}, 2, kInvalidOutputMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.back());
        ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

// The daily log's folders are made below a home that exists, never the home
// itself: without one, the run says it cannot write the log.
TEST_F(CommandLineTest, AMissingHomeIsNotMadeForTheLog)
{
    std::string home = scratch / "gone/home";
    ProgramResult result =
        runProgram(builtProgram("xps2pdf"), {"-i", "docs/a.xps"}, scratch.path(),
                   {{"XPS2PDF_OPENER", "/bin/true"}, {"XDG_STATE_HOME", ""}, {"HOME", home}});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.rfind("xps2pdf: cannot write the log " + home + "/.local/state/xps2pdf/", 0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find(": the folder " + home + " does not exist\n"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(scratch / "gone"));
    EXPECT_TRUE(fs::exists(scratch / "docs/a.pdf"));
}

}  // namespace
