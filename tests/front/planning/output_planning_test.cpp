/*
 * Tests the path from the output text a user gives to the name each PDF gets. classify turns the
 * text into a mode and a normalised absolute path, plannedPath combines mode, settings and one
 * input into a PDF path, finalName moves that path off names already taken, and planJobs does this
 * for a whole queue. Several of these functions read the file system and some create folders, so
 * the tests run them against real files below a ScratchDir. The table tests build a new ScratchDir
 * for each row, because a folder left by one row could make the next one pass.
 */
#include "planning/output_planning.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::ScratchDir;
using testing_support::canOpenForReading;
using testing_support::makeFolders;
using testing_support::writeFile;
using xps2pdf::ConversionSettings;
using xps2pdf::InputEntry;
using xps2pdf::OutputMode;

namespace fs = std::filesystem;

// Looks for the sentence anywhere in the message, so text around it may change without failing the
// tests.
bool mentionsInvalidPath(const std::string &errorOutput)
{
    return errorOutput.find("Invalid output path, please check it!") != std::string::npos;
}

// What one classify call hands back; path holds the text as classify rewrote it, not the text that
// went in.
struct Classified {
    OutputMode mode;
    std::string path;
    std::string errorOutput;
};

// errorOutput: the message for the user (nothing is printed by classify).
Classified classifyCapturingErrors(const std::string &value)
{
    Classified result;
    // classify takes the path by reference and replaces it with the normalised form, so it works
    // on this copy and the caller's value stays usable in failure messages.
    result.path = value;
    result.mode = xps2pdf::classify(result.path, result.errorOutput);
    return result;
}

// symlink_status does not follow links, so a link to a folder does not count as one. A missing
// path gives false rather than an exception.
bool isFolder(const std::string &path)
{
    return fs::is_directory(fs::symlink_status(path));
}

TEST(Classify, AnEmptyPathPutsEachPdfBesideItsInput)
{
    // Empty text stays empty: it is not resolved to the current directory, which would select a
    // folder instead of the place beside each input.
    Classified result = classifyCapturingErrors("");
    EXPECT_EQ(result.mode, OutputMode::BesideInput);
    EXPECT_EQ(result.path, "");
    EXPECT_EQ(result.errorOutput, "");
}

TEST(Classify, DecidesByTheTextAndCreatesTheFolders)
{
    struct ClassifyCase {
        std::string value;         // below the scratch folder
        OutputMode mode;
        std::string expectedPath;  // below the scratch folder
        // Empty where the row expects no folder to be checked, as for a merge file directly in the
        // scratch folder.
        std::string createdFolder;
    };
    // A .pdf ending in any letter case selects a merge, but only at the very end of the text:
    // "out.pdf/" ends in a slash and "out.pdfx" in another letter, so both are folders. Folder
    // results always end in one slash. For a merge only the parent folders are created, so
    // "p/./q/../r.pdf" becomes "p/r.pdf" and needs just "p".
    const ClassifyCase cases[] = {
        {"out", OutputMode::IntoFolder, "out/", "out"},
        {"out/", OutputMode::IntoFolder, "out/", "out"},
        {"a/b/c", OutputMode::IntoFolder, "a/b/c/", "a/b/c"},
        {"out.pdf/", OutputMode::IntoFolder, "out.pdf/", "out.pdf"},
        {"out.pdfx", OutputMode::IntoFolder, "out.pdfx/", "out.pdfx"},
        {"f//g/./h", OutputMode::IntoFolder, "f/g/h/", "f/g/h"},
        {"all.pdf", OutputMode::MergeIntoFile, "all.pdf", ""},
        {"x/y/ALL.PDF", OutputMode::MergeIntoFile, "x/y/ALL.PDF", "x/y"},
        {"m/doc.Pdf", OutputMode::MergeIntoFile, "m/doc.Pdf", "m"},
        {"p/./q/../r.pdf", OutputMode::MergeIntoFile, "p/r.pdf", "p"},
    };
    for (const ClassifyCase &c : cases) {
        ScratchDir scratch;
        Classified result = classifyCapturingErrors(scratch / c.value);

        EXPECT_EQ(result.mode, c.mode) << c.value;
        EXPECT_EQ(result.path, scratch / c.expectedPath) << c.value;
        EXPECT_EQ(result.errorOutput, "") << c.value;
        if (!c.createdFolder.empty()) {
            EXPECT_TRUE(isFolder(scratch / c.createdFolder)) << c.value;
        }
        if (c.mode == OutputMode::MergeIntoFile) {
            EXPECT_FALSE(fs::exists(result.path)) << c.value << ": the file itself is not made";
        }
    }
}

TEST(Classify, NormalisesBeforeCreatingFolders)
{
    ScratchDir scratch;
    // The text shortens to "p/r/" before anything is created. Creating folders from the raw text
    // would leave a stray "p/q" behind, which the last check rules out.
    std::string path = scratch / "p/q/../r/";
    std::string problem;
    EXPECT_EQ(xps2pdf::classify(path, problem), OutputMode::IntoFolder);
    EXPECT_TRUE(isFolder(scratch / "p/r"));
    EXPECT_FALSE(fs::exists(scratch / "p/q"));
}

TEST(Classify, ResolvesRelativePathsAgainstTheCurrentDirectory)
{
    ScratchDir scratch;
    CurrentDirectoryGuard inside(scratch.path());
    // Read back from the system instead of taken from scratch.path(), because the current
    // directory is reported with symbolic links resolved and may be spelled differently.
    const std::string cwd = fs::current_path().string();

    Classified folder = classifyCapturingErrors("out");
    EXPECT_EQ(folder.mode, OutputMode::IntoFolder);
    EXPECT_EQ(folder.path, cwd + "/out/");
    EXPECT_TRUE(isFolder(cwd + "/out"));

    Classified merge = classifyCapturingErrors("sub/all.pdf");
    EXPECT_EQ(merge.mode, OutputMode::MergeIntoFile);
    EXPECT_EQ(merge.path, cwd + "/sub/all.pdf");
    EXPECT_TRUE(isFolder(cwd + "/sub"));
}

TEST(Classify, AMergeFileWithoutANameIsInvalid)
{
    struct InvalidCase {
        std::string value;
        std::string absolute;
    };
    // Each of these comes down to "/.pdf", with nothing before the extension. The path is still
    // rewritten to its absolute form although the result is Invalid.
    const InvalidCase cases[] = {
        {"/.pdf", "/.pdf"}, {"/.PDF", "/.PDF"}, {"//.pdf", "/.pdf"}, {"/x/../.pdf", "/.pdf"}};
    for (const InvalidCase &c : cases) {
        Classified result = classifyCapturingErrors(c.value);
        EXPECT_EQ(result.mode, OutputMode::Invalid) << c.value;
        EXPECT_EQ(result.path, c.absolute) << c.value;
        EXPECT_TRUE(mentionsInvalidPath(result.errorOutput)) << c.value;
    }

    {
        // From the root, the relative ".pdf" resolves to the same "/.pdf". The block ends the
        // guard's life before the next check.
        CurrentDirectoryGuard atRoot("/");
        Classified relative = classifyCapturingErrors(".pdf");
        EXPECT_EQ(relative.mode, OutputMode::Invalid);
        EXPECT_TRUE(mentionsInvalidPath(relative.errorOutput));
    }

    // One name character is enough.
    Classified shortest = classifyCapturingErrors("/a.pdf");
    // The only parent here is the root folder itself, so this merge path outside the scratch
    // folder needs no folder made.
    EXPECT_EQ(shortest.mode, OutputMode::MergeIntoFile);
    EXPECT_EQ(shortest.errorOutput, "");
}

TEST(Classify, WhatExistsAtThePathDecidesOnlyWhetherItCanBeUsed)
{
    ScratchDir scratch;
    writeFile(scratch / "existing", "not a folder");
    makeFolders(scratch / "folder.pdf");

    // A file where the output folder should be: the folder cannot be made,
    // which is said once, and nothing runs.
    Classified file = classifyCapturingErrors(scratch / "existing");
    EXPECT_EQ(file.mode, OutputMode::Invalid);
    // The division joins the path before the additions run. The message shows the path with its
    // closing slash, since the text had already been taken as a folder.
    EXPECT_EQ(file.errorOutput,
              "cannot create the output folder " + scratch / "existing/" + ": Not a directory");
    EXPECT_TRUE(fs::is_regular_file(scratch / "existing"));

    // The text ends in .pdf without a slash, so it is a merge even though a folder stands there.
    // Stepping aside to another name is left to finalName, which numbers past a folder.
    Classified folder = classifyCapturingErrors(scratch / "folder.pdf");
    EXPECT_EQ(folder.mode, OutputMode::MergeIntoFile);
    EXPECT_EQ(folder.path, scratch / "folder.pdf");
}

TEST(PlannedPath, FollowsTheModeAndTheFolderSettings)
{
    struct PlanCase {
        std::string path;       // below the scratch folder
        bool found;             // found below in/, or named directly
        OutputMode mode;
        bool includeSubfolders;
        bool mirrorFolders;
        std::string expected;   // below the scratch folder
        bool createsFolder;     // the folder of expected is made
    };
    // BesideInput ignores both folder settings. IntoFolder keeps subfolders only if the input was
    // found by a scan and both settings are on; the rows that drop any one of the three give
    // "out/x.pdf". With all three, "in/a/b/c.xps" loses its scan root "in/" and the rest, "a/b/c",
    // goes below "out/". Only the last extension is replaced, so "archive.tar.xps" becomes
    // "archive.tar.pdf".
    const PlanCase cases[] = {
        {"in/sub/x.xps", true, OutputMode::BesideInput, false, false, "in/sub/x.pdf", false},
        {"in/sub/x.xps", false, OutputMode::BesideInput, false, false, "in/sub/x.pdf", false},
        {"in/sub/x.xps", true, OutputMode::BesideInput, true, true, "in/sub/x.pdf", false},
        {"in/top.OXPS", true, OutputMode::BesideInput, false, false, "in/top.pdf", false},
        {"in/archive.tar.xps", false, OutputMode::BesideInput, false, false,
         "in/archive.tar.pdf", false},
        {"in/sub/x.xps", true, OutputMode::IntoFolder, false, false, "out/x.pdf", false},
        {"in/sub/x.xps", true, OutputMode::IntoFolder, true, false, "out/x.pdf", false},
        {"in/sub/x.xps", true, OutputMode::IntoFolder, false, true, "out/x.pdf", false},
        {"in/sub/x.xps", false, OutputMode::IntoFolder, true, true, "out/x.pdf", false},
        {"in/sub/x.xps", true, OutputMode::IntoFolder, true, true, "out/sub/x.pdf", true},
        {"in/a/b/c.xps", true, OutputMode::IntoFolder, true, true, "out/a/b/c.pdf", true},
        {"in/top.OXPS", true, OutputMode::IntoFolder, true, true, "out/top.pdf", true},
        {"in/sub/archive.tar.xps", true, OutputMode::IntoFolder, true, true,
         "out/sub/archive.tar.pdf", true},
    };
    for (const PlanCase &c : cases) {
        // Nothing is put in this folder, not even the input, so the plan has to come from the path
        // text alone.
        ScratchDir scratch;
        ConversionSettings settings;
        settings.outputPath = scratch / "out/";
        settings.includeSubfolders = c.includeSubfolders;
        settings.mirrorFolders = c.mirrorFolders;
        InputEntry entry{scratch / c.path, std::nullopt};
        // An entry without a scanRoot stands for a file named directly; this is the only
        // difference between a found and a named row.
        if (c.found)
            entry.scanRoot = scratch / "in/";

        const std::string planned = xps2pdf::plannedPath(entry, c.mode, settings);
        const std::string description = c.path + (c.found ? " found" : " named") +
                                        (c.includeSubfolders ? " -d" : "") +
                                        (c.mirrorFolders ? " -#" : "");
        EXPECT_EQ(planned, scratch / c.expected) << description;

        // Only a mirrored path gets its folders made; the PDF itself is not.
        const std::string plannedFolder = planned.substr(0, planned.rfind('/'));
        // Compared with the expected flag in both directions, so a folder made where none is
        // wanted fails as well.
        EXPECT_EQ(isFolder(plannedFolder), c.createsFolder) << description;
        EXPECT_FALSE(fs::exists(planned)) << description;
    }
}

TEST(FinalName, NumbersATakenNameFromOneFillingGaps)
{
    struct NameCase {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string planned;
        // With overwriting, a regular file that may be replaced and a name in taken both leave the
        // planned name as it is; a folder standing there still forces a number.
        bool overwrite;
        std::string expected;
        // The default lets rows leave this out, which works only while it is the last member,
        // since the initialisers fill members in order.
        std::vector<std::string> taken = {};  // planned for earlier jobs
    };
    // The lowest free number wins: with report.pdf, 001 and 003 present, 001 is tried and refused,
    // and 002 is free. Digits already in a name are not counted on, so a001.pdf becomes
    // a001001.pdf. Files on disk and earlier plans block together: a.pdf and a002.pdf are planned
    // and a001.pdf exists, which leaves a003.pdf.
    const NameCase cases[] = {
        {{}, {}, "report.pdf", false, "report.pdf"},
        {{"report.pdf"}, {}, "report.pdf", false, "report001.pdf"},
        {{"report.pdf", "report001.pdf"}, {}, "report.pdf", false, "report002.pdf"},
        {{"report.pdf", "report001.pdf", "report003.pdf"},
         {},
         "report.pdf",
         false,
         "report002.pdf"},
        {{"report.pdf", "report002.pdf"}, {}, "report.pdf", false, "report001.pdf"},
        {{"a001.pdf"}, {}, "a001.pdf", false, "a001001.pdf"},
        {{"all.PDF"}, {}, "all.PDF", false, "all001.PDF"},
        {{"my.report.pdf"}, {}, "my.report.pdf", false, "my.report001.pdf"},
        {{"report.pdf"}, {}, "report.pdf", true, "report.pdf"},
        // Whatever stands at a name takes it, a folder as a file.
        {{}, {"report.pdf"}, "report.pdf", false, "report001.pdf"},
        {{"report.pdf"}, {"report001.pdf"}, "report.pdf", false, "report002.pdf"},
        // Overwriting replaces only what may be replaced.
        {{}, {"report.pdf"}, "report.pdf", true, "report001.pdf"},
        // A name planned for an earlier job counts as taken, file or not.
        {{}, {}, "a.pdf", false, "a001.pdf", {"a.pdf"}},
        {{"a001.pdf"}, {}, "a.pdf", false, "a003.pdf", {"a.pdf", "a002.pdf"}},
        {{}, {}, "a.pdf", false, "a.pdf", {"b.pdf", "a001.pdf"}},
        {{}, {}, "a.pdf", true, "a.pdf", {"a.pdf"}},
    };
    for (const NameCase &c : cases) {
        ScratchDir scratch;
        for (const std::string &name : c.files)
            writeFile(scratch / name, "x");
        for (const std::string &name : c.folders)
            makeFolders(scratch / name);

        // Holds full paths, in the same form as the planned name passed to finalName.
        std::set<std::string> taken;
        for (const std::string &name : c.taken)
            taken.insert(scratch / name);

        EXPECT_EQ(xps2pdf::finalName(scratch / c.planned, c.overwrite, taken), scratch / c.expected)
            << c.planned << " with " << c.files.size() << " files, " << c.folders.size()
            << " folders, " << c.taken.size() << " taken" << (c.overwrite ? ", overwrite" : "");
    }
}

TEST(FinalName, GoesPastThreeDigits)
{
    ScratchDir scratch;
    writeFile(scratch / "report.pdf", "x");
    // Fills every three-digit number, so the search has to go on to 1000. The width in %03d is a
    // minimum, not a limit, and the four-digit name is expected without any padding.
    for (int n = 1; n <= 999; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", n);
        writeFile(scratch / ("report" + std::string(number) + ".pdf"), "x");
    }
    EXPECT_EQ(xps2pdf::finalName(scratch / "report.pdf", false), scratch / "report1000.pdf");
}

// A name counts as taken exactly where the commit would refuse it: anything
// at all without overwriting, and with it a file that nobody may write, or
// that is not a regular file.
TEST(FinalName, ANameTheCommitWouldRefuseIsTaken)
{
    ScratchDir scratch;
    writeFile(scratch / "unreadable.pdf", "x");
    // Neither this mode nor 0444 below has a write bit for anyone, which is what makes both files
    // taken even with overwriting on.
    chmod((scratch / "unreadable.pdf").c_str(), 0000);
    writeFile(scratch / "read-only.pdf", "x");
    chmod((scratch / "read-only.pdf").c_str(), 0444);
    // Stops the test on failure, because without the FIFO its name would be free and the check
    // below would fail for a misleading reason.
    ASSERT_EQ(mkfifo((scratch / "fifo.pdf").c_str(), 0666), 0);
    // The target is relative to the link's own folder, where nowhere.pdf is not created. A check
    // that follows links would report that nothing exists, so the link itself has to be looked at.
    fs::create_symlink("nowhere.pdf", scratch / "dangling.pdf");

    // A link counts as taken even where it leads nowhere: it is never
    // written through.
    for (const char *name : {"unreadable", "read-only", "fifo", "dangling"}) {
        SCOPED_TRACE(name);
        for (bool overwrite : {false, true})
            EXPECT_EQ(xps2pdf::finalName(scratch / (std::string(name) + ".pdf"), overwrite),
                      scratch / (std::string(name) + "001.pdf"));
    }
}

// Names are planned for every job before any runs: a name planned for an
// earlier job counts as taken, as an existing file does.
TEST(PlanJobs, NumbersNamesPlannedForEarlierJobsInQueueOrder)
{
    ScratchDir scratch;
    makeFolders(scratch / "out");
    writeFile(scratch / "out/b.pdf", "x");
    ConversionSettings settings;
    settings.outputPath = scratch / "out/";
    // These inputs need not exist; their names are enough to plan with. Three of them share the
    // base name "a" although their folders and extensions differ.
    xps2pdf::InputQueue queue = {{"/in/a.xps", std::nullopt},
                                 {"/in/sub/a.xps", std::string("/in/")},
                                 {"/in/b.xps", std::nullopt},
                                 {"/in/other/a.oxps", std::nullopt}};
    // In queue order: a.pdf is free; the second a.pdf is already planned and becomes a001.pdf;
    // b.pdf is on disk and becomes b001.pdf; the last finds a.pdf and a001.pdf planned and becomes
    // a002.pdf. Changing the queue order would change which input gets which number.
    std::vector<xps2pdf::PlannedJob> plan =
        xps2pdf::planJobs(xps2pdf::OutputMode::IntoFolder, queue, settings);
    std::vector<std::string> outputs;
    for (const xps2pdf::PlannedJob &job : plan) {
        EXPECT_EQ(job.inputs.size(), 1u);
        // A job with its own PDF is shown under its input's path, while a merge is shown under its
        // output.
        EXPECT_EQ(job.shownName, job.inputs.front());
        outputs.push_back(job.output);
    }
    EXPECT_EQ(outputs,
              (std::vector<std::string>{scratch / "out/a.pdf", scratch / "out/a001.pdf",
                                        scratch / "out/b001.pdf", scratch / "out/a002.pdf"}));

    // With -w every job keeps its planned name, shared or not.
    settings.overwrite = true;
    plan = xps2pdf::planJobs(xps2pdf::OutputMode::IntoFolder, queue, settings);
    EXPECT_EQ(plan[1].output, scratch / "out/a.pdf");
    EXPECT_EQ(plan[2].output, scratch / "out/b.pdf");

    // A merge is one job over the whole queue.
    settings.overwrite = false;
    // For a merge, outputPath is the PDF itself and not a folder ending in a slash. As b.pdf
    // exists and overwriting is off again, the merged file is numbered like any other.
    settings.outputPath = scratch / "out/b.pdf";
    plan = xps2pdf::planJobs(xps2pdf::OutputMode::MergeIntoFile, queue, settings);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].inputs.size(), 4u);
    EXPECT_EQ(plan[0].output, scratch / "out/b001.pdf");
    EXPECT_EQ(plan[0].shownName, plan[0].output);
}

}  // namespace
