// Names given through the run's opened folders, and back.
#include "running/opened_folders.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace xps2pdf;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A name reached through its opened folder stays in that folder when the
// link it was named through is re-pointed; the name comes back as given in
// any text; standard output and a missing folder are left as they are.
TEST(OpenedFolders, ANameStaysInTheFolderOpenedAndComesBackAsGiven)
{
    ScratchDir scratch;
    makeFolders(scratch / "first");
    makeFolders(scratch / "second");
    fs::create_directory_symlink("first", scratch / "out");
    OpenedFolders folders;

    std::string through = folders.throughFolder(scratch / "out/a.pdf");
    EXPECT_NE(through, scratch / "out/a.pdf");
    EXPECT_EQ(folders.throughFolder(scratch / "out/b.pdf"), through.substr(0, through.size() - 5) + "b.pdf");
    fs::remove(scratch / "out");
    fs::create_directory_symlink("second", scratch / "out");
    writeFile(through, "x");
    EXPECT_TRUE(fs::exists(scratch / "first/a.pdf"));
    EXPECT_FALSE(fs::exists(scratch / "second/a.pdf"));

    EXPECT_EQ(folders.asNamed("Cannot write " + through + ", nor " + through),
              "Cannot write " + scratch / "out/a.pdf" + ", nor " + scratch / "out/a.pdf");
    for (const std::string &unchanged : {std::string("-"), scratch / "missing/a.pdf"})
        EXPECT_EQ(folders.throughFolder(unchanged), unchanged);
    EXPECT_EQ(folders.folderOf(scratch / "missing/a.pdf"), -1);
    EXPECT_GE(folders.folderOf(scratch / "out/c.pdf"), 0);
}

// Below a folder named with -i, a folder on the way that is a link is not
// opened: the name is given as it is, and no descriptor stands for it.
TEST(OpenedFolders, BelowARootNoLinkIsPassedThrough)
{
    ScratchDir scratch;
    makeFolders(scratch / "in/sub");
    makeFolders(scratch / "elsewhere");
    fs::create_directory_symlink(scratch / "elsewhere", scratch / "in/linked");
    const std::string root = scratch / "in/";
    OpenedFolders folders;

    EXPECT_NE(folders.throughFolder(root + "sub/a.xps", root), root + "sub/a.xps");
    EXPECT_GE(folders.folderOf(root + "sub/a.xps", root), 0);
    EXPECT_EQ(folders.throughFolder(root + "linked/a.xps", root), root + "linked/a.xps");
    EXPECT_EQ(folders.folderOf(root + "linked/a.xps", root), -1);
    // Named directly, the link is the run's to follow.
    EXPECT_NE(folders.throughFolder(root + "linked/a.xps"), root + "linked/a.xps");
}

}  // namespace
