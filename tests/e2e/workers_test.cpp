// Worker processes, through whole runs: a document that crashes the engine,
// aborts, hangs past --timeout or takes memory past --memory fails alone and
// leaves no file behind (xps2pdf-misbehaving, the program with an engine that
// misbehaves for documents named so); a run interrupted by SIGTERM logs the
// jobs that finished and ends by the signal; and any number of workers gives
// the PDFs and the log of one at a time.
#include "images.h"
#include "pdf_inspect.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The lines of a log file after its first line (the time stamp).
std::vector<std::string> logLinesAfterTimeStamp(const std::string &path)
{
    std::vector<std::string> lines;
    if (!fileExists(path)) {
        ADD_FAILURE() << "no log at " << path;
        return lines;
    }
    std::string text = readFile(path);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated log line";
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

// Every file below folder, as paths relative to it.
std::vector<std::string> filesBelow(const std::string &folder)
{
    std::vector<std::string> found;
    if (!fs::exists(folder))
        return found;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory())
            found.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The names in folder that the program gives its temporary outputs.
std::vector<std::string> temporaryOutputsIn(const std::string &folder)
{
    std::vector<std::string> found;
    for (const std::string &name : filesBelow(folder)) {
        if (fs::path(name).filename().string().rfind(".xps2pdf-", 0) == 0)
            found.push_back(name);
    }
    return found;
}

// A document that takes the engine several seconds (60 000 pages of six
// squares: about six seconds here), well past a time limit of one second on
// any machine.
XpsPackage longDocument()
{
    std::string squares;
    for (int square = 0; square < 6; ++square)
        squares += filledRectangle(48 + 100 * square, 48, 96, 96);
    XpsPackage document;
    for (int page = 0; page < 60000; ++page)
        document.addPage(squares);
    return document;
}

class WorkerRunTest : public testing::Test {
  protected:
    WorkerRunTest()
    {
        makeFolders(docs);
        makeFolders(scratchFiles);
    }

    // Runs program (one built here, or one named by its absolute path) in the
    // scratch folder with the log there and TMPDIR in a folder of its own.
    ProgramResult run(const std::string &program, std::vector<std::string> arguments)
    {
        fs::remove(logPath);
        arguments.insert(arguments.end(), {"-g", logPath});
        return runProgram(program[0] == '/' ? program : builtProgram(program), arguments, scratch.path(),
                          {{"TMPDIR", scratchFiles}, {"XPS2PDF_OPENER", "/bin/true"}});
    }

    ScratchDir scratch;
    std::string docs = scratch / "docs";
    std::string scratchFiles = scratch / "tmp";
    std::string logPath = scratch / "run.log";
};

// Each misbehaving document fails alone, with its reason, whatever the
// number of workers: the log holds every document in queue order, -s keeps
// exactly the failed sources, and neither a temporary output nor a scratch
// file of the engine is left.
TEST_F(WorkerRunTest, AMisbehavingDocumentFailsAloneAndLeavesNothingBehind)
{
    struct Document {
        std::string name;
        std::string reason;  // empty: it converts
    };
    const std::vector<Document> queue = {
        {"abort.xps", "crashed (signal 6)"},
        {"crash.xps", "crashed (signal 11)"},
        {"good.xps", ""},
        {"hang.xps", "killed after 4 s (--timeout)"},
        {"hog.xps", "ran out of memory (128 MiB, --memory)"},
        {"other.xps", ""},
    };
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        fs::remove_all(docs);
        makeFolders(docs);
        for (const Document &document : queue)
            simpleDocument(document.name).write(docs + "/" + document.name);

        ProgramResult result = run("xps2pdf-misbehaving", {"-i", docs, "-s", "--jobs", jobs,
                                                           "--timeout", "4", "--memory", "128"});
        EXPECT_EQ(result.exitStatus, 1);

        std::vector<std::string> expectedLog;
        std::string expectedMessages;
        std::vector<std::string> expectedFiles;
        for (const Document &document : queue) {
            std::string stem = document.name.substr(0, document.name.size() - 4);
            expectedLog.push_back("Input=" + docs + "/" + document.name);
            expectedLog.push_back("Output=" + docs + "/" + stem + ".pdf");
            expectedLog.push_back(document.reason.empty() ? "Status=Succeed" : "Status=Failed");
            if (document.reason.empty()) {
                expectedFiles.push_back(stem + ".pdf");
            } else {
                expectedFiles.push_back(document.name);
                expectedMessages +=
                    "xps2pdf: docs/" + document.name + ": " + document.reason + "\n";
            }
        }
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(logLinesAfterTimeStamp(logPath), expectedLog);
        EXPECT_EQ(result.err, expectedMessages);
        EXPECT_EQ(filesBelow(docs), expectedFiles);
        EXPECT_EQ(filesBelow(scratchFiles), std::vector<std::string>());
        EXPECT_EQ(PdfDocument(docs + "/good.pdf").pageCount(), 1);
    }
}

// A memory control group of its own with a limit, for the processes put into
// it; made by root only, where the machine has a memory hierarchy (version
// 1, or version 2 with the memory controller).
class MemoryGroup {
  public:
    explicit MemoryGroup(std::uint64_t limit)
    {
        const std::string name = "xps2pdf-test-" + std::to_string(getpid());
        if (fs::is_directory("/sys/fs/cgroup/memory") &&
            make("/sys/fs/cgroup/memory/" + name, "memory.limit_in_bytes", limit))
            return;
        if (fs::exists("/sys/fs/cgroup/cgroup.controllers")) {
            std::ofstream("/sys/fs/cgroup/cgroup.subtree_control") << "+memory";
            make("/sys/fs/cgroup/" + name, "memory.max", limit);
        }
    }
    ~MemoryGroup()
    {
        if (!path_.empty())
            rmdir(path_.c_str());
    }
    bool made() const { return !path_.empty(); }
    // The file a process writes its id into to join the group.
    std::string processes() const { return path_ + "/cgroup.procs"; }

  private:
    bool make(const std::string &path, const std::string &limitFile, std::uint64_t limit)
    {
        if (mkdir(path.c_str(), 0755) != 0)
            return false;
        std::ofstream file(path + "/" + limitFile);
        if (!(file << limit << std::flush)) {
            rmdir(path.c_str());
            return false;
        }
        path_ = path;
        return true;
    }
    std::string path_;
};

// Without --memory each worker may take half the group's limit divided by
// --jobs, and never less than 1 GiB (fewer workers run instead): in a group
// of 4 GiB, 1 GiB with two workers and with eight; with one document, the
// one worker that runs may take it all.
TEST_F(WorkerRunTest, TheDefaultMemoryLimitIsHalfTheGroupsLimitSharedOutBetweenTheWorkers)
{
    MemoryGroup group(std::uint64_t(4) << 30);
    if (!group.made())
        GTEST_SKIP() << "making a memory control group needs root and a memory hierarchy";
    simpleDocument("hog").write(docs + "/hog.xps");
    for (int i = 0; i < 7; ++i)
        simpleDocument("good").write(docs + "/good" + std::to_string(i) + ".xps");
    auto runIn = [&](const std::vector<std::string> &arguments) {
        std::vector<std::string> all = {"-c", "echo $$ > \"$0\" && exec \"$@\"", group.processes(),
                                        builtProgram("xps2pdf-misbehaving")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return run("/bin/sh", all);
    };
    for (const char *jobs : {"2", "8"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        fs::remove(docs + "/good0.pdf");
        ProgramResult result = runIn({"-i", docs, "--jobs", jobs});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "xps2pdf: docs/hog.xps: ran out of memory (1024 MiB, --memory)\n");
        EXPECT_EQ(PdfDocument(docs + "/good0.pdf").pageCount(), 1);
    }
    ProgramResult alone = runIn({"-i", docs + "/hog.xps", "--jobs", "8"});
    EXPECT_EQ(alone.err, "xps2pdf: docs/hog.xps: ran out of memory (2048 MiB, --memory)\n");
}

// A document whose image takes more memory than --memory allows fails as
// such, by the same limit whatever the number of workers, and leaves no file;
// a document within the limit converts beside it.
TEST_F(WorkerRunTest, ADocumentOverTheMemoryLimitFailsAsSuchWhateverTheWorkers)
{
    // 4000 x 4000 pixels with alpha: 64 MB of samples once decoded, where a
    // simple document takes about 10 MB.
    XpsPackage large;
    std::string part = large.addResource("large.png", encodePng(Bitmap::pattern(4000, 4000, 4)));
    large.addPage(imageRectangle(part, 4000, 4000, 0, 0, 800, 800));
    large.write(docs + "/large.xps");
    simpleDocument("Small", 1).write(docs + "/small.xps");

    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        fs::remove(docs + "/small.pdf");
        ProgramResult result =
            run("xps2pdf", {"-i", docs, "--jobs", jobs, "--memory", "32"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "xps2pdf: docs/large.xps: ran out of memory (32 MiB, --memory)\n");
        EXPECT_FALSE(fs::exists(docs + "/large.pdf"));
        EXPECT_EQ(PdfDocument(docs + "/small.pdf").pageCount(), 1);
        EXPECT_TRUE(temporaryOutputsIn(docs).empty());
    }
}

// A package entry is read as its data arrives, not given the size its
// records declare: a page and a font whose entries each claim close to a
// gibibyte, while holding their few kilobytes behind a megabyte of empty
// Deflate blocks, convert within 64 MiB.
TEST_F(WorkerRunTest, EntriesDeclaringFarMoreThanTheyHoldTakeOnlyWhatTheyHold)
{
    const std::size_t kEmptyBlocks = 200000;   // a megabyte of Deflate data
    const std::size_t kClaimed = 1000000000;   // what that much data could at most inflate to
    XpsPackage package = simpleDocument("Padded");
    package.padEntry("Documents/1/Pages/1.fpage", kEmptyBlocks, kClaimed)
        .padEntry("Resources/font0.ttf", kEmptyBlocks, kClaimed);
    package.write(docs + "/padded.xps");

    ProgramResult result = run("xps2pdf", {"-i", docs, "--memory", "64"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    PdfDocument pdf(docs + "/padded.pdf");
    EXPECT_EQ(pdf.pageCount(), 1);
    EXPECT_NE(pdf.pageText(0).find("Padded"), std::string::npos) << pdf.pageText(0);
}

// A merge whose worker crashes fails as a merge, and keeps every source.
TEST_F(WorkerRunTest, AMergeWhoseWorkerCrashesFailsAndKeepsItsSources)
{
    simpleDocument("A").write(docs + "/a.xps");
    simpleDocument("B").write(docs + "/crash.xps");
    ProgramResult result =
        run("xps2pdf-misbehaving", {"-i", docs + "/crash.xps", "-i", docs + "/a.xps", "-s", "-o",
                                    scratch / "out/all.pdf"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "xps2pdf: out/all.pdf: crashed (signal 11)\n");
    EXPECT_EQ(
        logLinesAfterTimeStamp(logPath),
        (std::vector<std::string>{"Input=" + docs + "/crash.xps", "Input=" + docs + "/a.xps",
                                  "Output=" + scratch / "out/all.pdf", "Status=Merge Failed"}));
    EXPECT_EQ(filesBelow(docs), (std::vector<std::string>{"a.xps", "crash.xps"}));
    EXPECT_EQ(filesBelow(scratch / "out"), std::vector<std::string>());
    EXPECT_EQ(filesBelow(scratchFiles), std::vector<std::string>());
}

// The engine reads the file the run holds, not what its name holds by then:
// a document whose name is made a link to another (a decoy of three pages)
// once the run holds it converts as the document held, alone and in a
// merge, and a PDF/A-3b file carries that document under its own name.
TEST_F(WorkerRunTest, TheEngineReadsTheDocumentHeldWhateverItsNameHoldsByThen)
{
    struct Case {
        std::vector<std::string> inputs;
        int pages;
    };
    const std::vector<Case> cases = {{{"swapped.xps"}, 1}, {{"other.xps", "swapped.xps"}, 3}};
    for (const Case &job : cases) {
        SCOPED_TRACE(job.inputs.size() == 1 ? "alone" : "in a merge");
        fs::remove_all(docs);
        makeFolders(docs);
        simpleDocument("Held", 1).write(docs + "/swapped.xps");
        simpleDocument("Decoy", 3).write(docs + "/decoy.xps");
        simpleDocument("Other", 2).write(docs + "/other.xps");
        std::string held = readFile(docs + "/swapped.xps");
        std::string output = scratch / "out.pdf";
        fs::remove(output);
        std::vector<std::string> arguments;
        for (const std::string &input : job.inputs)
            arguments.insert(arguments.end(), {"-i", docs + "/" + input});
        arguments.insert(arguments.end(), {"-o", output, "--pdfa", "3b"});

        ProgramResult result = run("xps2pdf-misbehaving", arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        ASSERT_TRUE(fs::is_symlink(docs + "/swapped.xps")) << "the name was not swapped";
        PdfDocument pdf(output);
        ASSERT_EQ(pdf.pageCount(), job.pages);
        EXPECT_NE(pdf.pageText(job.pages - 1).find("Held"), std::string::npos)
            << pdf.pageText(job.pages - 1);
        std::map<std::string, std::string> attached;
        QPDFEmbeddedFileDocumentHelper attachments(pdf.qpdf());
        for (const auto &entry : attachments.getEmbeddedFiles()) {
            std::shared_ptr<Buffer> data = QPDFEFStreamObjectHelper(
                entry.second->getEmbeddedFileStream()).getObjectHandle().getStreamData(qpdf_dl_all);
            attached[entry.second->getFilename()] =
                std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
        }
        EXPECT_EQ(attached.size(), job.inputs.size());
        ASSERT_EQ(attached.count("swapped.xps"), 1u);
        EXPECT_TRUE(attached["swapped.xps"] == held) << "the attachment is not the document held";
    }
}

// The real engine on a long document, stopped at its time limit. The document
// takes several seconds, so that the limit of one second still stops it when
// the engine gets faster.
TEST_F(WorkerRunTest, TheEngineIsStoppedAtTheTimeLimit)
{
    longDocument().write(docs + "/long.xps");
    simpleDocument("Short").write(docs + "/short.xps");

    ProgramResult result = run("xps2pdf", {"-i", docs, "--timeout", "1"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "xps2pdf: docs/long.xps: killed after 1 s (--timeout)\n");
    EXPECT_EQ(
        logLinesAfterTimeStamp(logPath),
        (std::vector<std::string>{"Input=" + docs + "/long.xps", "Output=" + docs + "/long.pdf",
                                  "Status=Failed", "Input=" + docs + "/short.xps",
                                  "Output=" + docs + "/short.pdf", "Status=Succeed"}));
    EXPECT_EQ(filesBelow(docs), (std::vector<std::string>{"long.xps", "short.pdf", "short.xps"}));
    EXPECT_EQ(filesBelow(scratchFiles), std::vector<std::string>());
}

// A document given its name before the time limit, whose call then takes
// longer to end (as the engine freeing what a long document took), is
// converted: the limit is for the conversion, and a PDF kept at its name is
// never logged as failed.
TEST_F(WorkerRunTest, ADocumentKeptBeforeTheTimeLimitIsNotFailedByWhatFollows)
{
    simpleDocument("Lingering").write(docs + "/linger.xps");

    ProgramResult result = run("xps2pdf-misbehaving", {"-i", docs, "--timeout", "1"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(logLinesAfterTimeStamp(logPath),
              (std::vector<std::string>{"Input=" + docs + "/linger.xps",
                                        "Output=" + docs + "/linger.pdf", "Status=Succeed"}));
    EXPECT_EQ(PdfDocument(docs + "/linger.pdf").pageCount(), 1);
}

// SIGTERM while the third of four documents converts: the log gets the two
// that finished and the interrupted one as failed, the fourth never starts,
// nothing temporary is left, and the program ends by the signal.
TEST_F(WorkerRunTest, AnInterruptedRunLogsTheFinishedJobsAndEndsByTheSignal)
{
    simpleDocument("A").write(docs + "/a.xps");
    simpleDocument("B").write(docs + "/b.xps");
    longDocument().write(docs + "/c.xps");
    simpleDocument("D").write(docs + "/d.xps");
    std::string out = scratch / "out";

    BackgroundProgram program("/usr/bin/env",
                              {"TMPDIR=" + scratchFiles, builtProgram("xps2pdf"), "-i", docs, "-o",
                               out, "--jobs", "1", "-g", logPath},
                              scratch.path());
    // Stopped once the third document's temporary output is there.
    bool caught = false;
    for (int wait = 0; wait < 3000 && !caught; ++wait) {
        caught = fileExists(out + "/b.pdf") && !temporaryOutputsIn(out).empty();
        if (!caught)
            usleep(10000);
    }
    ASSERT_TRUE(caught) << "the run never wrote a temporary output";
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);

    std::optional<int> status = program.waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);  // 143 in the shell
    EXPECT_EQ(logLinesAfterTimeStamp(logPath),
              (std::vector<std::string>{
                  "Input=" + docs + "/a.xps", "Output=" + out + "/a.pdf", "Status=Succeed",
                  "Input=" + docs + "/b.xps", "Output=" + out + "/b.pdf", "Status=Succeed",
                  "Input=" + docs + "/c.xps", "Output=" + out + "/c.pdf", "Status=Failed"}));
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_EQ(filesBelow(scratchFiles), std::vector<std::string>());
}

// One worker or four: the same PDFs under the same names, and the same log,
// for a tree with two documents of the same name converted into one folder,
// so that their names are numbered in queue order.
TEST_F(WorkerRunTest, AnyNumberOfWorkersGivesTheResultOfOneAtATime)
{
    makeFolders(docs + "/sub/deeper");
    simpleDocument("Top", 2).write(docs + "/a.xps");
    simpleDocument("Sub", 3).write(docs + "/sub/a.xps");
    simpleDocument("Other").write(docs + "/b.xps");
    simpleDocument("Open", 1, XpsPackage::Flavour::OpenXps).write(docs + "/c.oxps");
    simpleDocument("Deep", 2).write(docs + "/sub/deeper/d.xps");
    writeFile(docs + "/sub/damaged.xps", notAZip());

    std::map<std::string, std::vector<std::string>> logs;
    std::map<std::string, std::map<std::string, std::string>> pdfs;
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        std::string out = scratch / (std::string("out") + jobs);
        run("xps2pdf", {"-i", docs, "-d", "-o", out, "--jobs", jobs, "-t", "Same"});
        for (std::string line : logLinesAfterTimeStamp(logPath)) {
            std::size_t at = line.find(out);
            if (at != std::string::npos)
                line.replace(at, out.size(), "OUT");
            logs[jobs].push_back(line);
        }
        for (const std::string &name : filesBelow(out))
            pdfs[jobs][name] = contentWithoutDatesAndIds(out + "/" + name);
    }
    EXPECT_EQ(logs["1"], logs["4"]);
    ASSERT_EQ(pdfs["1"].size(), 5u);
    for (const auto &[name, content] : pdfs["1"]) {
        // Compared as a whole: the texts are long.
        EXPECT_TRUE(pdfs["4"].count(name) == 1 && pdfs["4"][name] == content)
            << name << " differs or is missing with --jobs 4";
    }
    EXPECT_EQ(pdfs["4"].size(), 5u);
    // The first a.xps in queue order is a.pdf, the one in sub/ a001.pdf.
    EXPECT_EQ(PdfDocument(scratch / "out4/a.pdf").pageCount(), 2);
    EXPECT_EQ(PdfDocument(scratch / "out4/a001.pdf").pageCount(), 3);
}

}  // namespace
