// The program's entry, run as a real process: which command lines open the
// help document, through an opener program that records what it was asked to
// open, and the plain-text help without any opener or when the help document
// is missing.
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The opener runs detached, so its record may appear after the program has
// ended. Returns the record, or an empty text when none came in time.
std::string waitForRecord(const std::string &path)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fileExists(path)) {
            std::string record = readFile(path);
            if (!record.empty() && record.back() == '\n')
                return record;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

class EntryTest : public ::testing::Test {
protected:
    // An opener that appends its argument, one per line, to the record file,
    // after waiting for delaySeconds.
    std::string writeOpener(int delaySeconds = 0)
    {
        std::string opener = scratch / "opener.sh";
        writeFile(opener, "#!/bin/sh\n"
                          "sleep " + std::to_string(delaySeconds) + "\n"
                          "printf '%s\\n' \"$1\" >> '" + record + "'\n");
        fs::permissions(opener, fs::perms::owner_all);
        return opener;
    }

    ProgramResult run(const std::vector<std::string> &arguments, const std::string &opener)
    {
        return runProgram(builtProgram("xps2pdf"), arguments, scratch.path(),
                          {{"XPS2PDF_OPENER", opener}});
    }

    std::string helpPath() const { return fs::canonical(builtProgram("help.html")).string(); }

    ScratchDir scratch;
    std::string record = scratch / "opened.txt";
};

TEST_F(EntryTest, OpensHelpForNoArgumentsAndQuestionMark)
{
    std::string opener = writeOpener();
    const std::vector<std::vector<std::string>> commandLines = {{}, {"-?"}};
    for (const std::vector<std::string> &arguments : commandLines) {
        SCOPED_TRACE(arguments.empty() ? std::string("no arguments") : "[" + arguments[0] + "]");
        fs::remove(record);

        ProgramResult result = run(arguments, opener);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(waitForRecord(record), helpPath() + "\n");
    }
}

TEST_F(EntryTest, OpensNothingForGluedHelpOrStrayWord)
{
    std::string opener = writeOpener();
    // An empty or blank argument is a word of its own, given in quotes.
    const std::vector<std::vector<std::string>> commandLines = {{"-?x"}, {"stray"}, {""}, {"   "}};
    for (const std::vector<std::string> &arguments : commandLines) {
        SCOPED_TRACE(arguments[0]);
        ProgramResult result = run(arguments, opener);
        // Nothing was asked for that a run could do.
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("xps2pdf: no XPS or OpenXPS documents found", 0), 0u)
            << result.err;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(fileExists(record));
    }
}

TEST_F(EntryTest, DoesNotWaitForTheOpener)
{
    // The opener records only after two seconds. The program must have ended
    // before that, and the opener must not hold its output streams open, or
    // runProgram would still be waiting for them.
    std::string opener = writeOpener(2);
    ProgramResult result = run({"-?"}, opener);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(fileExists(record));
    EXPECT_EQ(waitForRecord(record), helpPath() + "\n");
}

TEST_F(EntryTest, PrintsHelpAsTextWithoutOpenerOrDisplay)
{
    ProgramResult result =
        runProgram(builtProgram("xps2pdf"), {}, scratch.path(),
                   {{"XPS2PDF_OPENER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    for (const char *switchName : {"-i", "-o", "-#", "-?", "-g", "-z"})
        EXPECT_NE(result.out.find(switchName), std::string::npos) << switchName;
    EXPECT_NE(result.out.find("Invalid output path, please check it!"), std::string::npos);
    EXPECT_EQ(result.out.find('<'), std::string::npos);
    EXPECT_EQ(result.out.find("&quot;"), std::string::npos);
    EXPECT_EQ(result.out.find("\n\n\n"), std::string::npos);
}

TEST_F(EntryTest, PrintsTheUsageTextWhenTheHelpDocumentIsMissing)
{
    std::string folder = scratch / "program";
    makeFolders(folder);
    fs::copy_file(builtProgram("xps2pdf"), folder + "/xps2pdf");
    ProgramResult result =
        runProgram(folder + "/xps2pdf", {"-?"}, scratch.path(),
                   {{"XPS2PDF_OPENER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, runProgram(builtProgram("xps2pdf"), {"--help"}, scratch.path()).out);
}

// The opener may be a command with arguments, split as a shell splits
// words (no shell runs it); the document's path comes last.
TEST_F(EntryTest, TheOpenerMayBeACommandWithArguments)
{
    std::string opener =
        "/bin/sh -c 'printf \"%s %s\\n\" \"$1\" \"$2\" >> \"$0\"' '" + record + "' 'first word'";
    ProgramResult result = run({"-?"}, opener);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(waitForRecord(record), "first word " + helpPath() + "\n");
}

// An opener that cannot be started, or none at all, is named with why; the
// exit status stays as the run made it, and -? prints the help instead.
TEST_F(EntryTest, SaysWhenOpeningFails)
{
    simpleDocument().write(scratch / "a.xps");
    const std::string missing = scratch / "no-such-opener";
    const std::string result = scratch / "a.pdf";
    const std::map<std::string, std::string> noDesktop = {
        {"XPS2PDF_OPENER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string message;
        bool helpPrinted;
    };
    const Case cases[] = {
        {{"-?"}, {{"XPS2PDF_OPENER", missing}},
         "cannot open " + helpPath() + " with " + missing + ": No such file or directory", true},
        {{"-?"}, {{"XPS2PDF_OPENER", "'open"}},
         "cannot open " + helpPath() + ": XPS2PDF_OPENER ('open) is no command: a quote is left open",
         true},
        {{"-i", "a.xps", "-v", "-w"}, {{"XPS2PDF_OPENER", missing}},
         "cannot open " + result + " with " + missing + ": No such file or directory", false},
        {{"-i", "a.xps", "-v", "-w"}, {{"XPS2PDF_OPENER", "/"}},
         "cannot open " + result + " with /: Permission denied", false},
        {{"-i", "a.xps", "-v", "-w"}, noDesktop,
         "cannot open " + result +
             ": no opener (XPS2PDF_OPENER is not set, and there is no graphical session)",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-g", "off"});
        ProgramResult run = runProgram(builtProgram("xps2pdf"), arguments, scratch.path(),
                                       c.environment);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "xps2pdf: " + c.message + "\n");
        EXPECT_EQ(!run.out.empty(), c.helpPrinted) << run.out;
    }
}

}  // namespace
