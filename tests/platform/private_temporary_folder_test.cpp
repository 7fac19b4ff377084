/*
 * Checks the life of a temporary folder that is made by its constructor below TMPDIR and removed
 * by remove() or, failing that, by its destructor. Each test points TMPDIR at its own scratch
 * folder first, since the constructor reads it. Failure is not thrown but told by made() and
 * problem(), with an empty path.
 */
#include "private_temporary_folder.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::PrivateTemporaryFolder;
using testing_support::EnvironmentGuard;
using testing_support::ScratchDir;
using testing_support::readFile;
using testing_support::writeFile;

// The folder is made below TMPDIR for this user alone, and goes with all it
// holds; what a link inside it points at stays.
TEST(PrivateTemporaryFolder, IsThisUsersAloneAndGoesWithEverythingInIt)
{
    ScratchDir scratch;
    EnvironmentGuard tmpdir("TMPDIR", scratch.path());
    writeFile(scratch / "outside", "kept");
    std::string path;
    {
        PrivateTemporaryFolder folder("spool-");
        ASSERT_TRUE(folder.made()) << folder.problem();
        // Copied because the folder object is gone when the path is checked again after the block.
        path = folder.path();
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(scratch.path()));
        EXPECT_EQ(fs::path(path).filename().string().rfind("spool-", 0), 0u) << path;
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask 07777 also covers the set-id and sticky bits, so the mode must be exactly 0700.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());

        writeFile(folder.pathOf("a.xps"), "document");
        fs::create_directory(folder.pathOf("sub"));
        writeFile(folder.pathOf("sub/b.pdf"), "pdf");
        fs::create_symlink(scratch / "outside", folder.pathOf("link"));
        // This link leads to the scratch folder, which holds the temporary folder itself; a
        // removal that followed it would delete the outside file checked below.
        fs::create_directory_symlink(scratch.path(), folder.pathOf("sub/up"));
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(readFile(scratch / "outside"), "kept");
}

TEST(PrivateTemporaryFolder, RemovedEarlyItIsGoneAtOnceAndOnce)
{
    ScratchDir scratch;
    EnvironmentGuard tmpdir("TMPDIR", scratch.path());
    PrivateTemporaryFolder folder("x-");
    ASSERT_TRUE(folder.made());
    // Kept aside because path() is empty after remove().
    std::string path = folder.path();
    writeFile(folder.pathOf("f"), "");
    folder.remove();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(folder.path().empty());
    folder.remove();  // nothing left to do
}

// Where no folder can be made, it says why.
TEST(PrivateTemporaryFolder, SaysWhyItCannotBeMade)
{
    ScratchDir scratch;
    // The named parent does not exist, and it is not created on the way.
    EnvironmentGuard tmpdir("TMPDIR", scratch / "missing");
    PrivateTemporaryFolder folder("x-");
    EXPECT_FALSE(folder.made());
    EXPECT_TRUE(folder.path().empty());
    EXPECT_NE(folder.problem().find("No such file or directory"), std::string::npos)
        << folder.problem();
}

}  // namespace
