// Nothing the user owns is lost, through the real program: a write that fails
// (a full disk) fails its job and keeps the source and any earlier file; a
// name taken while the run works is kept and the document takes the next
// free one; a failed conversion never replaces a file; an output that is the
// source is refused; runs side by side into one folder each delete only
// sources whose PDF exists; and damage of any kind, or a wrong part in an
// outline target, loses no more than it must.
#include "images.h"
#include "pdf_inspect.h"
#include "program_files.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The records of a log: each Input=/Output=/Status= line, the time stamps
// left out.
std::vector<std::string> logRecords(const std::string &path)
{
    std::vector<std::string> records;
    for (const std::string &line : logLines(path)) {
        if (line.rfind("Input=", 0) == 0 || line.rfind("Output=", 0) == 0 ||
            line.rfind("Status=", 0) == 0)
            records.push_back(line);
    }
    return records;
}

// A page of noise: its PDF is about as large as its pixels, 1.5 MB.
XpsPackage largeDocument()
{
    Bitmap noise;
    noise.width = noise.height = 700;
    noise.channels = 3;
    std::mt19937 random(7);
    for (int i = 0; i < noise.width * noise.height * noise.channels; ++i)
        noise.pixels.push_back(static_cast<unsigned char>(random()));
    XpsPackage package;
    std::string part = package.addResource("noise.png", encodePng(noise));
    package.addPage(imageRectangle(part, 700, 700, 0, 0, 700, 700));
    return package;
}

// Three pages, the second of which draws a damaged image.
XpsPackage documentWithADamagedImage()
{
    XpsPackage package;
    std::string part = package.addResource(
        "damaged.png", damagePng(encodePng(Bitmap::pattern(100, 60, 3)), PngDamage::Data));
    package.addPage(filledRectangle(10, 10, 50, 50));
    package.addPage(imageRectangle(part, 100, 60, 10, 10, 100, 60));
    package.addPage(filledRectangle(10, 10, 50, 50));
    return package;
}

class DataSafetyTest : public testing::Test {
  protected:
    ProgramResult run(std::vector<std::string> arguments,
                      const std::string &program = builtProgram("xps2pdf"))
    {
        fs::remove(logPath);
        arguments.insert(arguments.end(), {"-g", logPath});
        return runProgram(program, arguments, scratch.path(), {{"XPS2PDF_OPENER", "/bin/true"}});
    }

    ScratchDir scratch;
    std::string logPath = scratch / "run.log";
};

// A small file system that fills up; mounted only by root.
class FullDisk {
  public:
    explicit FullDisk(const std::string &folder) : folder_(folder)
    {
        fs::create_directories(folder);
        mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~FullDisk()
    {
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};

TEST_F(DataSafetyTest, AFullDiskFailsTheJobAndKeepsTheSourceAndTheEarlierFile)
{
    std::string full = scratch / "full";
    FullDisk disk(full);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a 1 MiB tmpfs needs root (CI runs the tests as root)";
    std::string big = scratch / "big.xps";
    largeDocument().write(big);

    // A new file: nothing is left, and the source stays.
    ProgramResult result = run({"-i", big, "-o", full, "-s"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_EQ(logRecords(logPath),
              (std::vector<std::string>{"Input=" + big, "Output=" + full + "/big.pdf",
                                        "Status=Failed"}));
    EXPECT_TRUE(fileExists(big));
    EXPECT_FALSE(fs::exists(full + "/big.pdf"));
    EXPECT_TRUE(temporaryFilesIn(full).empty());

    // With -w over a sound PDF: the PDF stays as it was.
    std::string small = scratch / "small.xps";
    simpleDocument("Small", 1).write(small);
    ASSERT_EQ(run({"-i", small, "-o", full}).exitStatus, 0);
    fs::rename(full + "/small.pdf", full + "/big.pdf");
    std::string before = readFile(full + "/big.pdf");
    result = run({"-i", big, "-o", full, "-w", "-s"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("No space left on device; the existing file " + full +
                              "/big.pdf was kept"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readFile(full + "/big.pdf"), before);
    EXPECT_TRUE(fileExists(big));
    EXPECT_TRUE(temporaryFilesIn(full).empty());
}

// With -w, a name whose file may not be replaced (a FIFO, a folder, a file
// nobody may write) is said, with why, and which name was written instead.
TEST_F(DataSafetyTest, AFileThatOverwritingMayNotReplaceIsSaidWithTheNameWritten)
{
    std::string out = scratch / "out";
    fs::create_directories(out);
    ASSERT_EQ(mkfifo((out + "/fifo.pdf").c_str(), 0644), 0);
    fs::create_directories(out + "/folder.pdf");
    writeFile(out + "/read-only.pdf", "kept");
    chmod((out + "/read-only.pdf").c_str(), 0444);
    const std::pair<const char *, const char *> cases[] = {
        {"fifo", "not a regular file"},
        {"folder", "not a regular file"},
        {"read-only", "Permission denied"},
    };
    for (const auto &[name, why] : cases) {
        SCOPED_TRACE(name);
        std::string source = scratch / (std::string(name) + ".xps");
        simpleDocument(name, 1).write(source);
        ProgramResult result = run({"-i", source, "-o", out, "-w"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // Names as the messages show them: from the working folder.
        std::string n = name;
        EXPECT_EQ(result.err, "xps2pdf: " + n + ".xps: cannot replace out/" + n + ".pdf (" + why +
                                  "): written to out/" + n + "001.pdf instead\n");
        EXPECT_EQ(PdfDocument(out + "/" + n + "001.pdf").pageCount(), 1);
    }
    EXPECT_EQ(readFile(out + "/read-only.pdf"), "kept");
}

// A report that cannot be written fails the run as the log does, once,
// whether the device is full or the file system is.
TEST_F(DataSafetyTest, AReportThatCannotBeWrittenFailsTheRun)
{
    std::string source = scratch / "a.xps";
    simpleDocument("A", 1).write(source);
    std::string second = scratch / "b.xps";
    simpleDocument("B", 1).write(second);

    ProgramResult result = run({"-i", source, "-i", second, "-o", scratch / "out", "--report", "/dev/full"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "xps2pdf: cannot write the report /dev/full: No space left on device\n");
    EXPECT_EQ(PdfDocument(scratch / "out/a.pdf").pageCount(), 1);

    std::string full = scratch / "full";
    FullDisk disk(full);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a 1 MiB tmpfs needs root (CI runs the tests as root)";
    writeFile(full + "/filler", std::string(2 << 20, 'x'));  // cut short where the disk is full
    result = run({"-i", source, "-o", scratch / "out", "-w", "--report", full + "/report.jsonl"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "xps2pdf: cannot write the report " + full +
                              "/report.jsonl: No space left on device\n");
}

// Another program takes the planned name while the run works: its file
// stays, the document takes the next free name, and the log and -s follow
// the name written.
TEST_F(DataSafetyTest, ANameTakenDuringTheRunIsKeptAndTheNextFreeNameIsUsed)
{
    std::string source = scratch / "taken.xps";
    simpleDocument("Taken", 2).write(source);
    std::string out = scratch / "out";
    fs::create_directories(out);

    ProgramResult result = run({"-i", source, "-o", out, "-s"}, builtProgram("xps2pdf-misbehaving"));

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readFile(out + "/taken.pdf"), "taken");
    EXPECT_EQ(PdfDocument(out + "/taken001.pdf").pageCount(), 2);
    EXPECT_EQ(logRecords(logPath),
              (std::vector<std::string>{"Input=" + source, "Output=" + out + "/taken001.pdf",
                                        "Status=Succeed"}));
    EXPECT_FALSE(fileExists(source)) << "its PDF exists, so the source goes";
    EXPECT_TRUE(temporaryFilesIn(out).empty());
}

// A conversion that fails replaces nothing, even with -w; where the name is
// free, the pages that converted are still written.
TEST_F(DataSafetyTest, AFailedConversionNeverReplacesAFile)
{
    std::string source = scratch / "a.xps";
    documentWithADamagedImage().write(source);
    std::string pdf = scratch / "a.pdf";
    writeFile(pdf, "an earlier file");

    ProgramResult result = run({"-i", source, "-w", "-s"});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile(pdf), "an earlier file");
    EXPECT_NE(result.err.find("; the existing file " + pdf + " was kept"), std::string::npos)
        << result.err;
    EXPECT_EQ(logRecords(logPath).back(), "Status=Failed");
    EXPECT_TRUE(fileExists(source));

    fs::remove(pdf);
    EXPECT_EQ(run({"-i", source}).exitStatus, 1);
    EXPECT_EQ(PdfDocument(pdf).pageCount(), 3);
}

// A page that draws something unusable loses that alone: the document fails
// with the reason, and every page is written, whatever the damage.
TEST_F(DataSafetyTest, EveryKindOfDamageKeepsTheOtherPages)
{
    struct Case {
        const char *name;
        std::string (*content)(XpsPackage &);
        const char *reason;
    };
    const Case cases[] = {
        {"a damaged image",
         [](XpsPackage &package) {
             std::string part = package.addResource(
                 "damaged.png", damagePng(encodePng(Bitmap::pattern(100, 60, 3)), PngDamage::Data));
             return imageRectangle(part, 100, 60, 10, 10, 100, 60);
         },
         "Image /Resources/damaged.png could not be used"},
        {"a missing font",
         [](XpsPackage &) { return textRun("/Resources/missing.ttf", 10, 50, 12, "Lost"); },
         "Font /Resources/missing.ttf could not be used"},
        {"a damaged font",
         [](XpsPackage &package) {
             return textRun(package.addFont(testFontBytes().substr(0, 64)), 10, 50, 12, "Lost");
         },
         "could not be used"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XpsPackage package;
        std::string font = package.addFont(testFontBytes());
        package.addPage(textRun(font, 10, 50, 12, "First"));
        package.addPage(c.content(package) + textRun(font, 10, 90, 12, "Second"));
        package.addPage(textRun(font, 10, 50, 12, "Third"));
        std::string source = scratch / "damaged.xps";
        package.write(source);
        fs::remove(scratch / "damaged.pdf");

        ProgramResult result = run({"-i", source});

        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        PdfDocument pdf(scratch / "damaged.pdf");
        ASSERT_EQ(pdf.pageCount(), 3);
        EXPECT_NE(pdf.pageText(1).find("Second"), std::string::npos);
        EXPECT_NE(pdf.pageText(2).find("Third"), std::string::npos);
    }
}

// An outline whose targets name a part that is not in the package still
// leads to its pages, found by the names after '#'.
TEST_F(DataSafetyTest, OutlineTargetsWithAWrongPartFindTheirPagesByName)
{
    XpsPackage package;
    package.addPage(filledRectangle(96, 96, 100, 100)).addPage(filledRectangle(96, 96, 100, 100));
    package.addLinkTarget(1, "Title");
    package.addOutlineEntry(1, "Title", "../FixedDocument.fdoc#Title");
    std::string source = scratch / "outlined.xps";
    package.write(source);

    ASSERT_EQ(run({"-i", source}).exitStatus, 0);

    std::vector<PdfBookmark> bookmarks = PdfDocument(scratch / "outlined.pdf").bookmarks();
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(bookmarks[0].pageIndex, 1);
}

// The output name is the source itself (a second hard link to it): nothing
// is written or deleted. A symbolic link there is a taken name instead, and
// the document takes the next free one.
TEST_F(DataSafetyTest, AnOutputThatIsTheSourceIsRefused)
{
    std::string source = scratch / "a.xps";
    simpleDocument("Self", 1).write(source);
    std::string before = readFile(source);
    ASSERT_EQ(link(source.c_str(), (scratch / "a.pdf").c_str()), 0);

    ProgramResult result = run({"-i", source, "-w", "-s"});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("is the input"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(source), before);
    EXPECT_EQ(readFile(scratch / "a.pdf"), before);
    EXPECT_EQ(logRecords(logPath).back(), "Status=Failed");

    fs::remove(scratch / "a.pdf");
    fs::create_symlink("a.xps", scratch / "a.pdf");
    EXPECT_EQ(run({"-i", source, "-w"}).exitStatus, 0);
    EXPECT_EQ(readFile(source), before);
    EXPECT_TRUE(fs::is_symlink(scratch / "a.pdf"));
    EXPECT_EQ(PdfDocument(scratch / "a001.pdf").pageCount(), 1);
}

// Names with line breaks and terminal escapes reach the log and the terminal
// escaped: they add no line and send no escape sequence.
TEST_F(DataSafetyTest, ANameCannotForgeTheLogOrTheTerminal)
{
    std::string folder = scratch / "in";
    fs::create_directories(folder);
    std::string forged = folder + "/a.xps\r\nStatus=Succeed\r\nInput=x.xps";
    simpleDocument("Forged", 1).write(forged + ".xps");
    std::string damaged = folder + "/\x1B[2J\x1B]0;owned\x07.xps";
    writeFile(damaged, notAZip());

    ProgramResult result = run({"-i", folder, "-o", scratch / "out"});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.find('\x1B'), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\\x1B[2J\\x1B]0;owned\\x07.xps"), std::string::npos) << result.err;
    std::vector<std::string> records = logRecords(logPath);
    ASSERT_EQ(records.size(), 6u);
    // In the order of the names' bytes: ESC comes before 'a'.
    EXPECT_EQ(records[0], "Input=" + folder + "/\\x1B[2J\\x1B]0;owned\\x07.xps");
    EXPECT_EQ(records[2], "Status=Failed");
    EXPECT_EQ(records[3], "Input=" + folder + "/a.xps\\r\\nStatus=Succeed\\r\\nInput=x.xps.xps");
    EXPECT_EQ(records[5], "Status=Succeed");
}

// Names are bytes: a name in Latin-1 reaches the engine and its PDF as it
// is, a C1 control and a direction override reach the terminal and the log
// escaped, and the report names the very files (with the bytes that are not
// UTF-8 escaped, by the log's rule).
TEST_F(DataSafetyTest, NamesAreBytesWhateverTheirEncoding)
{
    std::string folder = scratch / "in";
    fs::create_directories(folder);
    std::string latin1 = folder + "/r\xE9sum\xE9.xps";
    simpleDocument("Latin-1", 2).write(latin1);
    std::string steering = folder + "/x\x9B" "2J\xE2\x80\xAE" "fdp.xps";
    writeFile(steering, notAZip());

    ProgramResult result = run({"-i", folder, "--report", scratch / "report.jsonl"});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(PdfDocument(folder + "/r\xE9sum\xE9.pdf").pageCount(), 2);
    EXPECT_EQ(result.err.find('\x9B'), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("\xE2\x80\xAE"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("in/x\\x9B2J\\xE2\\x80\\xAE" "fdp.xps"), std::string::npos) << result.err;
    std::vector<std::string> records = logRecords(logPath);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0], "Input=" + latin1);
    EXPECT_EQ(records[2], "Status=Succeed");
    EXPECT_EQ(records[3], "Input=" + folder + "/x\\x9B2J\\xE2\\x80\\xAE" "fdp.xps");
    std::string report = readFile(scratch / "report.jsonl");
    EXPECT_NE(report.find("\"input\":\"" + folder + "/r\\\\xE9sum\\\\xE9.xps\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"input\":\"" + folder + "/x\\\\x9B2J\\\\xE2\\\\x80\\\\xAE" "fdp.xps\""),
              std::string::npos)
        << report;
}

// Four runs at once, each deleting its sources, over same-named documents
// into one folder, again and again: every source that is gone has its PDF,
// every Output= line names a sound PDF of its own Input= document, and no two
// logs name the same output.
TEST_F(DataSafetyTest, RunsSideBySideIntoOneFolderLoseNothing)
{
    const int runs = 4;
    const std::vector<std::string> names = {"report", "letter", "invoice"};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string base = scratch / ("round" + std::to_string(round));
        std::string out = base + "/out";
        fs::create_directories(out);
        // What each source says, by its path.
        std::map<std::string, std::string> texts;
        for (int r = 0; r < runs; ++r) {
            std::string folder = base + "/in" + std::to_string(r);
            fs::create_directories(folder);
            for (const std::string &name : names) {
                std::string text = name + " of run " + std::to_string(r);
                std::string path = folder + "/" + name + ".xps";
                simpleDocument(text, 1).write(path);
                texts[path] = text;
            }
        }

        std::vector<std::unique_ptr<BackgroundProgram>> programs;
        for (int r = 0; r < runs; ++r) {
            programs.push_back(std::make_unique<BackgroundProgram>(
                builtProgram("xps2pdf"),
                std::vector<std::string>{"-i", base + "/in" + std::to_string(r), "-o", out, "-s",
                                         "-g", base + "/run" + std::to_string(r) + ".log"},
                base));
        }
        for (std::unique_ptr<BackgroundProgram> &program : programs)
            ASSERT_TRUE(program->waitFor(std::chrono::seconds(120)).has_value());

        std::set<std::string> outputs;
        for (int r = 0; r < runs; ++r) {
            std::vector<std::string> records = logRecords(base + "/run" + std::to_string(r) + ".log");
            ASSERT_EQ(records.size(), names.size() * 3);
            for (std::size_t i = 0; i < records.size(); i += 3) {
                std::string input = records[i].substr(6);
                std::string output = records[i + 1].substr(7);
                EXPECT_EQ(records[i + 2], "Status=Succeed") << input;
                EXPECT_TRUE(outputs.insert(output).second) << output << " named twice";
                ASSERT_TRUE(pdfCheckPasses(output)) << output;
                EXPECT_NE(PdfDocument(output).pageText(0).find(texts[input]), std::string::npos)
                    << output << " is not the PDF of " << input;
            }
        }
        // Every source went, and each has its own PDF.
        EXPECT_EQ(outputs.size(), texts.size());
        for (const auto &[path, text] : texts)
            EXPECT_FALSE(fileExists(path)) << path;
        EXPECT_TRUE(temporaryFilesIn(out).empty());
    }
}

}  // namespace
