// Output names given through the run's opened folders, and back.
#include "running/output_folders.h"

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
TEST(OutputFolders, ANameStaysInTheFolderOpenedAndComesBackAsGiven)
{
    ScratchDir scratch;
    makeFolders(scratch / "first");
    makeFolders(scratch / "second");
    fs::create_directory_symlink("first", scratch / "out");
    OutputFolders folders;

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
}

}  // namespace
