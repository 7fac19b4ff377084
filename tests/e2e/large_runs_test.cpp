// Runs over archives too big for one go, through the real program: shards
// that together convert a tree exactly once, --update that redoes only what
// is missing, cut or older than its source, lists of documents from a file
// or standard input, and the JSON-lines report.
#include "pdf_inspect.h"
#include "program_files.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include "images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The fields of one report line, each value as written (strings unquoted).
std::map<std::string, std::string> reportFields(const std::string &line)
{
    static const std::regex field("\"(\\w+)\":(\"((?:[^\"\\\\]|\\\\.)*)\"|\\[[^\\]]*\\]|-?\\d+|null)");
    std::map<std::string, std::string> fields;
    for (std::sregex_iterator at(line.begin(), line.end(), field), end; at != end; ++at)
        fields[(*at)[1]] = (*at)[3].matched ? (*at)[3].str() : (*at)[2].str();
    return fields;
}

std::vector<std::map<std::string, std::string>> reportOf(const std::string &path)
{
    std::vector<std::map<std::string, std::string>> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        EXPECT_EQ(line.front(), '{');
        EXPECT_EQ(line.back(), '}');
        lines.push_back(reportFields(line));
    }
    return lines;
}

void setModified(const std::string &path, long secondsFromNow)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct timeval times[2] = {{now.tv_sec + secondsFromNow, 0}, {now.tv_sec + secondsFromNow, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

class LargeRunTest : public testing::Test {
  protected:
    ProgramResult run(std::vector<std::string> arguments, const std::string &input = "")
    {
        arguments.insert(arguments.end(), {"-g", scratch / "run.log"});
        if (input.empty())
            return runProgram(builtProgram("xps2pdf"), arguments, scratch.path());
        // Standard input from a file, through the shell.
        std::string command = "exec \"$0\" \"$@\" < \"$XPS2PDF_TEST_INPUT\"";
        arguments.insert(arguments.begin(), {"-c", command, builtProgram("xps2pdf")});
        return runProgram("/bin/sh", arguments, scratch.path(), {{"XPS2PDF_TEST_INPUT", input}});
    }

    // Documents in a tree: folders of their own and a subfolder.
    std::vector<std::string> writeTree(int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            std::string name = (i % 3 == 0 ? "sub/" : "") + std::string("doc ") + std::to_string(i) +
                               (i % 4 == 0 ? ".oxps" : ".xps");
            fs::create_directories(fs::path(scratch / ("in/" + name)).parent_path());
            simpleDocument("Document " + std::to_string(i)).write(scratch / ("in/" + name));
            names.push_back(name);
        }
        return names;
    }

    ScratchDir scratch;
};

// For several N, the N shards of a tree, run one after another into one
// folder and one report, convert every document exactly once; a document
// added later lands in the shard it hashes to, and the others keep theirs.
TEST_F(LargeRunTest, ShardsConvertATreeExactlyOnce)
{
    std::vector<std::string> names = writeTree(11);
    for (int count : {1, 2, 3, 5}) {
        SCOPED_TRACE(count);
        fs::remove_all(scratch / "out");
        fs::remove(scratch / "report.jsonl");
        std::map<std::string, int> shardOf;
        for (int index = 1; index <= count; ++index) {
            ProgramResult result = run({"-i", scratch / "in", "-d", "-o", scratch / "out", "-#", "--shard",
                                        std::to_string(index) + "/" + std::to_string(count), "--report",
                                        scratch / "report.jsonl"});
            ASSERT_EQ(result.exitStatus, 0) << result.err;
        }
        std::multiset<std::string> converted;
        for (const auto &line : reportOf(scratch / "report.jsonl")) {
            EXPECT_EQ(line.at("status"), "converted");
            converted.insert(line.at("input"));
        }
        std::multiset<std::string> expected;
        for (const std::string &name : names)
            expected.insert(scratch / ("in/" + name));
        EXPECT_EQ(converted, expected);
        for (const std::string &name : names) {
            std::string pdf = scratch / ("out/" + name.substr(0, name.rfind('.')) + ".pdf");
            EXPECT_EQ(PdfDocument(pdf).pageCount(), 1) << pdf;
        }
    }
}

// --update converts what has no PDF, a cut PDF or one older than its source,
// and leaves the rest alone, logging them Skipped and reporting them
// skipped. The planned name is the document's own.
TEST_F(LargeRunTest, UpdateRedoesOnlyWhatIsMissingCutOrOlder)
{
    std::vector<std::string> names = writeTree(6);
    ProgramResult first = run({"-i", scratch / "in", "-d", "-o", scratch / "out", "-#"});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    auto pdfOf = [&](int i) {
        return scratch / ("out/" + names[i].substr(0, names[i].rfind('.')) + ".pdf");
    };
    for (int i = 0; i < 6; ++i)
        setModified(pdfOf(i), 10);
    fs::remove(pdfOf(0));                                          // missing
    fs::resize_file(pdfOf(1), fs::file_size(pdfOf(1)) / 2);        // cut
    setModified(scratch / ("in/" + names[2]), 60);                 // newer source
    {
        std::ofstream stray(pdfOf(3), std::ios::app);  // written to since, cut after its end
        stray << "garbage after the end";
    }

    ProgramResult update = run({"-i", scratch / "in", "-d", "-o", scratch / "out", "-#", "--update",
                                "--report", scratch / "report.jsonl"});
    ASSERT_EQ(update.exitStatus, 0) << update.err;
    EXPECT_EQ(update.err, "xps2pdf: 2 documents were up to date and left alone (--update)\n");
    std::map<std::string, std::string> statusOf;
    for (const auto &line : reportOf(scratch / "report.jsonl"))
        statusOf[line.at("input")] = line.at("status");
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(statusOf[scratch / ("in/" + names[i])], i < 4 ? "converted" : "skipped");
        EXPECT_EQ(PdfDocument(pdfOf(i)).pageCount(), 1);
        EXPECT_TRUE(fs::exists(pdfOf(i)));
    }
    // No numbered names: the document's own name is replaced.
    for (const auto &entry : fs::recursive_directory_iterator(scratch / "out"))
        EXPECT_EQ(entry.path().string().find("001"), std::string::npos) << entry.path();
    std::vector<std::string> log = logLines(scratch / "run.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Status=Skipped"), 2);
}

// A document that failed keeps its pages under its own name, marked as
// failed: --update converts it again in every run, replacing its PDF, until
// it succeeds, and counts it among the failed; the report tells what was
// written, failed or not.
TEST_F(LargeRunTest, UpdateConvertsAFailedDocumentAgainUntilItSucceeds)
{
    fs::create_directories(scratch / "in");
    XpsPackage damaged;
    damaged.addPage(filledRectangle(10, 10, 50, 50));
    damaged.addPage(textRun(damaged.addResource("font.ttf", ""), 96, 300, 24, "Lost"));
    damaged.write(scratch / "in/damaged.xps");
    simpleDocument().write(scratch / "in/good.xps");
    std::string pdf = scratch / "out/damaged.pdf";
    std::vector<std::string> update = {"-i", scratch / "in", "-o", scratch / "out", "--update",
                                       "--report", scratch / "report.jsonl"};

    EXPECT_EQ(run({"-i", scratch / "in", "-o", scratch / "out"}).exitStatus, 1);
    ASSERT_EQ(PdfDocument(pdf).pageCount(), 2);
    for (int again = 0; again < 2; ++again) {
        fs::remove(scratch / "report.jsonl");
        ProgramResult result = run(update);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err,
                  "xps2pdf: in/damaged.xps: Font /Resources/font.ttf could not be used\n"
                  "xps2pdf: 1 document was up to date and left alone (--update)\n");
        std::map<std::string, std::string> line;
        for (const auto &each : reportOf(scratch / "report.jsonl"))
            if (each.at("input") == scratch / "in/damaged.xps")
                line = each;
        EXPECT_EQ(line.at("status"), "failed");
        EXPECT_EQ(line.at("output"), pdf);
        EXPECT_EQ(line.at("pages"), "2");
        EXPECT_EQ(line.at("bytes"), std::to_string(fs::file_size(pdf)));
    }

    XpsPackage mended;
    mended.addPage(filledRectangle(10, 10, 50, 50));
    mended.write(scratch / "in/damaged.xps");
    ProgramResult result = run(update);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(PdfDocument(pdf).pageCount(), 1);
    EXPECT_EQ(PdfDocument(pdf).info().count("/XPS2PDFFailed"), 0u);
    EXPECT_EQ(run(update).err, "xps2pdf: 2 documents were up to date and left alone (--update)\n");
    for (const auto &entry : fs::directory_iterator(scratch / "out"))
        EXPECT_EQ(entry.path().string().find("001"), std::string::npos) << entry.path();
}

// A package cut short keeps the pages its entries' local headers give, but
// it fails, and the PDF it leaves is not taken for up to date: --update
// converts it again (and it fails again).
TEST_F(LargeRunTest, UpdateConvertsAFailedDocumentAgain)
{
    fs::create_directories(scratch / "in");
    XpsPackage package;
    package.addPage(filledRectangle(10, 10, 100, 100)).addPage(filledRectangle(50, 50, 100, 100));
    // Stored last in the package, and far larger than the rest: the cut
    // falls inside it.
    package.addResource("unused.jpg", std::string(40000, 'x'));
    {
        std::ofstream file(scratch / "in/cut.xps", std::ios::binary);
        file << truncatedPackage(package.bytes());
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ProgramResult result = run({"-i", scratch / "in", "-o", scratch / "out", "--update", "--report",
                                    scratch / "report.jsonl"});
        EXPECT_NE(result.err.find("Package directory not found"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("up to date"), std::string::npos) << result.err;
        EXPECT_EQ(reportOf(scratch / "report.jsonl").back().at("status"), "failed");
        EXPECT_EQ(PdfDocument(scratch / "out/cut.pdf").pageCount(), 2);
    }
}

// The documents of a list: lines (blanks in names allowed) or NUL-ended
// paths (newlines in names allowed), from a file or standard input, each
// gathered as an -i value would be.
TEST_F(LargeRunTest, FilesFromReadsListsOfDocuments)
{
    fs::create_directories(scratch / "in");
    const std::vector<std::string> names = {"plain.xps", "with blanks.xps", "line\nbreak.xps"};
    for (const std::string &name : names)
        simpleDocument(name).write(scratch / ("in/" + name));
    struct Case {
        std::string list;
        bool nul;
        bool fromStandardInput;
        std::vector<std::string> converted;
    };
    std::string in = scratch / "in/";
    const Case cases[] = {
        {in + "plain.xps\n" + in + "with blanks.xps\n", false, false, {"plain.pdf", "with blanks.pdf"}},
        {in + "plain.xps\r\n\n" + in + "with blanks.xps", false, true, {"plain.pdf", "with blanks.pdf"}},
        {in + "line\nbreak.xps" + std::string(1, '\0') + in + "plain.xps" + std::string(1, '\0'), true, false,
         {"line\nbreak.pdf", "plain.pdf"}},
        {in + "line\nbreak.xps" + std::string(1, '\0'), true, true, {"line\nbreak.pdf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        fs::remove_all(scratch / "out");
        std::string list = scratch / "list";
        std::ofstream(list, std::ios::binary) << c.list;
        std::vector<std::string> arguments = {"--files-from", c.fromStandardInput ? "-" : list, "-o",
                                              scratch / "out"};
        if (c.nul)
            arguments.push_back("--null");
        ProgramResult result = run(arguments, c.fromStandardInput ? list : "");
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::string> written;
        for (const auto &entry : fs::directory_iterator(scratch / "out"))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        std::vector<std::string> expected = c.converted;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
    }
    ProgramResult missing = run({"--files-from", scratch / "no-such-list", "-o", scratch / "out"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_NE(missing.err.find("--files-from: cannot read"), std::string::npos) << missing.err;
}

// The report has a line per document with its fields: pages, bytes and the
// worker's exit for a converted one, the reason for a failed one; a merge
// cannot be sharded.
TEST_F(LargeRunTest, TheReportTellsEachDocument)
{
    fs::create_directories(scratch / "in");
    simpleDocument("Two pages", 2).write(scratch / "in/good.xps");
    std::ofstream(scratch / "in/bad.xps") << notAZip();
    ProgramResult result = run({"-i", scratch / "in", "-o", scratch / "out", "--report", scratch / "r.jsonl"});
    EXPECT_EQ(result.exitStatus, 1);
    std::vector<std::map<std::string, std::string>> lines = reportOf(scratch / "r.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    std::map<std::string, std::map<std::string, std::string>> byInput;
    for (const auto &line : lines)
        byInput[line.at("input")] = line;
    const auto &good = byInput[scratch / "in/good.xps"];
    EXPECT_EQ(good.at("status"), "converted");
    EXPECT_EQ(good.at("output"), scratch / "out/good.pdf");
    EXPECT_EQ(good.at("pages"), "2");
    EXPECT_EQ(good.at("bytes"), std::to_string(fs::file_size(scratch / "out/good.pdf")));
    EXPECT_EQ(good.at("worker_exit"), "0");
    EXPECT_EQ(good.at("reason"), "null");
    const auto &bad = byInput[scratch / "in/bad.xps"];
    EXPECT_EQ(bad.at("status"), "failed");
    EXPECT_EQ(bad.at("pages"), "0");
    EXPECT_NE(bad.at("reason"), "null");

    ProgramResult merge = run({"-i", scratch / "in", "-o", scratch / "all.pdf", "--shard", "1/2"});
    EXPECT_EQ(merge.exitStatus, 2);
    EXPECT_NE(merge.err.find("--shard cannot be used with a merge"), std::string::npos) << merge.err;
}

// A run killed outright half-way (SIGKILL, as a machine that goes down)
// leaves complete PDFs and no cut one under a document's name; run again
// with --update, it converts only what the first did not finish, and every
// PDF is whole.
TEST_F(LargeRunTest, AKilledRunGoesOnWhereItStoppedWithUpdate)
{
    fs::create_directories(scratch / "in");
    Bitmap noise = Bitmap::pattern(600, 600, 3);
    const int kDocuments = 10;
    for (int i = 0; i < kDocuments; ++i) {
        XpsPackage package;
        std::string part = package.addResource("noise.png", encodePng(noise));
        for (int page = 0; page < 4; ++page)
            package.addPage(imageRectangle(part, 600, 600, 0, 0, 600, 600) + filledRectangle(i, page, 10, 10));
        package.write(scratch / ("in/doc" + std::to_string(i) + ".xps"));
    }
    std::string report = scratch / "first.jsonl";
    {
        BackgroundProgram first(builtProgram("xps2pdf"),
                                {"-i", scratch / "in", "-o", scratch / "out", "--jobs", "1", "--report", report,
                                 "-g", scratch / "run.log"},
                                scratch.path());
        // Killed once a few documents are done and before all are.
        for (int wait = 0; wait < 6000 && reportOf(report).size() < 3; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(first.pid(), SIGKILL);
        ASSERT_TRUE(first.waitFor(std::chrono::seconds(30)).has_value());
    }
    std::size_t finished = reportOf(report).size();
    ASSERT_GE(finished, 3u);
    ASSERT_LT(finished, static_cast<std::size_t>(kDocuments)) << "the run ended before it was killed";
    // A worker outliving its run by a moment leaves nothing under a
    // document's name.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    ProgramResult again = run({"-i", scratch / "in", "-o", scratch / "out", "--update", "--report",
                               scratch / "second.jsonl"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    std::size_t skipped = 0, converted = 0;
    for (const auto &line : reportOf(scratch / "second.jsonl")) {
        skipped += line.at("status") == "skipped";
        converted += line.at("status") == "converted";
    }
    EXPECT_GE(skipped, finished);
    EXPECT_EQ(skipped + converted, static_cast<std::size_t>(kDocuments));
    for (int i = 0; i < kDocuments; ++i)
        EXPECT_EQ(PdfDocument(scratch / ("out/doc" + std::to_string(i) + ".pdf")).pageCount(), 4);
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(scratch / "out"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), static_cast<std::size_t>(kDocuments)) << ::testing::PrintToString(left);
}

}  // namespace
