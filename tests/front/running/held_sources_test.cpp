// Holding a job's sources: what is opened, what is refused, what the lock
// keeps from another open, and what -s may remove once the names changed.
#include "running/held_sources.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace xps2pdf;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class HeldSourceTest : public testing::Test {
  protected:
    HeldSourceTest()
    {
        makeFolders(root + "sub");
        makeFolders(scratch / "elsewhere");
        writeFile(root + "sub/a.xps", "the converted document");
        writeFile(scratch / "elsewhere/victim.xps", "someone else's document");
    }

    InputEntry found(const std::string &relative) { return InputEntry{root + relative, root}; }

    ScratchDir scratch;
    std::string root = scratch / "in/";
};

// A name that holds another file by the time -s comes, or nothing, is not
// removed; a folder on the way swapped for a link afterwards cannot lead the
// removal out: it acts in the folder opened.
TEST_F(HeldSourceTest, RemovesOnlyTheFileThatWasOpened)
{
    HeldSource replaced;
    std::string why;
    ASSERT_EQ(replaced.hold(found("sub/a.xps"), false, why), HoldResult::Held) << why;
    writeFile(root + "sub/other.xps", "a later file");
    fs::rename(root + "sub/other.xps", root + "sub/a.xps");
    EXPECT_EQ(replaced.remove(), "replaced since it was converted");
    EXPECT_TRUE(fs::exists(root + "sub/a.xps"));

    HeldSource moved;
    ASSERT_EQ(moved.hold(found("sub/a.xps"), false, why), HoldResult::Held) << why;
    fs::rename(root + "sub", root + "moved");
    fs::create_directory_symlink(scratch / "elsewhere", root + "sub");
    fs::copy_file(scratch / "elsewhere/victim.xps", scratch / "elsewhere/a.xps");
    EXPECT_EQ(moved.remove(), "");
    EXPECT_FALSE(fs::exists(root + "moved/a.xps"));
    EXPECT_TRUE(fs::exists(scratch / "elsewhere/a.xps"));

    HeldSource gone;
    writeFile(root + "moved/b.xps", "x");
    ASSERT_EQ(gone.hold(found("moved/b.xps"), false, why), HoldResult::Held) << why;
    fs::remove(root + "moved/b.xps");
    EXPECT_EQ(gone.remove(), "gone");
}

// Below the scan root a folder that is a link is never passed through; a
// document that is a link is followed only where the run may follow it.
TEST_F(HeldSourceTest, LinksAreFollowedOnlyWhereTheRunMay)
{
    fs::create_directory_symlink(scratch / "elsewhere", root + "linked");
    fs::create_symlink(scratch / "elsewhere/victim.xps", root + "sub/own-link.xps");
    std::string why;

    HeldSource throughFolder;
    EXPECT_EQ(throughFolder.hold(found("linked/victim.xps"), false, why), HoldResult::Refused);

    // The test's user owns the link and its target: a run follows it, a
    // watch does not.
    {
        HeldSource inRun, inWatch;
        EXPECT_EQ(inRun.hold(found("sub/own-link.xps"), false, why), HoldResult::Held) << why;
        EXPECT_EQ(inWatch.hold(found("sub/own-link.xps"), true, why), HoldResult::Refused);
    }

    if (geteuid() == 0) {
        ASSERT_EQ(lchown((root + "sub/own-link.xps").c_str(), 65534, 65534), 0);
        HeldSource planted;
        EXPECT_EQ(planted.hold(found("sub/own-link.xps"), false, why), HoldResult::Refused);
        EXPECT_EQ(why, "a link to another owner's document, not converted");
        // Named on the command line, it is the run's to convert.
        HeldSource named;
        EXPECT_EQ(named.hold(InputEntry{root + "sub/own-link.xps", std::nullopt}, false, why),
                  HoldResult::Held)
            << why;
    }

    // Found in a folder, a document gone by its turn was taken by another
    // process; named on the command line, it is missing.
    HeldSource missing;
    EXPECT_EQ(missing.hold(found("sub/none.xps"), false, why), HoldResult::Gone);
    EXPECT_EQ(missing.hold(found("sub/none.xps"), true, why), HoldResult::Gone);
    EXPECT_EQ(missing.hold(InputEntry{root + "sub/none.xps", std::nullopt}, false, why),
              HoldResult::NotOpened);
}

// A document held by one open is left alone by another (another process's,
// as far as flock tells); within one job a file named twice is held once,
// and letting the job go frees it.
TEST_F(HeldSourceTest, ADocumentIsHeldByOneJobAtATime)
{
    InputEntry entry = found("sub/a.xps");
    std::string why, concerning;
    HeldJob first, second;
    ASSERT_EQ(first.hold({&entry, &entry}, false, why, concerning), HoldResult::Held) << why;
    EXPECT_EQ(second.hold({&entry}, false, why, concerning), HoldResult::Locked);
    EXPECT_EQ(why, "being converted by another process, left to it");
    EXPECT_EQ(concerning, entry.path);
    first.release();
    EXPECT_EQ(second.hold({&entry}, false, why, concerning), HoldResult::Held) << why;
    EXPECT_EQ(second.remove(entry.path), "");
    EXPECT_FALSE(fs::exists(entry.path));
}

// The engine is given each source held as the open file: what its name
// holds afterwards (another file renamed over it) is not read, a file named
// twice is the same open file, one not held goes by its name; and the names
// given are told back as named, /proc/PID/fd/1 not being read into
// /proc/PID/fd/12 nor into a folder's /proc/PID/fd/1/.
TEST_F(HeldSourceTest, TheEngineIsGivenTheFileHeld)
{
    InputEntry entry = found("sub/a.xps");
    InputEntry missing = found("sub/none.xps");
    std::string why, concerning;
    HeldJob job;
    ASSERT_EQ(job.hold({&entry, &missing, &entry}, false, why, concerning), HoldResult::Held) << why;
    std::vector<std::string> inputs =
        job.engineInputs({&entry, &missing, &entry}, {"named/a.xps", "named/none.xps", "named/a.xps"});
    ASSERT_EQ(inputs.size(), 5u);
    std::string through = inputs[1];
    std::string procFolder = "/proc/" + std::to_string(getpid()) + "/fd/";
    ASSERT_EQ(through.compare(0, procFolder.size(), procFolder), 0) << through;
    EXPECT_EQ(inputs[0], "-wInputName=" + through + "=named/a.xps");
    EXPECT_EQ(inputs[2], "named/none.xps");
    EXPECT_EQ(inputs[3], inputs[0]);
    EXPECT_EQ(inputs[4], through);

    writeFile(root + "sub/b.xps", "another document");
    fs::rename(root + "sub/b.xps", entry.path);
    EXPECT_EQ(readFile(through), "the converted document");

    EXPECT_EQ(job.asNamed("Unable to open " + through + " for reading.\n" + through + "7 " + through +
                          "/x " + through),
              "Unable to open named/a.xps for reading.\n" + through + "7 " + through + "/x named/a.xps");
    job.release();
    EXPECT_EQ(job.asNamed(through), through);
}

}  // namespace
