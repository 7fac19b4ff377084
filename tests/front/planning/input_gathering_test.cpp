/*
 * Checks how gather turns an input value into queue entries, and how inputProblem classifies a
 * value. Tests build a small tree in a scratch folder, gather from it and compare the queue,
 * printed as text, with entries made by named and found. Those two helpers mirror the rule under
 * test: a document given directly has no scan root, while one reached through a folder carries
 * that folder with a trailing slash. Where a result depends on permissions or ownership, the test
 * first checks that these take effect for the user running it, and skips or adapts if not.
 */
#include "planning/input_gathering.h"

#include "file_system.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::ScratchDir;
using testing_support::canOpenForReading;
using testing_support::makeFolders;
using testing_support::writeFile;
using xps2pdf::InputEntry;
using xps2pdf::InputQueue;

namespace fs = std::filesystem;

// Writes a stand-in document, with the folders leading to it.
void put(const std::string &path)
{
    makeFolders(fs::path(path).parent_path());
    writeFile(path, "x");
}

InputEntry named(const std::string &path)
{
    return InputEntry{path, std::nullopt};
}

// scanRoot is the folder that was given as the value, not the one that directly holds the
// document: in/sub/b.xps found from in has the root "in/".
InputEntry found(const std::string &path, const std::string &scanRoot)
{
    return InputEntry{path, scanRoot};
}

// Queues as readable lines, so that a failure shows both queues in full.
std::vector<std::string> describe(const InputQueue &queue)
{
    std::vector<std::string> lines;
    for (const InputEntry &entry : queue)
        lines.push_back(entry.path + "  <- " + (entry.scanRoot ? *entry.scanRoot : "(named)"));
    return lines;
}

std::vector<std::string> describeSorted(const InputQueue &queue)
{
    std::vector<std::string> lines = describe(queue);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class GatherTest : public testing::Test {
protected:
    InputQueue gatherValue(const std::string &value, bool includeSubfolders)
    {
        InputQueue queue;
        xps2pdf::gather(value, includeSubfolders, queue);
        return queue;
    }

    // The files (not folders) of folder other than notes, in the order the
    // directory lists them.
    static std::vector<std::string> documentsIn(const std::string &folder)
    {
        std::vector<platform::FolderEntry> entries;
        EXPECT_TRUE(platform::listFolder(folder, entries));
        std::vector<std::string> paths;
        for (const platform::FolderEntry &entry : entries) {
            // notes.txt is left out by its name alone; another file that is no document would be
            // counted as one. A new file of that kind in writeTree must be excluded here too.
            if (!entry.isDirectory && entry.name != "notes.txt")
                paths.push_back(folder + "/" + entry.name);
        }
        return paths;
    }

    static std::vector<std::string> subfoldersIn(const std::string &folder)
    {
        std::vector<platform::FolderEntry> entries;
        EXPECT_TRUE(platform::listFolder(folder, entries));
        std::vector<std::string> names;
        for (const platform::FolderEntry &entry : entries) {
            if (entry.isDirectory)
                names.push_back(entry.name);
        }
        return names;
    }

    // in/ with documents of its own, and two subfolders that each hold one
    // more level. A breadth-first walk orders them differently from a
    // depth-first one whichever subfolder the directory lists first.
    void writeTree()
    {
        for (const char *name : {"a.xps", "b.oxps", "notes.txt", "z.xps"})
            put(in + "/" + name);
        // With the three documents in in/ this makes eight, a number a later test asserts.
        // Depth-first puts sub1/deep/d.xps right after the files of sub1; breadth-first would put
        // sub2/e.xps in between.
        put(in + "/sub1/c.xps");
        put(in + "/sub1/x1.xps");
        put(in + "/sub1/deep/d.xps");
        put(in + "/sub2/e.xps");
        put(in + "/sub2/deeper/f.xps");
    }

    // Must stay declared ahead of in and root: members are initialised in declaration order, and
    // both strings are built from it.
    ScratchDir scratch;
    const std::string in = scratch / "in";
    const std::string root = in + "/";
};

TEST_F(GatherTest, DocumentsQualifyByTheirLastExtension)
{
    struct ExtensionCase {
        std::string name;
        bool qualifies;
    };
    // What counts is the text after the last dot, in any letter case, and it has to match in full.
    // ".xps" qualifies although nothing stands before the dot; the extension() of std::filesystem
    // would report no extension for it.
    const ExtensionCase cases[] = {
        {"report.xps", true},       {"report.XPS", true},      {"Report.Xps", true},
        {"doc.oxps", true},         {"doc.OXPS", true},        {"archive.tar.xps", true},
        {".xps", true},             {"report.xps.bak", false}, {"report", false},
        {"report.pdf", false},      {"reportxps", false},      {"report.xpsx", false},
        {"report.oxp", false},      {"report.xps ", false},
    };
    InputQueue expectedInFolder;
    for (const ExtensionCase &c : cases) {
        const std::string path = in + "/" + c.name;
        put(path);
        if (c.qualifies)
            expectedInFolder.push_back(found(path, root));

        InputQueue expectedNamed;
        if (c.qualifies)
            expectedNamed.push_back(named(path));
        EXPECT_EQ(describe(gatherValue(path, false)), describe(expectedNamed)) << c.name;
    }
    // The folder scan has to apply the same rule as the direct values above. Both sides are
    // sorted, since the table is not in the order of the walk.
    EXPECT_EQ(describeSorted(gatherValue(in, false)), describeSorted(expectedInFolder));
}

TEST_F(GatherTest, ADotInAFolderNameIsNoExtension)
{
    put(scratch / "v1.xps.d/report");
    EXPECT_TRUE(gatherValue(scratch / "v1.xps.d/report", false).empty());
}

TEST_F(GatherTest, RelativeValuesAreResolvedAgainstTheCurrentDirectory)
{
    put(in + "/a.xps");
    put(in + "/sub/b.xps");

    CurrentDirectoryGuard inside(scratch.path());
    // Read back from the system instead of taken from scratch.path(), since the current directory
    // may come back with links in it resolved and would then differ as text.
    const std::string cwd = fs::current_path().string();
    const std::string cwdIn = cwd + "/in";

    EXPECT_EQ(describe(gatherValue("in/a.xps", false)), describe({named(cwdIn + "/a.xps")}));
    EXPECT_EQ(describe(gatherValue("./in/sub/../a.xps", false)),
              describe({named(cwdIn + "/a.xps")}));
    EXPECT_EQ(describe(gatherValue("in", true)),
              describe({found(cwdIn + "/a.xps", cwdIn + "/"),
                        found(cwdIn + "/sub/b.xps", cwdIn + "/")}));
    EXPECT_EQ(describe(gatherValue("in/sub/.", false)),
              describe({found(cwdIn + "/sub/b.xps", cwdIn + "/sub/")}));
}

TEST_F(GatherTest, ValuesThatNameNothingQueueNothing)
{
    put(in + "/a.xps");
    put(in + "/b.xps");
    // An empty value must not fall back to the current folder.
    CurrentDirectoryGuard inside(in);

    // Standing in a folder with a.xps and b.xps makes a wrong result visible: an expanded "*.xps",
    // or an empty value read as the current folder, would queue both. A trailing slash asks for a
    // folder, so "a.xps/" names nothing although the file exists.
    for (const std::string &value :
         {std::string(), scratch / "missing", scratch / "missing.xps", in + "/missing/",
          in + "/*.xps", in + "/?.xps", in + "/[ab].xps", std::string("*.xps"),
          in + "/a.xps/"}) {
        EXPECT_TRUE(gatherValue(value, true).empty()) << "'" << value << "'";
    }

    // A wildcard character is an ordinary one in a name that exists.
    put(in + "/*.xps");
    EXPECT_EQ(describe(gatherValue(in + "/*.xps", false)), describe({named(in + "/*.xps")}));
}

TEST_F(GatherTest, AFolderNamedLikeADocumentIsScannedNotQueued)
{
    put(in + "/x.xps/inner.xps");
    put(in + "/top.xps");

    EXPECT_EQ(describe(gatherValue(in + "/x.xps", false)),
              describe({found(in + "/x.xps/inner.xps", in + "/x.xps/")}));
    // Without subfolders x.xps is neither entered nor queued, despite its name; with them its
    // inner document comes under the root of the folder given.
    EXPECT_EQ(describe(gatherValue(in, false)), describe({found(in + "/top.xps", root)}));
    EXPECT_EQ(describe(gatherValue(in, true)),
              describe({found(in + "/top.xps", root), found(in + "/x.xps/inner.xps", root)}));
}

TEST_F(GatherTest, SubfoldersAreWalkedDepthFirstAfterTheFolderItself)
{
    writeTree();

    std::vector<std::string> expected = documentsIn(in);
    for (const std::string &sub : subfoldersIn(in)) {
        const std::string folder = in + "/" + sub;
        for (const std::string &path : documentsIn(folder))
            expected.push_back(path);
        for (const std::string &path : documentsIn(folder + (sub == "sub1" ? "/deep" : "/deeper")))
            expected.push_back(path);
    }
    // Three in in/, two in sub1, and one each in deep, sub2 and deeper. This stops the test if a
    // listing failed, since an empty expectation could match an empty queue.
    ASSERT_EQ(expected.size(), 8u);
    InputQueue expectedQueue;
    for (const std::string &path : expected)
        expectedQueue.push_back(found(path, root));

    EXPECT_EQ(describe(gatherValue(in, true)), describe(expectedQueue));
}

TEST_F(GatherTest, WithoutSubfoldersOnlyTheFolderItselfIsScanned)
{
    writeTree();
    InputQueue expected;
    for (const std::string &path : documentsIn(in))
        expected.push_back(found(path, root));
    ASSERT_EQ(expected.size(), 3u);

    EXPECT_EQ(describe(gatherValue(in, false)), describe(expected));
}

TEST_F(GatherTest, TheScanRootIsTheFolderWithOneTrailingSlashAtEveryDepth)
{
    put(in + "/a.xps");
    put(in + "/sub/deep/b.xps");
    const InputQueue expected{found(in + "/a.xps", root), found(in + "/sub/deep/b.xps", root)};

    for (const std::string &value : {in, in + "/", in + "//", in + "/./", in + "/sub/.."})
        EXPECT_EQ(describe(gatherValue(value, true)), describe(expected)) << value;
}

TEST_F(GatherTest, EveryValueQueuesItsDocumentsEvenWhenQueuedBefore)
{
    put(in + "/a.xps");
    put(in + "/sub/b.xps");

    InputQueue queue;
    // gather appends to the queue it is given and drops no duplicates, so three values leave three
    // entries for one file: two without a root and one with it. sub/b.xps stays out because
    // subfolders are off.
    for (const std::string &value : {in + "/a.xps", in + "/a.xps", in})
        xps2pdf::gather(value, false, queue);
    EXPECT_EQ(describe(queue), describe({named(in + "/a.xps"), named(in + "/a.xps"),
                                         found(in + "/a.xps", root)}));

    // A folder and its subfolder both given: the subfolder's documents come
    // twice, each time with the root they were found from.
    queue.clear();
    xps2pdf::gather(in, true, queue);
    xps2pdf::gather(in + "/sub", true, queue);
    EXPECT_EQ(describe(queue),
              describe({found(in + "/a.xps", root), found(in + "/sub/b.xps", root),
                        found(in + "/sub/b.xps", in + "/sub/")}));
}

TEST_F(GatherTest, AnUnreadableDocumentNamedDirectlyIsSkipped)
{
    put(in + "/locked.xps");
    chmod((in + "/locked.xps").c_str(), 0000);
    // A user such as root can read the file in spite of mode 0000, and the document would then
    // rightly be queued.
    if (canOpenForReading(in + "/locked.xps"))
        GTEST_SKIP() << "permissions do not take effect for this user";

    EXPECT_TRUE(gatherValue(in + "/locked.xps", false).empty());
}

TEST_F(GatherTest, DocumentsFoundInAFolderAreQueuedUnexamined)
{
    put(scratch / "elsewhere/target.xps");
    put(in + "/locked.xps");
    put(in + "/readonly.xps");
    put(in + "/.hidden.xps");
    chmod((in + "/locked.xps").c_str(), 0000);
    chmod((in + "/readonly.xps").c_str(), 0444);
    fs::create_symlink(scratch / "elsewhere/target.xps", in + "/linked.xps");
    // Leads nowhere, and is still expected in the queue like the locked file: the scan does not
    // drop a document because opening it would fail.
    fs::create_symlink(scratch / "missing.xps", in + "/dangling.xps");

    const InputQueue expected{found(in + "/.hidden.xps", root), found(in + "/dangling.xps", root),
                              found(in + "/linked.xps", root), found(in + "/locked.xps", root),
                              found(in + "/readonly.xps", root)};
    EXPECT_EQ(describeSorted(gatherValue(in, false)), describeSorted(expected));
}

TEST_F(GatherTest, PipesAndDevicesAreNeverDocuments)
{
    put(in + "/a.xps");
    put(in + "/sub/b.xps");
    // Opening a pipe for reading can block until a writer appears, and /dev/zero has no end, so a
    // name that ends in .xps is not enough. The links are judged by what they lead to.
    ASSERT_EQ(mkfifo((in + "/pipe.xps").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((in + "/sub/pipe.oxps").c_str(), 0600), 0);
    fs::create_symlink(in + "/pipe.xps", in + "/pipelink.xps");
    fs::create_symlink("/dev/zero", in + "/zero.xps");

    for (const char *name : {"/pipe.xps", "/pipelink.xps", "/zero.xps", "/sub/pipe.oxps"})
        EXPECT_TRUE(gatherValue(in + name, true).empty()) << name;
    EXPECT_EQ(describe(gatherValue(in, false)), describe({found(in + "/a.xps", root)}));
    EXPECT_EQ(describe(gatherValue(in, true)),
              describe({found(in + "/a.xps", root), found(in + "/sub/b.xps", root)}));
}

TEST_F(GatherTest, FoldersAreWalkedInByteOrderOfTheirNames)
{
    // A folder's own documents in name order, then each subfolder in name
    // order. Created in reverse order, so that neither the order of creation
    // nor its reverse is the order of the names.
    const std::vector<std::string> expected{
        in + "/B.xps",   in + "/a.xps",   in + "/b0.xps",    in + "/c.xps",
        in + "/b/c.xps", in + "/b/e.xps", in + "/b/d/x.xps", in + "/c0/y.xps",
    };
    // In byte order upper case comes first, so B.xps precedes a.xps. In b/, e.xps still precedes
    // d/x.xps, because documents come before subfolders.
    for (auto path = expected.rbegin(); path != expected.rend(); ++path)
        put(*path);
    // Recreating e.xps puts it after c.xps in time, while the other files were made in reverse
    // name order. A walk that followed creation order, forwards or backwards, would therefore get
    // some folder wrong.
    fs::remove(in + "/b/e.xps");
    put(in + "/b/e.xps");

    InputQueue expectedQueue;
    for (const std::string &path : expected)
        expectedQueue.push_back(found(path, root));
    EXPECT_EQ(describe(gatherValue(in, true)), describe(expectedQueue));
}

TEST_F(GatherTest, FoldersThatCannotBeEnteredQueueNothing)
{
    put(in + "/a.xps");
    put(in + "/closed/b.xps");
    put(in + "/open/c.xps");
    // Mode 0600 on a folder allows reading its names but not reaching the files behind them, so
    // b.xps can be listed and yet not opened.
    chmod((in + "/closed").c_str(), 0600);
    if (access((in + "/closed").c_str(), X_OK) == 0)
        GTEST_SKIP() << "permissions do not take effect for this user";

    EXPECT_TRUE(gatherValue(in + "/closed", true).empty());
    EXPECT_TRUE(gatherValue(in + "/closed/b.xps", true).empty());
    EXPECT_EQ(describe(gatherValue(in, true)),
              describe({found(in + "/a.xps", root), found(in + "/open/c.xps", root)}));
}

TEST_F(GatherTest, AFolderThatCannotBeListedQueuesNothing)
{
    put(in + "/a.xps");
    // The reverse of mode 0600: 0300 lets files be reached by name but does not let the folder be
    // listed.
    chmod(in.c_str(), 0300);
    if (access(in.c_str(), R_OK) == 0)
        GTEST_SKIP() << "permissions do not take effect for this user";

    EXPECT_TRUE(gatherValue(in, false).empty());
    EXPECT_TRUE(gatherValue(in, true).empty());
    // Named directly, its documents can still be reached.
    EXPECT_EQ(describe(gatherValue(in + "/a.xps", false)), describe({named(in + "/a.xps")}));
}

// Below the folder named, a linked folder is not entered, wherever it leads
// (back up the tree, to itself, elsewhere), and it is said once; a folder
// named by a link is entered, since the run was given it.
TEST_F(GatherTest, ALinkedFolderIsNotEnteredAndSaidOnce)
{
    put(in + "/a.xps");
    put(in + "/sub/b.xps");
    put(scratch / "elsewhere/c.xps");
    // Relative targets are resolved from the folder that holds the link, so back leads to in/ and
    // self to sub/. Entering either would walk the same files again and again.
    fs::create_directory_symlink("..", in + "/sub/back");
    fs::create_directory_symlink(".", in + "/sub/self");
    fs::create_directory_symlink(scratch / "elsewhere", in + "/out");

    InputQueue queue;
    std::vector<xps2pdf::PassedOver> passedOver;
    xps2pdf::gather(in, true, queue, &passedOver);
    EXPECT_EQ(describe(queue), describe({found(in + "/a.xps", root), found(in + "/sub/b.xps", root)}));
    std::vector<std::string> said;
    for (const xps2pdf::PassedOver &link : passedOver)
        said.push_back(link.path + ": " + link.why);
    // Compared unsorted, so the order counts too: the links are reported as the walk meets them,
    // in/ first and then sub/.
    EXPECT_EQ(said, (std::vector<std::string>{in + "/out: a linked folder, not entered",
                                              in + "/sub/back: a linked folder, not entered",
                                              in + "/sub/self: a linked folder, not entered"}));

    // The refusal applies to links below the value, not to the value itself. Paths and root keep
    // the link's name, "named/", and are not rewritten to the folder it leads to.
    fs::create_directory_symlink(in, scratch / "named");
    EXPECT_EQ(describe(gatherValue(scratch / "named", true)),
              describe({found(scratch / "named/a.xps", scratch / "named/"),
                        found(scratch / "named/sub/b.xps", scratch / "named/")}));
}

// A document in a folder that is a link is converted only when the link and
// what it leads to are the run's user's own.
TEST_F(GatherTest, ALinkToAnotherOwnersDocumentIsPassedOver)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root";
    const uid_t other = 65534;
    put(in + "/own.xps");
    put(scratch / "theirs.xps");
    ASSERT_EQ(chown((scratch / "theirs.xps").c_str(), other, other), 0);
    fs::create_symlink(in + "/own.xps", in + "/planted.xps");
    // lchown changes the owner of the link itself; chown would follow it and give away own.xps.
    // Here the link is foreign and its target is not; to-theirs.xps is the opposite, and mine.xps
    // belongs to the run's user at both ends.
    ASSERT_EQ(lchown((in + "/planted.xps").c_str(), other, other), 0);
    fs::create_symlink(scratch / "theirs.xps", in + "/to-theirs.xps");
    fs::create_symlink(in + "/own.xps", in + "/mine.xps");

    InputQueue queue;
    std::vector<xps2pdf::PassedOver> passedOver;
    xps2pdf::gather(in, false, queue, &passedOver);
    EXPECT_EQ(describe(queue), describe({found(in + "/mine.xps", root), found(in + "/own.xps", root)}));
    // ASSERT, as the lines below index the vector and would read past its end if fewer links were
    // reported.
    ASSERT_EQ(passedOver.size(), 2u);
    EXPECT_EQ(passedOver[0].path, in + "/planted.xps");
    EXPECT_EQ(passedOver[1].path, in + "/to-theirs.xps");
    EXPECT_EQ(passedOver[1].why, "a link to another owner's document, not converted");
    // Named directly, it is converted: the run was given it.
    EXPECT_EQ(describe(gatherValue(in + "/planted.xps", false)), describe({named(in + "/planted.xps")}));
}

}  // namespace

namespace {

TEST(InputProblem, TellsWhatIsWrongWithAValue)
{
    using xps2pdf::InputProblem;
    ScratchDir scratch;
    CurrentDirectoryGuard inside(scratch.path());
    put(scratch / "docs/a.XPS");
    put(scratch / "docs/notes.txt");
    put(scratch / "docs/locked.oxps");
    chmod((scratch / "docs/locked.oxps").c_str(), 0000);
    // Instead of skipping, the test adapts one row: if the mode does not stop this user,
    // locked.oxps is expected to give None rather than Unreadable.
    bool permissionsWork = !canOpenForReading(scratch / "docs/locked.oxps");

    struct Case {
        std::string value;
        InputProblem problem;
    };
    // A folder and a document both give None. Missing is told apart from NotADocument by whether
    // the path exists: notes.txt does, while missing.xps does not, though its extension fits.
    const Case cases[] = {
        {"docs", InputProblem::None},
        {"docs/a.XPS", InputProblem::None},
        {scratch / "docs/a.XPS", InputProblem::None},
        {"missing.xps", InputProblem::Missing},
        {"docs/missing/", InputProblem::Missing},
        {"docs/notes.txt", InputProblem::NotADocument},
        {"docs/locked.oxps", permissionsWork ? InputProblem::Unreadable : InputProblem::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(xps2pdf::inputProblem(c.value), c.problem);
    }
}

}  // namespace
