// Whole runs of the program as a real process: documents converted one by one
// and merged, the blocks of the run log, deleting sources, encryption,
// document information, rotation, resolution, the log switches, opening the
// result, an unusable output path and output folders. Every run gets its own
// scratch folder and an opener program that records what it was asked to
// open.
#include "images.h"
#include "pdf_inspect.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"
#include "zip_reader.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// year/month/day with two-digit month and day, the hour without padding.
const std::regex kTimeStampLine("([0-9]{4})/(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01]) "
                                "([0-9]|1[0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9])");

// Compared with the whole of standard error, so a run that prints anything beside it fails the
// test.
const char kInvalidOutputMessage[] = "xps2pdf: Invalid output path, please check it!\n";

// One block of the run log: its time-stamp line and the lines after it.
struct LogBlock {
    // The stamp as matched by kTimeStampLine, without its CR LF.
    std::string timeStamp;
    // The block's further lines in the order written, without line ends; empty when nothing
    // follows the stamp.
    std::vector<std::string> lines;
};

// Puts each argument in brackets, so that empty arguments and blanks inside one can be seen in a
// failure: -t, an empty argument and a b are shown as [-t] [] [a b].
std::string describe(const std::vector<std::string> &arguments)
{
    std::string text;
    for (const std::string &argument : arguments)
        text += (text.empty() ? "[" : " [") + argument + "]";
    return text;
}

// Splits text into lines that each end in CR LF; a bare LF or CR, or text
// after the last CR LF, is a failure.
std::vector<std::string> crLfLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        // The unfinished rest is reported but not returned, so a log that was cut short also lacks
        // that line in what the caller compares.
        if (end == std::string::npos) {
            ADD_FAILURE() << "text after the last CR LF: [" << text.substr(start) << "]";
            break;
        }
        std::string line = text.substr(start, end - start);
        // The search stops only at the pair CR LF, so a lone LF or CR stays inside the line: a,
        // LF, b, CR LF comes out as one line and fails here.
        EXPECT_EQ(line.find('\n'), std::string::npos) << "bare LF in [" << line << "]";
        EXPECT_EQ(line.find('\r'), std::string::npos) << "bare CR in [" << line << "]";
        lines.push_back(line);
        // Steps over both characters of the line end. For ab and CR LF, end is 2 and start becomes
        // 4, the size of the text, which ends the loop.
        start = end + 2;
    }
    return lines;
}

// The blocks of a log: a new block starts at every time-stamp line, and the
// log must start with one.
std::vector<LogBlock> logBlocksOf(const std::string &text)
{
    std::vector<LogBlock> blocks;
    for (const std::string &line : crLfLines(text)) {
        // regex_match wants the whole line to fit, so an Input= or Output= line whose path happens
        // to hold a time stamp does not open a block.
        if (std::regex_match(line, kTimeStampLine)) {
            blocks.push_back(LogBlock{line, {}});
        } else if (blocks.empty()) {
            // There is no block yet to add the line to, and back() on an empty vector is
            // undefined, so the reading stops. The caller gets an empty list, which its check of
            // the block count then reports as well.
            ADD_FAILURE() << "the log does not start with a time stamp: [" << line << "]";
            return blocks;
        } else {
            blocks.back().lines.push_back(line);
        }
    }
    return blocks;
}

// The local time that a time-stamp line names.
std::time_t timeOfStamp(const std::string &line)
{
    std::smatch parts;
    // A line that is no stamp gives -1, which lies far below the lower bound that the caller
    // checks against.
    if (!std::regex_match(line, parts, kTimeStampLine))
        return -1;
    std::tm time{};
    // tm counts years from 1900 and months from 0, so 2024/03/05 becomes 124, 2 and 5; the day is
    // the one date field taken as it is.
    time.tm_year = std::stoi(parts[1]) - 1900;
    time.tm_mon = std::stoi(parts[2]) - 1;
    time.tm_mday = std::stoi(parts[3]);
    time.tm_hour = std::stoi(parts[4]);
    time.tm_min = std::stoi(parts[5]);
    time.tm_sec = std::stoi(parts[6]);
    // Leaves it to mktime to find out whether summer time holds on that date. With 0, a stamp
    // written in summer time would come out an hour off.
    time.tm_isdst = -1;
    // Reads the stamp in the time zone of the test process, so it fits runs that share that zone;
    // for a run with a TZ of its own, timeStampAt goes the other way, from a moment to the text.
    return std::mktime(&time);
}

// The name of the daily log of the local day at the given time.
std::string dailyLogName(std::time_t at)
{
    std::tm day{};
    localtime_r(&at, &day);
    char name[32];
    // Month and day are padded to two digits: 5 March 2024 gives 2024_03_05.log. The day is the
    // local one, so around midnight the name depends on which moment is passed in.
    std::snprintf(name, sizeof name, "%d_%02d_%02d.log", day.tm_year + 1900, day.tm_mon + 1,
                  day.tm_mday);
    return name;
}

// The time-stamp line for the moment at, in a time zone offsetHours west of
// UTC (the sign of a POSIX TZ value).
std::string timeStampAt(std::time_t at, int offsetHours)
{
    // Shifts the moment itself and then reads it as UTC, which gives the local time of the zone
    // without changing TZ in the test process. With 10:00:00 UTC and an offset of 6 the result is
    // 4:00:00; with -7 it is 17:00:00.
    std::time_t shifted = at - static_cast<std::time_t>(offsetHours) * 3600;
    std::tm time{};
    gmtime_r(&shifted, &time);
    char line[64];
    // The hour is printed without padding, unlike the minutes and seconds, to agree with the form
    // that kTimeStampLine accepts.
    std::snprintf(line, sizeof line, "%d/%02d/%02d %d:%02d:%02d", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return line;
}

// The width of every page's media box, in points.
std::vector<double> pageWidths(const std::string &pdf)
{
    PdfDocument document(pdf);
    std::vector<double> widths;
    // The temporary helper may go once it has returned the list, but the pages refer to objects of
    // document, which therefore has to live through the loop.
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(document.qpdf()).getAllPages()) {
        QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        // Taken as a difference, so a media box that does not start at 0 still gives its width.
        widths.push_back(box.urx - box.llx);
    }
    return widths;
}

// A document whose pages are all width/96 inch wide, so that its pages can
// be told apart from those of other documents in a merged PDF.
void writeDocumentOfWidth(const std::string &path, int pages, double width)
{
    // The pages share one height and one drawing, so the width alone identifies a document: 600 is
    // 6.25 inches, which pageWidths reports as 450 points.
    XpsPackage package;
    for (int i = 0; i < pages; ++i)
        package.addPage(filledRectangle(48, 48, 96, 96), width, 1056);
    package.write(path);
}

// Every regular file below folder whose name ends in ".log".
std::vector<std::string> logFilesBelow(const std::string &folder)
{
    std::vector<std::string> found;
    // The iterator throws if folder does not exist, and its order is unspecified, so callers
    // compare the result with a list of at most one file.
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        // The comparison is case-sensitive: run.log is found, run.LOG is not.
        if (entry.is_regular_file() && entry.path().extension() == ".log")
            found.push_back(entry.path().string());
    }
    return found;
}

// The names of the direct entries, subfolders included. As a set they can be compared with an
// exact expected content, whatever order the directory gives them in; that also shows up leftover
// files that a test would not think to look for by name.
std::set<std::string> namesIn(const std::string &folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Gives each test a scratch folder with a document folder, a path for the log and an opener
// script, together with helpers that run the program and read back what it left. convert adds the
// log switch and, through runCleanly, requires a silent success; convertWithFailures requires one
// message for each document named; runRaw leaves the judging to the test. The script appends to
// the record file, which openedPaths waits for and expectNothingOpened requires to be absent.
class ConversionTest : public ::testing::Test {
  protected:
    ConversionTest()
    {
        // The script appends its first argument as one line, so the record keeps the calls in
        // order and a second call shows up as a second line instead of replacing the first. The
        // quotes around the record's path keep blanks in it together.
        writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
        // The script is started as a program of its own, which needs the execute permission that a
        // newly written file lacks.
        fs::permissions(opener, fs::perms::owner_all);
        makeFolders(docs);
    }

    // Writes simple documents into folder, each with its number of pages, and
    // returns their paths in the order given.
    std::vector<std::string> makeDocuments(const std::string &folder,
                                           const std::vector<std::pair<std::string, int>> &pages)
    {
        makeFolders(folder);
        std::vector<std::string> paths;
        for (const auto &[name, pageCount] : pages) {
            std::string path = folder + "/" + name;
            simpleDocument(name, pageCount).write(path);
            paths.push_back(path);
        }
        return paths;
    }

    // Puts a single document into docs by way of makeDocuments, whose list then holds exactly one
    // path.
    std::string document(const std::string &name, int pages = 1)
    {
        return makeDocuments(docs, {{name, pages}}).front();
    }

    // Gives bytes that are not a ZIP package the name of a document: the run takes the file in as
    // a job, and the job then fails.
    std::string damagedDocument(const std::string &name)
    {
        std::string path = docs + "/" + name;
        writeFile(path, notAZip());
        return path;
    }

    // Runs program (the built one unless given) in the scratch folder with
    // the recording opener.
    // The daily log goes below XDG_STATE_HOME, here a folder of the scratch
    // folder.
    ProgramResult runRaw(const std::vector<std::string> &arguments,
                         const std::string &program = builtProgram("xps2pdf"))
    {
        // Returns the exit status and both output streams unchecked. The environment given here is
        // fixed, so tests that need another home, state folder or time zone call runProgram
        // themselves.
        return runProgram(program, arguments, scratch.path(),
                          {{"XPS2PDF_OPENER", opener}, {"XDG_STATE_HOME", stateHome}});
    }

    // Runs and expects exit status 0 and nothing printed.
    void runCleanly(const std::vector<std::string> &arguments,
                    const std::string &program = builtProgram("xps2pdf"))
    {
        // Adds the command line to the failures reported below, which matters for tests that run
        // several command lines in a loop.
        SCOPED_TRACE(describe(arguments));
        ProgramResult result = runRaw(arguments, program);
        // The three checks do not stop at the first failure, so a wrong status is shown together
        // with the message that explains it.
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }

    // Runs cleanly with the log in the scratch folder.
    void convert(std::vector<std::string> arguments)
    {
        // The vector is this function's own copy, so the caller can go on using its arguments
        // without the log switch in them.
        arguments.insert(arguments.end(), {"-g", logPath});
        runCleanly(arguments);
    }

    // Runs with the log in the scratch folder, expecting the documents named
    // (as seen from the scratch folder) to be reported as failed, in order,
    // each on a line of its own with a reason, and exit status 1.
    void convertWithFailures(std::vector<std::string> arguments,
                             const std::vector<std::string> &failed)
    {
        arguments.insert(arguments.end(), {"-g", logPath});
        SCOPED_TRACE(describe(arguments));
        ProgramResult result = runRaw(arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        // Standard error is taken apart into messages and compared with the failed documents one
        // to one, so a message too many is as much a failure as a missing one.
        std::vector<std::string> lines = messageLines(result.err);
        // Has to stop here on a mismatch, since the loop reads lines at the positions of failed.
        // It leaves just this function; the calling test goes on with its own checks.
        ASSERT_EQ(lines.size(), failed.size()) << result.err;
        for (std::size_t i = 0; i < failed.size(); ++i) {
            // For docs/bad.xps the message has to start with "xps2pdf: docs/bad.xps: ". The names
            // are relative to the scratch folder even where the test passed absolute paths.
            std::string start = "xps2pdf: " + failed[i] + ": ";
            EXPECT_EQ(lines[i].compare(0, start.size(), start), 0) << lines[i];
            // Requires some text after the prefix, but leaves its wording open.
            EXPECT_GT(lines[i].size(), start.size()) << "no reason: " << lines[i];
        }
    }

    // Splits standard error at LF, which has to end each message. A last message without one is
    // reported, yet still returned, so that the count in the caller stays right.
    static std::vector<std::string> messageLines(const std::string &err)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < err.size()) {
            std::size_t end = err.find('\n', start);
            EXPECT_NE(end, std::string::npos) << "unterminated message: " << err.substr(start);
            if (end == std::string::npos)
                end = err.size();
            lines.push_back(err.substr(start, end - start));
            // After an unterminated message start becomes one more than the size, which ends the
            // loop as well.
            start = end + 1;
        }
        return lines;
    }

    // A missing log is reported with its path and gives no blocks, so callers have to check the
    // count before they index into the result.
    std::vector<LogBlock> logBlocks(const std::string &path)
    {
        if (!fileExists(path)) {
            ADD_FAILURE() << "no log at " << path;
            return {};
        }
        return logBlocksOf(readFile(path));
    }

    // The lines of the only block of the scratch log.
    std::vector<std::string> onlyBlockLines()
    {
        // The program appends to its log, so a test that runs more than once has to remove the log
        // between runs, or this count is no longer 1. With no block at all, the empty list makes
        // the caller's comparison fail instead of reading past the end.
        std::vector<LogBlock> blocks = logBlocks(logPath);
        EXPECT_EQ(blocks.size(), 1u);
        return blocks.empty() ? std::vector<std::string>() : blocks.front().lines;
    }

    // What the opener was asked to open, one path each time. The opener runs
    // detached: its first record may come after the program has ended, and
    // a little more time lets any further ones come in as well.
    std::vector<std::string> openedPaths()
    {
        // The steady clock is not moved by changes of the system time, so the limit of 5 seconds
        // holds. The loop normally ends much sooner, at the first complete record.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline && !recordComplete())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Nothing came in time: the empty list fails the caller's comparison with the path it
        // expects.
        if (!recordComplete())
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> paths;
        std::string text = readFile(record);
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            paths.push_back(text.substr(start, end - start));
            // Reached only if the text does not end in LF, as when a further call is writing while
            // the record is read; the part read so far is then kept as the last path.
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return paths;
    }

    // The opener runs detached, so its record could still appear after the program has ended;
    // looking at once would pass too easily. The wait is paid by each test that calls this, so
    // loops call it once, after their last pass.
    void expectNothingOpened()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(fileExists(record)) << readFileIfAny(record);
    }

    // A copy of the program and its help document in a folder of its own,
    // for runs that write beside the program.
    std::string copyProgram()
    {
        // The folder holds nothing but the two copied files, which lets a test compare its exact
        // content and run the program without the modules that are normally beside it. copy_file
        // fails on an existing target, so one call per test is the limit.
        std::string folder = scratch / "program";
        makeFolders(folder);
        fs::copy_file(builtProgram("xps2pdf"), folder + "/xps2pdf");
        fs::copy_file(builtProgram("help.html"), folder + "/help.html");
        return folder + "/xps2pdf";
    }

    // Gives an empty text for a missing file, so a failure message can show the record without
    // first checking for it.
    static std::string readFileIfAny(const std::string &path)
    {
        return fileExists(path) ? readFile(path) : std::string();
    }

    // The shell creates the record before printf has written to it, so the file's existence is not
    // enough. The LF at the end shows that the path before it is whole.
    bool recordComplete() const
    {
        if (!fileExists(record))
            return false;
        std::string text = readFile(record);
        return !text.empty() && text.back() == '\n';
    }

    // Has to stay the first member: the paths below are built from it as they are initialised, in
    // the order of declaration, and it is destroyed after them.
    ScratchDir scratch;
    std::string docs = scratch / "docs";
    // The log named with -g by the helpers, apart from the daily log, which goes below stateHome.
    std::string logPath = scratch / "run.log";
    std::string opener = scratch / "opener.sh";
    // Comes into being with the first call of the opener, so its absence means that nothing was
    // opened.
    std::string record = scratch / "opened.txt";
    // Not created by the fixture, so the program has to make it for a daily log; one test puts a
    // plain file here to prevent that.
    std::string stateHome = scratch / "state";
};

// --- Per-file and merge runs and their log blocks ---------------------------

TEST_F(ConversionTest, PerFileRunConvertsEachDocumentBesideItAndLogsEachJob)
{
    std::vector<std::string> sources =
        makeDocuments(docs, {{"a.xps", 2}, {"b.xps", 1}, {"c.xps", 3}});
    // The clock is read on both sides of the run, so the stamp can be checked without knowing when
    // within the run it was taken.
    std::time_t before = std::time(nullptr);
    convert({"-i", sources[0], "-i", sources[1], "-i", sources[2]});
    std::time_t after = std::time(nullptr);

    std::vector<LogBlock> blocks = logBlocks(logPath);
    ASSERT_EQ(blocks.size(), 1u);
    std::time_t stamped = timeOfStamp(blocks[0].timeStamp);
    // The stamp holds whole seconds, so a second of slack on either side keeps a stamp from the
    // edge of the run from failing the test.
    EXPECT_GE(stamped, before - 1) << blocks[0].timeStamp;
    EXPECT_LE(stamped, after + 1) << blocks[0].timeStamp;
    // The run writes one block, not one per document, and each job adds its three lines in the
    // order of the queue.
    EXPECT_EQ(blocks[0].lines,
              (std::vector<std::string>{
                  "Input=" + docs + "/a.xps", "Output=" + docs + "/a.pdf", "Status=Succeed",
                  "Input=" + docs + "/b.xps", "Output=" + docs + "/b.pdf", "Status=Succeed",
                  "Input=" + docs + "/c.xps", "Output=" + docs + "/c.pdf", "Status=Succeed"}));

    // The page counts 2, 1 and 3 differ, so a PDF written from the wrong source would be noticed.
    const std::vector<std::pair<std::string, int>> expected = {{"a", 2}, {"b", 1}, {"c", 3}};
    for (const auto &[name, pages] : expected) {
        std::string pdf = docs + "/" + name + ".pdf";
        SCOPED_TRACE(pdf);
        ASSERT_TRUE(fileExists(pdf));
        std::string report;
        EXPECT_TRUE(pdfCheckPasses(pdf, &report)) << report;
        EXPECT_EQ(PdfDocument(pdf).pageCount(), pages);
        EXPECT_TRUE(fileExists(docs + "/" + name + ".xps")) << "source kept without -s";
    }
}

// Runs the program in a made-up time zone and compares its stamp with texts computed from the
// clock, so the result does not depend on the zone or the hour in which the tests run.
TEST_F(ConversionTest, TimeStampIsLocalTimeWithTheHourUnpadded)
{
    std::string source = document("a.xps");
    // Time zones chosen so that the local hour is a single digit in one run
    // and two digits in the other, whatever the time of day.
    for (int localHour : {4, 17}) {
        SCOPED_TRACE("local hour " + std::to_string(localHour));
        // The second pass would otherwise find two blocks in the log, as the program appends.
        fs::remove(logPath);
        std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        // At 10 o'clock UTC, hour 4 needs an offset of 6 and hour 17 one of -7. Over a whole day
        // the offsets run from -17 to 19, within the 24 hours that a POSIX TZ value allows.
        int offsetHours = utc.tm_hour - localHour;
        // In a TZ value a positive number lies west of UTC, so the sign of the offset is used
        // unchanged: 6 gives XPS+6 and -7 gives XPS-7. The letters are just a name of the three
        // characters that the format asks for.
        std::string zone = std::string("XPS") + (offsetHours < 0 ? "-" : "+") +
                           std::to_string(std::abs(offsetHours));

        std::time_t before = std::time(nullptr);
        // Calls runProgram directly, because runRaw has no way to pass TZ. With -w the second pass
        // writes a.pdf again instead of a numbered file.
        ProgramResult result =
            runProgram(builtProgram("xps2pdf"), {"-i", source, "-w", "-g", logPath}, scratch.path(),
                       {{"XPS2PDF_OPENER", opener}, {"TZ", zone}});
        std::time_t after = std::time(nullptr);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");

        std::vector<LogBlock> blocks = logBlocks(logPath);
        ASSERT_EQ(blocks.size(), 1u);
        std::set<std::string> expected;
        // Lists a stamp for each second that the run may have fallen into, so the comparison can
        // be exact. A run that crosses an hour passes too: 4:59:59 is followed by 5:00:00 in the
        // set.
        for (std::time_t at = before; at <= after; ++at)
            expected.insert(timeStampAt(at, offsetHours));
        EXPECT_EQ(expected.count(blocks[0].timeStamp), 1u)
            << blocks[0].timeStamp << " is not one of " << *expected.begin() << " .. "
            << *expected.rbegin();
    }
}

// Two runs share one log and one source. The first block has to survive unchanged, which shows
// that the log is appended to and not rewritten.
TEST_F(ConversionTest, SecondRunAppendsItsBlockAfterTheFirst)
{
    std::string source = document("a.xps");
    convert({"-i", source});
    convert({"-i", source});

    std::vector<LogBlock> blocks = logBlocks(logPath);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].lines,
              (std::vector<std::string>{"Input=" + source, "Output=" + docs + "/a.pdf",
                                        "Status=Succeed"}));
    // a.pdf from the first run is still there and -w was not given, so the second run turns to a
    // numbered name and leaves the earlier PDF alone.
    EXPECT_EQ(blocks[1].lines,
              (std::vector<std::string>{"Input=" + source, "Output=" + docs + "/a001.pdf",
                                        "Status=Succeed"}));
    EXPECT_TRUE(pdfCheckPasses(docs + "/a.pdf"));
    EXPECT_TRUE(pdfCheckPasses(docs + "/a001.pdf"));
}

// Mixes one good document with three kinds of damage. The good one stands in the middle of the
// queue, so it shows both that a failure before it does no harm and that the run goes on after it.
TEST_F(ConversionTest, DocumentsThatCannotBeReadFailAloneAndLeaveNoPdf)
{
    std::string good = document("good.xps", 2);
    std::string notZip = damagedDocument("bad.xps");
    std::string truncated = docs + "/truncated.xps";
    writeFile(truncated, truncatedPackage(simpleDocument("cut", 2).bytes()));
    std::string noSequence = docs + "/empty.xps";
    writeFile(noSequence, simpleDocument("none", 1).bytesWithoutDocumentSequence());

    convertWithFailures({"-i", notZip, "-i", good, "-i", truncated, "-i", noSequence},
                        {"docs/bad.xps", "docs/truncated.xps", "docs/empty.xps"});

    // Failed jobs are logged too, with the output that was planned for them, whether or not that
    // PDF was written.
    EXPECT_EQ(onlyBlockLines(),
              (std::vector<std::string>{
                  "Input=" + notZip, "Output=" + docs + "/bad.pdf", "Status=Failed",
                  "Input=" + good, "Output=" + docs + "/good.pdf", "Status=Succeed",
                  "Input=" + truncated, "Output=" + docs + "/truncated.pdf", "Status=Failed",
                  "Input=" + noSequence, "Output=" + docs + "/empty.pdf", "Status=Failed"}));
    EXPECT_EQ(PdfDocument(docs + "/good.pdf").pageCount(), 2);
    // truncated.pdf is not in this list: a document that fails in part can still leave a PDF, as
    // checked below.
    for (const char *name : {"bad.pdf", "empty.pdf"})
        EXPECT_FALSE(fs::exists(docs + "/" + name)) << name;
    // The package cut short (in what follows its pages) keeps the pages that
    // its entries' local headers still hold.
    EXPECT_EQ(PdfDocument(docs + "/truncated.pdf").pageCount(), 2);
}

// Gives each source its own page width, so the order of the pages in the merged PDF can be read
// off their media boxes.
TEST_F(ConversionTest, MergeWritesAllDocumentsInQueueOrderIntoOneFile)
{
    // Page widths 600, 700 and 800 (1/96 inch) are 450, 525 and 600 points.
    writeDocumentOfWidth(docs + "/a.xps", 2, 600);
    writeDocumentOfWidth(docs + "/b.xps", 1, 700);
    writeDocumentOfWidth(docs + "/c.xps", 3, 800);
    // The folder out does not exist yet; the run has to make it.
    std::string merged = scratch / "out/all.pdf";

    // The queue order c, a, b is not the order of the names, so a merge that sorted its inputs
    // would fail the checks below.
    convert({"-i", docs + "/c.xps", "-i", docs + "/a.xps", "-i", docs + "/b.xps", "-o", merged});

    // A merge logs its inputs one after the other and then a single output and status, unlike
    // separate jobs with their three lines each.
    EXPECT_EQ(onlyBlockLines(),
              (std::vector<std::string>{"Input=" + docs + "/c.xps", "Input=" + docs + "/a.xps",
                                        "Input=" + docs + "/b.xps", "Output=" + merged,
                                        "Status=Merge Succeed"}));
    ASSERT_TRUE(fileExists(merged));
    std::string report;
    EXPECT_TRUE(pdfCheckPasses(merged, &report)) << report;
    EXPECT_EQ(PdfDocument(merged).pageCount(), 6);
    std::vector<double> widths = pageWidths(merged);
    // Three pages from c at 600 points, two from a at 450 and one from b at 525.
    const std::vector<double> expected = {600, 600, 600, 450, 450, 525};
    ASSERT_EQ(widths.size(), expected.size());
    for (std::size_t i = 0; i < widths.size(); ++i)
        EXPECT_NEAR(widths[i], expected[i], 1.0) << "page " << i + 1;
    for (const char *name : {"a.pdf", "b.pdf", "c.pdf"})
        EXPECT_FALSE(fs::exists(docs + "/" + name)) << name << ": a merge writes one file only";
}

TEST_F(ConversionTest, MergeFailsWhenOneDocumentCannotBeInterpreted)
{
    std::string first = document("a.xps", 2);
    std::string bad = damagedDocument("bad.xps");
    std::string last = document("c.xps", 1);
    std::string merged = scratch / "all.pdf";

    // The message names the document that failed the merge.
    convertWithFailures({"-i", first, "-i", bad, "-i", last, "-o", merged}, {"docs/bad.xps"});

    // The status covers the merge as a whole, so the log does not tell which input failed; the
    // message on standard error does.
    EXPECT_EQ(onlyBlockLines(),
              (std::vector<std::string>{"Input=" + first, "Input=" + bad, "Input=" + last,
                                        "Output=" + merged, "Status=Merge Failed"}));
    // The engine keeps a complete document of the pages it could interpret;
    // the merge still counts as failed.
    ASSERT_TRUE(fileExists(merged));
    std::string report;
    EXPECT_TRUE(pdfCheckPasses(merged, &report)) << report;
    // Two pages from a.xps and one from c.xps; the damaged document adds none, and the one after
    // it is still taken in.
    EXPECT_EQ(PdfDocument(merged).pageCount(), 3);
}

// Passes a folder instead of single documents, so the order is the program's own choice. The files
// are created in another order, which keeps an unsorted directory listing from passing by luck.
TEST_F(ConversionTest, AFolderIsConvertedInTheByteOrderOfItsNames)
{
    // Created in reverse name order: c (800), b (700), B (500), a (600).
    std::string folder = scratch / "folder";
    makeFolders(folder);
    writeDocumentOfWidth(folder + "/c.xps", 1, 800);
    writeDocumentOfWidth(folder + "/b.xps", 1, 700);
    writeDocumentOfWidth(folder + "/a.xps", 2, 600);
    // In byte order capital B (0x42) comes before small a (0x61). A comparison that ignored case,
    // or followed a language's rules, would put this file behind a.xps.
    writeDocumentOfWidth(folder + "/B.xps", 1, 500);
    std::string merged = scratch / "all.pdf";

    convert({"-i", folder, "-o", merged});

    EXPECT_EQ(onlyBlockLines(),
              (std::vector<std::string>{"Input=" + folder + "/B.xps", "Input=" + folder + "/a.xps",
                                        "Input=" + folder + "/b.xps", "Input=" + folder + "/c.xps",
                                        "Output=" + merged, "Status=Merge Succeed"}));
    std::vector<double> widths = pageWidths(merged);
    // B gives 375 points (500 / 96 * 72), then come the two pages of a, then b and c.
    const std::vector<double> expected = {375, 450, 450, 525, 600};
    ASSERT_EQ(widths.size(), expected.size());
    for (std::size_t i = 0; i < widths.size(); ++i)
        EXPECT_NEAR(widths[i], expected[i], 1.0) << "page " << i + 1;
}

TEST_F(ConversionTest, APipeNamedLikeADocumentIsSkippedAndTheRunEnds)
{
    std::string source = document("a.xps");
    std::string pipe = docs + "/pipe.xps";
    // Opening a FIFO for reading blocks until a writer comes, and none does here, so a program
    // that opened it like a document would never end.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    for (const std::vector<std::string> &inputs :
         {std::vector<std::string>{"-i", docs},
          std::vector<std::string>{"-i", pipe, "-i", source}}) {
        SCOPED_TRACE(describe(inputs));
        // Both leftovers of the earlier pass have to go: the log would hold two blocks, and a.pdf
        // would push the output to a numbered name.
        fs::remove(logPath);
        fs::remove(docs + "/a.pdf");
        std::vector<std::string> arguments = inputs;
        arguments.insert(arguments.end(), {"-g", logPath});
        // Run in the background with a time limit, so that a program stuck on the pipe fails the
        // test instead of hanging it.
        BackgroundProgram program(builtProgram("xps2pdf"), arguments, scratch.path());
        std::optional<int> status = program.waitFor(std::chrono::seconds(60));
        ASSERT_TRUE(status.has_value()) << "the run waits on the pipe";
        // Asks for a normal end, not for status 0, since a pipe that is itself named with -i is
        // reported as an error.
        EXPECT_TRUE(WIFEXITED(*status)) << *status;
        // The pipe does not become a job in either form: the log names a.xps alone.
        EXPECT_EQ(onlyBlockLines(),
                  (std::vector<std::string>{"Input=" + source, "Output=" + docs + "/a.pdf",
                                            "Status=Succeed"}));
    }
}

// A damaged document loses only what is damaged: its PDF keeps every page
// (an element that cannot be drawn left out, a page that cannot be read
// written blank), and it is still logged failed with the reason, so that -s
// keeps its source.
TEST_F(ConversionTest, ADamagedDocumentKeepsItsPagesAndFailsWithItsReason)
{
    std::string damaged = docs + "/damaged.xps";
    XpsPackage package;
    package.addPage(filledRectangle(96, 96, 100, 100))
        .addPage("<Path Data=\"M 0,0 L 10,NaN 10,10 Z\" Fill=\"#FF000000\"/>" + filledRectangle(96, 96, 100, 100))
        .addPage(filledRectangle(96, 96, 100, 100));
    // The finished package is unpacked and written again with one part changed. It still lists the
    // third page, so the program meets a page that it cannot read, not a package with fewer pages.
    std::vector<ZipPart> parts;
    ASSERT_TRUE(readZip(package.bytes(), parts));
    for (ZipPart &part : parts) {
        // The name has to match the one that the fixture gives its third page. If it matched
        // nothing, that page would stay intact and the check for a blank page below would fail.
        if (part.name == "Documents/1/Pages/3.fpage")
            part.data = "not markup";
    }
    writeFile(damaged, writeZip(parts));

    convertWithFailures({"-i", damaged, "-s"}, {"docs/damaged.xps"});

    EXPECT_EQ(onlyBlockLines(), (std::vector<std::string>{"Input=" + damaged, "Output=" + docs + "/damaged.pdf",
                                                          "Status=Failed"}));
    // The source stays in spite of -s, because a document that lost something counts as failed
    // even though its PDF exists.
    EXPECT_TRUE(fileExists(damaged));
    PdfDocument pdf(docs + "/damaged.pdf");
    ASSERT_EQ(pdf.pageCount(), 3);
    // Pages count from 0 here. Page 1 held the path that cannot be drawn and still shows its
    // rectangle; page 2, whose markup was replaced, has come out blank.
    EXPECT_TRUE(pdf.pageHasVectorPaths(1));
    EXPECT_FALSE(pdf.pageHasVectorPaths(2));
}

// --- Deleting sources ---------------------------------------------------------

TEST_F(ConversionTest, PerFileRunDeletesOnlySuccessfullyConvertedWritableSources)
{
    std::string good = document("a.xps");
    std::string bad = damagedDocument("bad.xps");
    std::string readOnly = document("r.xps");
    // On Linux deleting a file depends on the permissions of its folder, not on those of the file.
    // This source therefore stays because the program looks at the file's own mode, not because
    // the system would refuse.
    fs::permissions(readOnly, fs::perms(0444));

    // The read-only source converts, and is said to stay.
    convertWithFailures({"-i", good, "-i", bad, "-i", readOnly, "-s"},
                        {"docs/bad.xps", "docs/r.xps"});

    // The status in the log speaks of the conversion: r.xps is logged as succeeded although
    // standard error says that its source was not deleted.
    EXPECT_EQ(onlyBlockLines(),
              (std::vector<std::string>{
                  "Input=" + good, "Output=" + docs + "/a.pdf", "Status=Succeed", "Input=" + bad,
                  "Output=" + docs + "/bad.pdf", "Status=Failed", "Input=" + readOnly,
                  "Output=" + docs + "/r.pdf", "Status=Succeed"}));
    EXPECT_FALSE(fs::exists(good));
    EXPECT_TRUE(fileExists(bad));
    EXPECT_TRUE(fileExists(readOnly)) << "a read-only source stays, whoever runs the program";
    EXPECT_TRUE(fileExists(docs + "/a.pdf"));
    EXPECT_TRUE(fileExists(docs + "/r.pdf"));
}

// Runs the same merge with and without a damaged input. Each time one source is read-only, so a
// successful merge has to tell sources that it may delete from one that it may not.
TEST_F(ConversionTest, MergeDeletesItsSourcesOnlyWhenItSucceeds)
{
    struct Case {
        const char *name;
        bool withDamagedDocument;
        const char *status;
    };
    const Case cases[] = {
        {"merge succeeds", false, "Status=Merge Succeed"},
        {"merge fails", true, "Status=Merge Failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that the sources deleted in the first are there again for the
        // second.
        ScratchDir folder;
        std::vector<std::string> sources =
            makeDocuments(folder / "docs", {{"a.xps", 1}, {"b.xps", 2}, {"r.xps", 1}});
        // A copy of the path, not a reference into sources: adding the damaged document below can
        // move the vector's elements.
        std::string readOnly = sources[2];
        fs::permissions(readOnly, fs::perms(0444));
        if (c.withDamagedDocument) {
            sources.push_back(folder / "docs/bad.xps");
            writeFile(sources.back(), notAZip());
        }
        std::string merged = folder / "all.pdf";
        std::string log = folder / "run.log";

        std::vector<std::string> arguments;
        for (const std::string &source : sources)
            arguments.insert(arguments.end(), {"-i", source});
        arguments.insert(arguments.end(), {"-o", merged, "-s", "-g", log});
        ProgramResult result = runRaw(arguments);
        // The read-only source that a merge could not delete is told of.
        EXPECT_EQ(result.exitStatus, 1);
        // Compares two truths: the message has to appear when the merge succeeds and must not
        // appear when it fails, since after a failed merge no source is up for deletion.
        EXPECT_EQ(result.err.find("r.xps: not deleted: read-only") != std::string::npos,
                  !c.withDamagedDocument)
            << result.err;

        std::vector<LogBlock> blocks = logBlocks(log);
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_FALSE(blocks[0].lines.empty());
        EXPECT_EQ(blocks[0].lines.back(), c.status);
        if (!c.withDamagedDocument) {
            // One page from a, two from b and one from the read-only document, which is converted
            // like the others.
            EXPECT_EQ(PdfDocument(merged).pageCount(), 4);
        }
        for (const std::string &source : sources) {
            // After a failed merge each source has to be there still, the intact ones included;
            // after a successful one just the read-only source is.
            bool kept = c.withDamagedDocument || source == readOnly;
            EXPECT_EQ(fileExists(source), kept) << source;
        }
    }
}

// Whatever the number of workers: the second job waits for the first.
TEST_F(ConversionTest, DocumentQueuedTwiceIsConvertedAndDeletedByItsFirstJob)
{
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        // The earlier pass has left its log and a.pdf and has deleted the source. With a.pdf still
        // there, the planned names would move on and no longer be a.pdf and a001.pdf.
        fs::remove(logPath);
        fs::remove(docs + "/a.pdf");
        std::string source = document("a.xps", 2);

        // The first job deletes the source when it is done, so the second finds nothing to read
        // and is the one reported. Were the two to run side by side, both might succeed, or the
        // source might vanish under a reader.
        convertWithFailures({"-i", source, "-i", source, "-s", "--jobs", jobs}, {"docs/a.xps"});

        // The second job's output was planned after the first one's.
        EXPECT_EQ(onlyBlockLines(),
                  (std::vector<std::string>{"Input=" + source, "Output=" + docs + "/a.pdf",
                                            "Status=Succeed", "Input=" + source,
                                            "Output=" + docs + "/a001.pdf", "Status=Failed"}));
        EXPECT_FALSE(fs::exists(source));
        EXPECT_EQ(PdfDocument(docs + "/a.pdf").pageCount(), 2);
        // The name a001.pdf was planned and logged, but the failed job leaves no file under it.
        EXPECT_FALSE(fs::exists(docs + "/a001.pdf"));
    }
}

// With -w two documents of the same name write one PDF in turn, so the
// later one in the queue is what stays, as one worker at a time would leave.
TEST_F(ConversionTest, OverwritingJobsOfTheSameNameTakeTurnsInQueueOrder)
{
    // The first takes longer: side by side, it would be written last.
    makeDocuments(docs + "/first", {{"a.xps", 60}});
    makeDocuments(docs + "/second", {{"a.xps", 1}});
    std::string out = scratch / "out";
    convert({"-i", docs + "/first", "-i", docs + "/second", "-o", out, "-w", "--jobs", "4", "-v"});

    EXPECT_EQ(onlyBlockLines(),
              (std::vector<std::string>{"Input=" + docs + "/first/a.xps", "Output=" + out + "/a.pdf",
                                        "Status=Succeed", "Input=" + docs + "/second/a.xps",
                                        "Output=" + out + "/a.pdf", "Status=Succeed"}));
    // The sources have 60 pages and 1 page, so the count tells which job wrote last: 60 would mean
    // that the longer first job had overtaken the second.
    EXPECT_EQ(PdfDocument(out + "/a.pdf").pageCount(), 1);
    // Both jobs wrote the same path, and it is opened once.
    EXPECT_EQ(openedPaths(), std::vector<std::string>{out + "/a.pdf"});
}

// --- Encryption ---------------------------------------------------------------

TEST_F(ConversionTest, UserPasswordAloneUsesTheDefaultOwnerPassword)
{
    std::string source = document("a.xps");
    convert({"-i", source, "-u", "reader"});

    std::string pdf = docs + "/a.pdf";
    // The braces matter: PdfDocument(pdf) as a statement of its own would declare a new variable
    // called pdf and not open the file at all.
    EXPECT_THROW(PdfDocument{pdf}, std::exception) << "opening needs the user password";

    PdfEncryption asOwner = PdfDocument(pdf, "pelmo").encryption();
    EXPECT_TRUE(asOwner.encrypted);
    EXPECT_TRUE(asOwner.ownerPasswordMatched);
    EXPECT_EQ(asOwner.keyLength, 128);
    // Nothing allowed: only the bits the PDF standard reserves are set.
    EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(asOwner.permissions)), -3904);

    // The same file opened as a reader: the user password matches and the owner password does not,
    // so the two are told apart and not stored as one.
    PdfEncryption asReader = PdfDocument(pdf, "reader").encryption();
    EXPECT_TRUE(asReader.userPasswordMatched);
    EXPECT_FALSE(asReader.ownerPasswordMatched);
}

TEST_F(ConversionTest, APasswordStartingWithAMinusSignIsTaken)
{
    // As a shell passes -u "-secret-": the word arrives without its quotes.
    std::string source = document("a.xps");
    // Both values begin like switches and one holds a blank. What follows -u or -n is taken as the
    // password whatever it looks like; read as switches, the words would leave the PDF without
    // these passwords.
    convert({"-i", source, "-u", "-secret-", "-n", "-owner word"});

    std::string pdf = docs + "/a.pdf";
    EXPECT_THROW(PdfDocument{pdf}, std::exception) << "opening needs the user password";
    EXPECT_TRUE(PdfDocument(pdf, "-secret-").encryption().userPasswordMatched);
    EXPECT_TRUE(PdfDocument(pdf, "-owner word").encryption().ownerPasswordMatched);
}

TEST_F(ConversionTest, OwnerPasswordAloneLeavesTheUserPasswordEmpty)
{
    std::string source = document("a.xps");
    convert({"-i", source, "-n", "owner"});

    std::string pdf = docs + "/a.pdf";
    // Opens without a password being given, and does so as a reader: the owner's rights still need
    // the password from -n.
    PdfEncryption withoutPassword = PdfDocument(pdf).encryption();
    EXPECT_TRUE(withoutPassword.encrypted);
    EXPECT_TRUE(withoutPassword.userPasswordMatched);
    EXPECT_FALSE(withoutPassword.ownerPasswordMatched);

    PdfEncryption asOwner = PdfDocument(pdf, "owner").encryption();
    EXPECT_TRUE(asOwner.ownerPasswordMatched);
    // The extra parentheses keep the comma inside the braces from being read as one that separates
    // the macro's arguments.
    EXPECT_THROW((PdfDocument{pdf, "pelmo"}), std::exception)
        << "the given owner password replaces the default one";
}

TEST_F(ConversionTest, KeyLengthSwitchChoosesFortyOrOneHundredTwentyEightBits)
{
    // The value 56 is neither of the two lengths and falls back to 128 bits; it is not refused,
    // and the run stays silent with status 0.
    const std::pair<const char *, int> cases[] = {{"40", 40}, {"128", 128}, {"56", 128}};
    for (const auto &[value, bits] : cases) {
        SCOPED_TRACE(std::string("-l ") + value);
        ScratchDir folder;
        std::string source = folder / "a.xps";
        simpleDocument().write(source);
        runCleanly({"-i", source, "-l", value, "-g", folder / "run.log"});

        // Neither -n nor -u was given, so the file carries the built-in owner password, and
        // opening with it is expected to match as owner.
        PdfEncryption encryption = PdfDocument(folder / "a.pdf", "pelmo").encryption();
        EXPECT_TRUE(encryption.encrypted) << "-l alone turns encryption on";
        EXPECT_TRUE(encryption.ownerPasswordMatched);
        EXPECT_EQ(encryption.keyLength, bits);
    }
}

// What a reader is allowed, as libqpdf reads it from the /P value.
struct Allowed {
    // The order matters: the values are filled in by position, in the test below and in allowedBy.
    // A new flag has to go into both of these, into the comparison and into the output operator.
    bool printLow, printHigh, extractAll, accessibility, modifyOther, assembly, annotations, forms;

    bool operator==(const Allowed &o) const
    {
        return printLow == o.printLow && printHigh == o.printHigh && extractAll == o.extractAll &&
               accessibility == o.accessibility && modifyOther == o.modifyOther &&
               assembly == o.assembly && annotations == o.annotations && forms == o.forms;
    }
};

// Lets googletest print the flags by name when a comparison fails, in place of the raw bytes of
// the struct. It is found through the namespace of Allowed, so the two have to stay together.
std::ostream &operator<<(std::ostream &out, const Allowed &a)
{
    return out << "print low " << a.printLow << ", print high " << a.printHigh << ", extract "
               << a.extractAll << ", accessibility " << a.accessibility << ", modify "
               << a.modifyOther << ", assembly " << a.assembly << ", annotations " << a.annotations
               << ", forms " << a.forms;
}

// Checks each code twice: as the number stored in the file, and as what libqpdf makes of that
// number. The second would notice a table of numbers that is consistent but wrong.
TEST_F(ConversionTest, PermissionCodeAllowsPrintCopyAndModifyAndNothingElse)
{
    struct Case {
        // The code adds up single rights: 1 allows printing, 2 copying and 4 modifying, so 5 is
        // printing and modifying. The 9 is out of range and allows nothing, although it contains
        // the 1.
        const char *code;
        // The permission bits as a signed 32-bit number. Each right adds its bits to -3904:
        // printing adds 4 and 2048 and gives -1852, copying adds 16 and 512 and gives -3376,
        // modifying adds 8 and 1024 and gives -2872. Code 7 adds all three: -3904 + 2052 + 528 +
        // 1032 = -292.
        std::int32_t permissions;
        Allowed allowed;
    };
    // The reserved bits 7, 8 and 13 to 32 are set. Printing is allowed at
    // full quality, copying also for accessibility, modifying also the order
    // of the pages; annotations and forms never.
    const Case cases[] = {
        {"0", -3904, {false, false, false, false, false, false, false, false}},
        {"1", -1852, {true, true, false, false, false, false, false, false}},
        {"2", -3376, {false, false, true, true, false, false, false, false}},
        {"3", -1324, {true, true, true, true, false, false, false, false}},
        {"4", -2872, {false, false, false, false, true, true, false, false}},
        {"5", -820, {true, true, false, false, true, true, false, false}},
        {"7", -292, {true, true, true, true, true, true, false, false}},
        {"9", -3904, {false, false, false, false, false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("-p ") + c.code);
        ScratchDir folder;
        std::string source = folder / "a.xps";
        simpleDocument().write(source);
        runCleanly({"-i", source, "-p", c.code, "-g", folder / "run.log"});

        // No password is needed to open the file, since -p sets none for the reader; the
        // permissions are therefore those that a reader gets.
        PdfDocument pdf(folder / "a.pdf");
        PdfEncryption encryption = pdf.encryption();
        EXPECT_TRUE(encryption.encrypted) << "-p alone turns encryption on";
        EXPECT_EQ(encryption.revision, 3);
        // The PDF writer prints the value unsigned (as 4294965444 for
        // -1852); its 32 bits are what readers use.
        EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(encryption.permissions)),
                  c.permissions)
            << encryption.permissions;
        // A reference into pdf, which has to outlive the calls below.
        QPDF &q = pdf.qpdf();
        Allowed allowed{q.allowPrintLowRes(),      q.allowPrintHighRes(), q.allowExtractAll(),
                        q.allowAccessibility(),    q.allowModifyOther(),  q.allowModifyAssembly(),
                        q.allowModifyAnnotation(), q.allowModifyForm()};
        EXPECT_EQ(allowed, c.allowed);
    }
}

// The AES-256 writer is a module loaded beside the program when a document is
// encrypted; a program without it fails that document alone, writes no
// unencrypted PDF and keeps the source, and converts the others.
TEST_F(ConversionTest, WithoutTheAesModuleEncryptedDocumentsFailAlone)
{
    // The copy stands in a folder without the module, while the built program has it at hand.
    std::string program = copyProgram();
    std::string source = document("a.xps");
    ProgramResult encrypted =
        runRaw({"-i", source, "-l", "256", "-u", "reader", "-s", "-g", logPath}, program);
    EXPECT_EQ(encrypted.exitStatus, 1);
    EXPECT_NE(encrypted.err.find("AES-256 module cannot be loaded"), std::string::npos)
        << encrypted.err;
    // The message is about the module and must not give away the password from the same command
    // line.
    EXPECT_EQ(encrypted.err.find("reader"), std::string::npos) << encrypted.err;
    EXPECT_FALSE(fileExists(docs + "/a.pdf"));
    EXPECT_TRUE(fileExists(source));
    // Looks at the whole folder, so that a temporary or half-written file under some other name
    // would be noticed too.
    EXPECT_EQ(namesIn(docs), (std::set<std::string>{"a.xps"}));

    // The same lone copy encrypts with 128 bits without complaint, so the failure above comes from
    // the missing module and not from copying the program.
    runCleanly({"-i", source, "-l", "128", "-u", "reader", "-g", logPath}, program);
    EXPECT_TRUE(fileExists(docs + "/a.pdf"));
}

// Asks libqpdf for each right in the order of Allowed's fields. Which rights come back also
// depends on the password that pdf was opened with, as the owner is not bound by them.
Allowed allowedBy(PdfDocument &pdf)
{
    QPDF &q = pdf.qpdf();
    return {q.allowPrintLowRes(),      q.allowPrintHighRes(), q.allowExtractAll(),
            q.allowAccessibility(),    q.allowModifyOther(),  q.allowModifyAssembly(),
            q.allowModifyAnnotation(), q.allowModifyForm()};
}

// -l 256 encrypts with AES-256 (revision 6); the passwords, the default owner
// password and the permissions mean what they mean with RC4, so a reader is
// allowed what the same switches allow without -l 256. The one difference:
// revision 6 always allows extracting for accessibility (bit 10).
TEST_F(ConversionTest, Aes256KeepsThePasswordsAndPermissionsOfRc4)
{
    // Each case is converted twice with the same switches, with and without -l 256. The RC4 result
    // serves as the yardstick for the AES-256 one, besides the fixed values given here.
    struct Case {
        std::vector<std::string> switches;
        const char *user;   // empty: opens without a password
        const char *owner;
        // What the AES-256 file has to hold. The 512 is bit 10: -3904 | 512 is -3392, while -292
        // has that bit set already and needs no addition.
        std::int32_t permissions;
    };
    const Case cases[] = {
        {{"-u", "reader"}, "reader", "pelmo", -3904 | 512},
        {{"-n", "boss"}, "", "boss", -3904 | 512},
        {{"-u", "reader", "-n", "boss", "-p", "0"}, "reader", "boss", -3904 | 512},
        {{"-u", "reader", "-p", "1"}, "reader", "pelmo", -1852 | 512},
        {{"-n", "boss", "-p", "7"}, "", "boss", -292},
    };
    for (const Case &c : cases) {
        ScratchDir folder;
        std::string source = folder / "a.xps";
        simpleDocument("Hello", 2).write(source);
        // The two runs write to separate folders, so that both PDFs are called a.pdf and neither
        // is numbered because of the other.
        std::vector<std::string> rc4 = {"-i", source, "-o", folder / "rc4", "-g", folder / "log"};
        rc4.insert(rc4.end(), c.switches.begin(), c.switches.end());
        std::vector<std::string> aes = {"-i", source, "-o", folder / "aes", "-l", "256",
                                        "-g", folder / "log"};
        aes.insert(aes.end(), c.switches.begin(), c.switches.end());
        SCOPED_TRACE(describe(aes));
        runCleanly(rc4);
        runCleanly(aes);

        std::string pdf = folder / "aes/a.pdf";
        if (*c.user != '\0') {
            EXPECT_THROW(PdfDocument{pdf}, std::exception) << "opening needs the user password";
        } else {
            // The check is run without a password, so it can only be applied to a file that opens
            // without one.
            EXPECT_TRUE(pdfCheckPasses(pdf));
        }
        EXPECT_THROW((PdfDocument{pdf, "wrong"}), std::exception);
        // The right owner password with one letter more must fail too, which an implementation
        // that compared just the beginning would let through.
        EXPECT_THROW((PdfDocument{pdf, c.owner + std::string("x")}), std::exception);

        PdfDocument asUser(pdf, c.user);
        PdfEncryption encryption = asUser.encryption();
        EXPECT_TRUE(encryption.encrypted);
        EXPECT_EQ(encryption.revision, 6);
        EXPECT_EQ(encryption.keyLength, 256);
        EXPECT_TRUE(encryption.aes256);
        EXPECT_TRUE(encryption.userPasswordMatched);
        // Together with the line before, makes sure that the rights compared below are those of a
        // reader; an owner would be allowed everything.
        EXPECT_FALSE(encryption.ownerPasswordMatched);
        EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(encryption.permissions)),
                  c.permissions);
        EXPECT_EQ(asUser.pageCount(), 2);

        PdfDocument rc4Pdf(folder / "rc4/a.pdf", c.user);
        EXPECT_EQ(rc4Pdf.encryption().revision, 3);
        Allowed withRc4 = allowedBy(rc4Pdf);
        // Sets the one right in which the two may differ and then compares the whole, so a
        // difference in any of the other seven still fails.
        withRc4.accessibility = true;
        EXPECT_EQ(allowedBy(asUser), withRc4);

        // Opens the file a second time, as the owner password has to work on its own, beside the
        // user password.
        EXPECT_TRUE(PdfDocument(pdf, c.owner).encryption().ownerPasswordMatched);
    }
}

// What the PDF writer wrote comes out of the encryption as it went in: the
// pages' content, the images' compressed data and the document information.
TEST_F(ConversionTest, Aes256LeavesContentAndDocumentInformationAsTheyWere)
{
    // Two simple pages and a third with two images, so that streams of several kinds pass through
    // the encryption.
    XpsPackage package = simpleDocument("Hello", 2);
    std::string photo = package.addResource("photo.jpg", encodeJpeg(Bitmap::pattern(64, 48, 3)));
    std::string drawing = package.addResource("drawing.png", encodePng(Bitmap::pattern(32, 24, 4)));
    package.addPage(imageRectangle(photo, 64, 48, 100, 100, 256, 192) +
                    imageRectangle(drawing, 32, 24, 100, 400, 128, 96));
    std::string source = docs + "/a.xps";
    package.write(source);
    const std::vector<std::string> information = {"-t", "Grüße (draft)", "-a", "Ann",
                                                  "-k", "one, two",      "-z", "90"};

    // The unencrypted result of the same source with the same document information is what the
    // encrypted one is measured against.
    std::vector<std::string> plain = {"-i", source, "-o", scratch / "plain"};
    plain.insert(plain.end(), information.begin(), information.end());
    convert(plain);
    std::vector<std::string> aes = {"-i", source, "-o", scratch / "aes", "-l", "256", "-u", "reader"};
    aes.insert(aes.end(), information.begin(), information.end());
    convert(aes);

    PdfDocument expected(scratch / "plain/a.pdf");
    PdfDocument encrypted(scratch / "aes/a.pdf", "reader");
    // Makes sure that the comparison means something: one file has to be plain and the other
    // encrypted with AES-256.
    ASSERT_FALSE(expected.encryption().encrypted);
    ASSERT_TRUE(encrypted.encryption().aes256);

    std::map<std::string, std::string> expectedInfo = expected.info();
    std::map<std::string, std::string> encryptedInfo = encrypted.info();
    EXPECT_EQ(encryptedInfo["/Title"], "Grüße (draft)");
    // The two runs may fall into different seconds.
    for (auto *info : {&expectedInfo, &encryptedInfo}) {
        // erase returns how many entries it removed, so this also requires the date to be present
        // in both files before it is left out of the comparison.
        EXPECT_EQ(info->erase("/CreationDate"), 1u);
        EXPECT_EQ(info->erase("/ModDate"), 1u);
    }
    EXPECT_EQ(encryptedInfo, expectedInfo);

    ASSERT_EQ(encrypted.pageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        // The contents are compared after decryption, so a wrong key, a lost byte or leftover
        // padding would make them differ.
        EXPECT_EQ(encrypted.pageContents(page), expected.pageContents(page));
        EXPECT_EQ(encrypted.pageRotation(page), expected.pageRotation(page));
        std::vector<PdfImage> expectedImages = expected.images(page);
        std::vector<PdfImage> encryptedImages = encrypted.images(page);
        // Has to hold before the loop, which uses the positions in one list to read from the
        // other.
        ASSERT_EQ(encryptedImages.size(), expectedImages.size());
        for (std::size_t i = 0; i < expectedImages.size(); ++i) {
            EXPECT_EQ(encryptedImages[i].filter, expectedImages[i].filter);
            // The compressed bytes themselves, not the decoded picture: encryption has to leave
            // the image data as it was, without packing it anew.
            EXPECT_EQ(encryptedImages[i].rawData, expectedImages[i].rawData);
            EXPECT_EQ(encryptedImages[i].softMaskPixels, expectedImages[i].softMaskPixels);
        }
    }
    // Guards the loop above, which would pass without a single comparison if no image were found
    // in either file.
    EXPECT_GE(encrypted.images(2).size(), 2u) << "the photo and the drawing";
}

// Passwords are UTF-8, prepared as readers prepare what is typed in: a
// ligature is two letters and a no-break space a space.
TEST_F(ConversionTest, Aes256TakesPasswordsBeyondAsciiInTheirPreparedForm)
{
    std::string source = document("a.xps");
    const std::string user = "pässwörd €5 日本";
    convert({"-i", source, "-l", "256", "-u", user, "-n", "\uFB01le\u00A0Éigneoir"});

    std::string pdf = docs + "/a.pdf";
    EXPECT_TRUE(PdfDocument(pdf, user).encryption().userPasswordMatched);
    EXPECT_TRUE(PdfDocument(pdf, "file Éigneoir").encryption().ownerPasswordMatched);
    EXPECT_THROW(PdfDocument{pdf}, std::exception);
    EXPECT_THROW((PdfDocument{pdf, "passwort €5 日本"}), std::exception);
}

// A password that cannot be prepared fails its document. The PDF is neither written without
// encryption nor given a password that the user could not type in again.
TEST_F(ConversionTest, Aes256RefusesAPasswordThatIsNotUtf8)
{
    std::string source = document("a.xps");
    // A lone E9 byte is é in Latin-1, but in UTF-8 it announces two more bytes, and none follow.
    convertWithFailures({"-i", source, "-l", "256", "-u", "caf\xE9"}, {"docs/a.xps"});
    EXPECT_FALSE(fs::exists(docs + "/a.pdf"));
    EXPECT_EQ(onlyBlockLines().back(), "Status=Failed");
}

TEST_F(ConversionTest, PasswordsAppearNowhereInTheLogOrTheOutput)
{
    std::string first = document("a.xps");
    std::string second = document("b.xps");
    const std::string owner = "Own3rSecretWord";
    const std::string user = "Us3rSecretWord";

    // Covers the places where passwords are handled differently: separate jobs, a merge, a user
    // password with the built-in owner password, and AES-256. Each run appends to the same log.
    const std::vector<std::vector<std::string>> commandLines = {
        {"-i", first, "-i", second, "-n", owner, "-u", user, "-g", logPath},
        {"-i", first, "-i", second, "-n", owner, "-u", user, "-o", scratch / "all.pdf", "-g",
         logPath},
        {"-i", first, "-u", user, "-g", logPath},  // the default owner password
        {"-i", first, "-n", owner, "-u", user, "-l", "256", "-o", scratch / "aes", "-g", logPath},
    };
    for (const std::vector<std::string> &arguments : commandLines) {
        ProgramResult result = runRaw(arguments);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    std::string log = readFile(logPath);
    // Four blocks for four runs: the search below has really seen the log of each command line.
    EXPECT_EQ(logBlocksOf(log).size(), 4u);
    std::string aesPdf = readFile(scratch / "aes/a.pdf");
    for (const std::string &password : {owner, user, std::string("pelmo")}) {
        EXPECT_EQ(log.find(password), std::string::npos) << password;
        // Searches the raw bytes of the file, where a password would stand out if it had been
        // stored as it was given.
        EXPECT_EQ(aesPdf.find(password), std::string::npos) << password;
    }
    // Shows that the password did take effect, so its absence from the log does not come from the
    // switch having been ignored.
    EXPECT_TRUE(PdfDocument(scratch / "all.pdf", owner).encryption().ownerPasswordMatched);
}

// --- Document information -------------------------------------------------------

TEST_F(ConversionTest, DocumentInformationIsWrittenExactlyAsGiven)
{
    // Ties a switch to the entry of the information dictionary that it fills and to the text that
    // has to come back unchanged.
    struct Field {
        const char *option;
        const char *key;
        const char *value;
    };
    // In a PDF string, parentheses mark its ends and a backslash starts an escape. The values hold
    // unpaired parentheses, a backslash at the end, a backslash before n and letters beyond ASCII,
    // so a missed escape either breaks the file or changes the text.
    const Field fields[] = {
        {"-t", "/Title", "Report (draft"},
        {"-a", "/Author", "a) /Author (b"},
        {"-j", "/Subject", "C:\\dir\\"},
        {"-k", "/Keywords", "Grüße – ½ 日本語"},
        {"-c", "/Creator", "Tool  v2 (beta) \\n not a newline"},
        {"-e", "/Producer", "Producer ) \\ (Ünïcode"},
    };
    std::string source = document("a.xps");
    std::vector<std::string> arguments = {"-i", source};
    for (const Field &field : fields)
        arguments.insert(arguments.end(), {field.option, field.value});
    convert(arguments);

    std::string pdf = docs + "/a.pdf";
    std::string report;
    EXPECT_TRUE(pdfCheckPasses(pdf, &report)) << report;
    std::map<std::string, std::string> info = PdfDocument(pdf).info();
    for (const Field &field : fields)
        EXPECT_EQ(info[field.key], field.value) << field.key;
}

TEST_F(ConversionTest, AnEmptyArgumentIsAnEmptyValueNotTaken)
{
    std::string source = document("a.xps");
    // The empty argument is the value of -t, so the word after it must not become the title. In
    // the same way -v after the empty -a has to be read as a switch and not as the author's name.
    convert({"-i", source, "-t", "", "stray", "-a", "", "-v"});

    std::map<std::string, std::string> info = PdfDocument(docs + "/a.pdf").info();
    // Asks with count, since looking the key up with [] would itself create the entry.
    EXPECT_EQ(info.count("/Title"), 0u) << info["/Title"];
    EXPECT_EQ(info.count("/Author"), 0u) << info["/Author"];
    EXPECT_EQ(openedPaths(), std::vector<std::string>{docs + "/a.pdf"})
        << "-v after the empty value is still read";
}

// Gives one information switch but not -e, so the built-in producer has to appear beside a title
// taken from the command line.
TEST_F(ConversionTest, ProducerDefaultsToTheBuiltInText)
{
    std::string source = document("a.xps");
    convert({"-i", source, "-t", "Only a title"});

    std::map<std::string, std::string> info = PdfDocument(docs + "/a.pdf").info();
    EXPECT_EQ(info["/Producer"], "Tarnel Command Line");
    EXPECT_EQ(info["/Title"], "Only a title");
}

// A document of two pages with an outline, a link from the first page to
// the second and core properties.
XpsPackage documentWithStructure()
{
    // Two simple pages come first, and the page with the link is added behind them as index 2. The
    // name Second belongs to index 1, which the link and the first outline entry lead to; the
    // second entry names a target that does not exist.
    XpsPackage package = simpleDocument("structured", 2);
    package.addPage(
        withAttributes(filledRectangle(96, 96, 200, 100), "FixedPage.NavigateUri=\"#Second\""));
    package.setPageName(1, "Second");
    package.addOutlineEntry(1, "Start", "../FixedDoc.fdoc#Second")
        .addOutlineEntry(2, "Link page", "#Missing");
    package.setCoreProperties({"Core title", "Core author", "Core subject", "core, words"});
    return package;
}

TEST_F(ConversionTest, CorePropertiesFillTheEntriesNoSwitchSet)
{
    // Runs without switches, with all four, and with one. The last shows that a switch replaces
    // its own entry and leaves the others to the core properties.
    struct Case {
        std::vector<std::string> switches;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {{},
         {{"/Title", "Core title"},
          {"/Author", "Core author"},
          {"/Subject", "Core subject"},
          {"/Keywords", "core, words"}}},
        {{"-t", "T", "-a", "A", "-j", "S", "-k", "K"},
         {{"/Title", "T"}, {"/Author", "A"}, {"/Subject", "S"}, {"/Keywords", "K"}}},
        {{"-a", "Switch author"}, {{"/Title", "Core title"}, {"/Author", "Switch author"}}},
    };
    std::string source = docs + "/s.xps";
    documentWithStructure().write(source);
    for (const Case &c : cases) {
        // With -w each pass replaces s.pdf, so the file read below is the one just written and not
        // that of an earlier pass.
        std::vector<std::string> arguments = {"-i", source, "-w"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        convert(arguments);
        std::map<std::string, std::string> info = PdfDocument(docs + "/s.pdf").info();
        for (const auto &[key, value] : c.expected)
            EXPECT_EQ(info[key], value) << describe(arguments) << " " << key;
        EXPECT_EQ(info["/Producer"], "Tarnel Command Line");
    }
}

TEST_F(ConversionTest, MergedAndRotatedDocumentsKeepTheirBookmarksAndLinks)
{
    writeDocumentOfWidth(docs + "/a.xps", 2, 600);
    documentWithStructure().write(docs + "/s.xps");
    std::string merged = scratch / "all.pdf";
    convert({"-i", docs + "/a.xps", "-i", docs + "/s.xps", "-o", merged, "-z", "90"});

    std::string report;
    EXPECT_TRUE(pdfCheckPasses(merged, &report)) << report;
    PdfDocument pdf(merged);
    // Two pages from a.xps and three from s.xps.
    ASSERT_EQ(pdf.pageCount(), 5);
    EXPECT_EQ(pdf.pageRotation(4), 90);
    std::vector<PdfBookmark> bookmarks = pdf.bookmarks();
    ASSERT_EQ(bookmarks.size(), 2u);
    EXPECT_EQ(bookmarks[0].title, "Start");
    // The page called Second has index 1 in its own document and moves to 3 behind the two pages
    // of a.xps; the link further down has to move along in the same way.
    EXPECT_EQ(bookmarks[0].pageIndex, 3);
    // Level 2 in the package becomes depth 1, as depths count from 0.
    EXPECT_EQ(bookmarks[1].depth, 1);
    // The target is missing, so the bookmark stays in the outline but leads to no page.
    EXPECT_EQ(bookmarks[1].pageIndex, -1);
    std::vector<PdfLink> links = pdf.links(4);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].pageIndex, 3);
    // 96, 96, 200 x 100 pixels on a page of 1056 pixels: unrotated points.
    EXPECT_NEAR(links[0].x0, 72, 1.0);
    // A pixel is 0.75 points, and a PDF counts heights from the bottom. The lower edge lies 196
    // pixels down, which is 147 points, or 645 from the bottom; the right edge is 296 pixels, or
    // 222 points.
    EXPECT_NEAR(links[0].y0, 792 - 147, 1.0);
    EXPECT_NEAR(links[0].x1, 222, 1.0);
    EXPECT_NEAR(links[0].y1, 792 - 72, 1.0);
    // a.xps is given no title, so the merged file has the title of s.xps, although that is the
    // second input.
    EXPECT_EQ(pdf.info()["/Title"], "Core title");
}

// --- Rotation and resolution ------------------------------------------------------

TEST_F(ConversionTest, RotationPutsRotateOnEveryPageForRightAnglesOnly)
{
    // The last two angles expect no entry at all, which is not the same as an entry of 0: neither
    // 45 nor 0 may leave a mark on the page.
    const std::pair<const char *, std::optional<long long>> cases[] = {
        {"90", 90}, {"180", 180}, {"270", 270}, {"45", std::nullopt}, {"0", std::nullopt}};
    for (const auto &[angle, rotate] : cases) {
        SCOPED_TRACE(std::string("-z ") + angle);
        ScratchDir folder;
        std::string source = folder / "a.xps";
        simpleDocument("turn", 3).write(source);
        runCleanly({"-i", source, "-z", angle, "-g", folder / "run.log"});

        PdfDocument pdf(folder / "a.pdf");
        ASSERT_EQ(pdf.pageCount(), 3);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(pdf.pageRotation(page), rotate) << "page " << page + 1;
        // The entry has to stand on the pages themselves. Placed at the root of the page tree it
        // would be inherited, and readers would show the same, but this check would fail.
        EXPECT_FALSE(pdf.pageTreeRootHasRotate());
    }
}

TEST_F(ConversionTest, ConvertsAtAnyAcceptedResolution)
{
    // Equal, unequal and very far apart values for the two directions. The test asks that each
    // pair converts to a sound PDF with its pages, not how finely the pages are drawn.
    const std::pair<const char *, const char *> cases[] = {
        {"300", "300"}, {"72", "600"}, {"5", "9000"}};
    for (const auto &[x, y] : cases) {
        SCOPED_TRACE(std::string("-x ") + x + " -y " + y);
        ScratchDir folder;
        std::string source = folder / "a.xps";
        simpleDocument("sharp", 2).write(source);
        std::string log = folder / "run.log";
        runCleanly({"-i", source, "-x", x, "-y", y, "-g", log});

        std::vector<LogBlock> blocks = logBlocks(log);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].lines.back(), "Status=Succeed");
        std::string report;
        EXPECT_TRUE(pdfCheckPasses(folder / "a.pdf", &report)) << report;
        EXPECT_EQ(PdfDocument(folder / "a.pdf").pageCount(), 2);
    }
}

// --- Log switches -----------------------------------------------------------------

TEST_F(ConversionTest, LogOffInAnyCaseWritesNoLogAnywhere)
{
    // The program runs from inside the scratch folder, so that a log written beside it would be
    // found by the searches below.
    std::string program = copyProgram();
    std::string source = document("a.xps");
    for (const char *off : {"off", "OFF", "oFf"}) {
        SCOPED_TRACE(off);
        // Without this, a.pdf from the earlier pass would satisfy the check even if the run wrote
        // nothing.
        fs::remove(docs + "/a.pdf");
        // A later -g with a path does not bring the log back.
        runCleanly({"-i", source, "-g", off, "-g", logPath}, program);

        EXPECT_TRUE(fileExists(docs + "/a.pdf"));
        // The search takes in the state folder and the path from the second -g, the two places
        // where a log would be expected.
        EXPECT_EQ(logFilesBelow(scratch.path()), std::vector<std::string>());
        EXPECT_EQ(namesIn(scratch / "program"), (std::set<std::string>{"xps2pdf", "help.html"}));
    }
}

TEST_F(ConversionTest, LogPathCreatesMissingFoldersAndAppends)
{
    std::string source = document("a.xps");
    // Neither new nor deeper exists, so two levels have to be made for the log. The second run
    // then finds them in place and must not mind.
    std::string log = scratch / "new/deeper/run.log";
    runCleanly({"-i", source, "-g", log});
    runCleanly({"-i", source, "-g", log});

    std::vector<LogBlock> blocks = logBlocks(log);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].lines[1], "Output=" + docs + "/a.pdf");
    EXPECT_EQ(blocks[1].lines[1], "Output=" + docs + "/a001.pdf");
}

// With a slash at the end the path names a folder, and there is no file name left to write to. The
// run still converts its document, and its exit status reports the log that could not be written.
TEST_F(ConversionTest, LogPathEndingInSlashCreatesTheFolderButWritesNoLog)
{
    std::string source = document("a.xps", 2);
    std::string logFolder = scratch / "logs/";
    ProgramResult result = runRaw({"-i", source, "-g", logFolder});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "xps2pdf: cannot write the log " + logFolder + ": Is a directory\n");

    EXPECT_TRUE(fs::is_directory(logFolder));
    EXPECT_TRUE(fs::is_empty(logFolder));
    EXPECT_EQ(logFilesBelow(scratch.path()), std::vector<std::string>());
    // The missing log costs the exit status but not the document, whose PDF is there with both
    // pages.
    EXPECT_EQ(PdfDocument(docs + "/a.pdf").pageCount(), 2);
}

TEST_F(ConversionTest, DailyLogGoesToTheStateFolder)
{
    std::string source = document("a.xps");
    std::string other = scratch / "other.log";
    std::string home = scratch / "home";
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        // Ends in a slash, so that the name of the day's log can be put straight behind it.
        std::string logFolder;
    };
    // Without -g, and with a -g whose later bare -g goes back to the daily
    // log; under XDG_STATE_HOME, and without it (or with a relative one,
    // which does not count) under the home folder.
    const Case cases[] = {
        {"XDG_STATE_HOME", {"-i", source}, {{"XDG_STATE_HOME", stateHome}}, stateHome + "/xps2pdf/"},
        {"bare -g", {"-i", source, "-g", other, "-g"}, {{"XDG_STATE_HOME", stateHome + "/"}},
         stateHome + "/xps2pdf/"},
        {"HOME", {"-i", source}, {{"XDG_STATE_HOME", ""}, {"HOME", home}},
         home + "/.local/state/xps2pdf/"},
        {"relative XDG_STATE_HOME", {"-i", source},
         {{"XDG_STATE_HOME", "state"}, {"HOME", home}}, home + "/.local/state/xps2pdf/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(docs + "/a.pdf");
        // Both folders go before each case, so that the program has to make the log's folders anew
        // and no log of an earlier case is left for the search at the end.
        fs::remove_all(stateHome);
        fs::remove_all(home);
        fs::create_directories(home);  // a home is never made for the log, only below it
        // A copy, because the case is constant and the opener has to be added to its environment.
        std::map<std::string, std::string> environment = c.environment;
        environment["XPS2PDF_OPENER"] = opener;
        std::time_t before = std::time(nullptr);
        ProgramResult result =
            runProgram(builtProgram("xps2pdf"), c.arguments, scratch.path(), environment);
        std::time_t after = std::time(nullptr);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");

        // A run across midnight may have named its log after either day. The later name is tried
        // first and the earlier one if that file is missing.
        std::string log = c.logFolder + dailyLogName(after);
        if (!fileExists(log))
            log = c.logFolder + dailyLogName(before);
        std::vector<LogBlock> blocks = logBlocks(log);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].lines,
                  (std::vector<std::string>{"Input=" + source, "Output=" + docs + "/a.pdf",
                                            "Status=Succeed"}));
        // The path given with the first -g must not be used once the bare -g has taken it back.
        EXPECT_FALSE(fs::exists(other));
        // Exactly one log in the whole scratch folder, so a second copy in another of the possible
        // places would be noticed.
        EXPECT_EQ(logFilesBelow(scratch.path()), std::vector<std::string>{log});
    }
}

TEST_F(ConversionTest, ALogThatCannotBeWrittenIsReported)
{
    std::string source = document("a.xps");
    // A file where the state folder should be: the log's folder cannot be made.
    writeFile(stateHome, "not a folder");

    ProgramResult result = runRaw({"-i", source});

    EXPECT_EQ(result.exitStatus, 1);
    // Only the beginning is compared, because the name of the log that follows contains the day.
    std::string start = "xps2pdf: cannot write the log " + stateHome + "/xps2pdf/";
    EXPECT_EQ(result.err.compare(0, start.size(), start), 0) << result.err;
    EXPECT_NE(result.err.find(": Not a directory\n"), std::string::npos) << result.err;
    // The document is converted all the same; the log's failure shows in the message and the exit
    // status.
    EXPECT_TRUE(fileExists(docs + "/a.pdf"));
}

// --- Opening the result -------------------------------------------------------------

TEST_F(ConversionTest, PerFileRunOpensOnlyTheLastPdf)
{
    std::vector<std::string> sources =
        makeDocuments(docs, {{"a.xps", 1}, {"b.xps", 1}, {"c.xps", 1}});
    convert({"-i", sources[0], "-i", sources[1], "-i", sources[2], "-v"});

    // Three PDFs are written and one is opened. openedPaths waits a little after the first record,
    // so an opener called for each file would show up here.
    EXPECT_EQ(openedPaths(), std::vector<std::string>{docs + "/c.pdf"});
}

TEST_F(ConversionTest, OpensTheLastPdfWrittenWhenTheLastJobFails)
{
    std::string good = document("a.xps");
    std::string bad = damagedDocument("bad.xps");
    convertWithFailures({"-i", good, "-i", bad, "-v"}, {"docs/bad.xps"});

    EXPECT_FALSE(fs::exists(docs + "/bad.pdf"));
    // The last job has no PDF to show, so the choice falls back to the one written before it.
    EXPECT_EQ(openedPaths(), std::vector<std::string>{docs + "/a.pdf"});
}

// The failed job with -w is the delicate case: a file of the planned name does exist, but it is
// not of this run's making and must be neither opened nor changed.
TEST_F(ConversionTest, OpensNothingWhenNoPdfWasWritten)
{
    std::string bad = damagedDocument("bad.xps");
    std::string existing = docs + "/old.pdf";
    writeFile(existing, "an earlier file");
    // A failed merge, and a failed job whose output name was taken with -w.
    convertWithFailures({"-i", bad, "-o", scratch / "all.pdf", "-v"}, {"docs/bad.xps"});
    convertWithFailures({"-i", damagedDocument("old.xps"), "-w", "-v"}, {"docs/old.xps"});

    EXPECT_FALSE(fs::exists(scratch / "all.pdf"));
    // The earlier file is intact, so -w replaces a file when there is a new PDF to put in its
    // place, not before.
    EXPECT_EQ(readFile(existing), "an earlier file");
    expectNothingOpened();
}

// Without -w an existing target is left alone and the merge moves to all001.pdf. The log and the
// opener have to follow it there, instead of naming the path from the command line.
TEST_F(ConversionTest, MergeIntoAnExistingFileGoesToANumberedFileAndOpensIt)
{
    std::vector<std::string> sources = makeDocuments(docs, {{"a.xps", 2}, {"b.xps", 1}});
    std::string target = scratch / "all.pdf";
    writeFile(target, "an earlier file");

    convert({"-i", sources[0], "-i", sources[1], "-o", target, "-v"});

    std::string numbered = scratch / "all001.pdf";
    EXPECT_EQ(openedPaths(), std::vector<std::string>{numbered});
    EXPECT_EQ(readFile(target), "an earlier file");
    EXPECT_EQ(PdfDocument(numbered).pageCount(), 3);
    std::vector<std::string> lines = onlyBlockLines();
    // Two inputs, the output and the status; the lines below are read by position and rely on this
    // count.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Output=" + numbered);
    EXPECT_EQ(lines[3], "Status=Merge Succeed");
}

TEST_F(ConversionTest, MergeWithOverwriteReplacesTheExistingFileAndOpensIt)
{
    std::vector<std::string> sources = makeDocuments(docs, {{"a.xps", 2}, {"b.xps", 1}});
    std::string target = scratch / "all.pdf";
    writeFile(target, "an earlier file");

    convert({"-i", sources[0], "-i", sources[1], "-o", target, "-w", "-v"});

    EXPECT_EQ(openedPaths(), std::vector<std::string>{target});
    // The earlier file was plain text, so opening it as a PDF with three pages shows that it was
    // really replaced.
    EXPECT_EQ(PdfDocument(target).pageCount(), 3);
    EXPECT_FALSE(fs::exists(scratch / "all001.pdf"));
    // Position 2, behind the two input lines.
    EXPECT_EQ(onlyBlockLines()[2], "Output=" + target);
}

// The counterpart to the tests above: the same kind of run without -v has to leave the record file
// absent.
TEST_F(ConversionTest, OpensNothingWithoutTheSwitch)
{
    std::string source = document("a.xps");
    convert({"-i", source});

    EXPECT_TRUE(fileExists(docs + "/a.pdf"));
    expectNothingOpened();
}

TEST_F(ConversionTest, OpensAndLogsNothingWhenNoDocumentIsGathered)
{
    makeFolders(scratch / "empty");
    writeFile(scratch / "notes.txt", "not a document");
    // The inputs, messages and statuses belong together by position, so an entry added to one list
    // has to be added to the other two.
    const std::vector<std::string> inputs = {scratch / "empty", scratch / "missing.xps",
                                             scratch / "notes.txt"};
    const std::vector<std::string> messages = {
        "xps2pdf: no XPS or OpenXPS documents found\n",
        "xps2pdf: " + inputs[1] + ": no such file\n",
        "xps2pdf: " + inputs[2] + ": not an XPS or OpenXPS document\n",
    };
    // Status 2 stands for a run that found no documents in the folder it was given, status 1 for
    // an input named directly that could not be used.
    const int statuses[] = {2, 1, 1};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        ProgramResult result = runRaw({"-i", inputs[i], "-v", "-g", logPath});
        EXPECT_EQ(result.exitStatus, statuses[i]);
        EXPECT_EQ(result.err, messages[i]);
        // The log is opened for jobs; a run without any leaves no file, not even one with just a
        // time stamp.
        EXPECT_FALSE(fs::exists(logPath));
    }
    expectNothingOpened();
}

// --- An unusable output path ----------------------------------------------------------

TEST_F(ConversionTest, InvalidOutputPathIsReportedAndNothingIsDone)
{
    std::string source = document("a.xps");
    // The extension alone is no file name, whether in small or capital letters.
    for (const char *output : {"/.pdf", "/.PDF"}) {
        SCOPED_TRACE(output);
        // These paths lie outside the scratch folder, at the root of the file system. A file that
        // was there before is not the run's doing, so the check below applies only if there was
        // none.
        bool existedBefore = fs::exists(output);
        // With -v, -s and -g on the command line, a run that went on despite the message would
        // open something, delete its source or write a log, and each of these is checked.
        ProgramResult result = runRaw({"-i", source, "-o", output, "-v", "-s", "-g", logPath});

        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, kInvalidOutputMessage);
        EXPECT_FALSE(fs::exists(logPath));
        EXPECT_EQ(namesIn(docs), std::set<std::string>{"a.xps"});
        if (!existedBefore) {
            EXPECT_FALSE(fs::exists(output));
        }
    }
    expectNothingOpened();
}

// --- Output folders --------------------------------------------------------------------

TEST_F(ConversionTest, OutputFolderMirrorsTheInputTreeOnlyWithBothSwitches)
{
    struct Case {
        std::vector<std::string> switches;
        std::vector<std::string> expectedOutputs;  // relative to the output folder
    };
    // -d takes in the subfolders, and -# rebuilds them below the output folder. With -d alone the
    // three PDFs land side by side, and with -# alone the subfolders are not visited, so there is
    // nothing to rebuild.
    const Case cases[] = {
        {{"-d", "-#"}, {"top.pdf", "sub/x.pdf", "sub/deeper/y.pdf"}},
        {{"-d"}, {"top.pdf", "x.pdf", "y.pdf"}},
        {{"-#"}, {"top.pdf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.switches));
        ScratchDir folder;
        std::string in = folder / "in";
        // Three levels with one document each, so that the mirrored tree has to be carried further
        // than one folder down.
        makeDocuments(in, {{"top.xps", 1}});
        makeDocuments(in + "/sub", {{"x.xps", 2}});
        makeDocuments(in + "/sub/deeper", {{"y.xps", 3}});
        std::string out = folder / "out";
        std::string log = folder / "run.log";

        std::vector<std::string> arguments = {"-i", in, "-o", out, "-g", log};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        runCleanly(arguments);

        std::set<std::string> written;
        // Collects paths relative to the output folder, which takes in the subfolders: a PDF in
        // the wrong place differs from the expected set just as a missing one does.
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(out)) {
            if (entry.is_regular_file())
                written.insert(fs::relative(entry.path(), out).string());
        }
        EXPECT_EQ(written,
                  std::set<std::string>(c.expectedOutputs.begin(), c.expectedOutputs.end()));
        std::vector<LogBlock> blocks = logBlocks(log);
        ASSERT_EQ(blocks.size(), 1u);
        std::set<std::string> loggedOutputs;
        for (const std::string &line : blocks[0].lines) {
            // The prefix Output= has seven characters, so the text from position 7 on is the path.
            if (line.rfind("Output=", 0) == 0)
                loggedOutputs.insert(line.substr(7));
        }
        std::set<std::string> expectedLogged;
        for (const std::string &relative : c.expectedOutputs)
            expectedLogged.insert(out + "/" + relative);
        // The log has to name the files at their mirrored places. Compared as sets, since this
        // test does not fix the order in which the subfolders are visited.
        EXPECT_EQ(loggedOutputs, expectedLogged);
        for (const std::string &relative : c.expectedOutputs)
            EXPECT_TRUE(pdfCheckPasses(out + "/" + relative)) << relative;
    }
}

TEST_F(ConversionTest, SameNamesFromDifferentFoldersAreNumberedInOneOutputFolder)
{
    std::string first = makeDocuments(scratch / "one", {{"a.xps", 1}}).front();
    std::string second = makeDocuments(scratch / "two", {{"a.xps", 2}}).front();
    std::string out = scratch / "out";

    // Neither output exists when the run starts, so the clash is between the two jobs themselves:
    // the second has to avoid a name that the first is going to use.
    convert({"-i", first, "-i", second, "-o", out});

    EXPECT_EQ(onlyBlockLines(),
              (std::vector<std::string>{"Input=" + first, "Output=" + out + "/a.pdf",
                                        "Status=Succeed", "Input=" + second,
                                        "Output=" + out + "/a001.pdf", "Status=Succeed"}));
    // The sources have one page and two, so the counts show that the unnumbered name went to the
    // first document in the queue.
    EXPECT_EQ(PdfDocument(out + "/a.pdf").pageCount(), 1);
    EXPECT_EQ(PdfDocument(out + "/a001.pdf").pageCount(), 2);
}

}  // namespace
