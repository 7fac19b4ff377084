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

std::string currentDirectory()
{
    return std::filesystem::current_path().string();
}

struct AbsoluteCase {
    std::string path;
    std::string expected;
};

TEST(MakeAbsolute, NormalisesAbsolutePathsByText)
{
    const AbsoluteCase cases[] = {
        {"/a/b", "/a/b"},
        {"/", "/"},
        {"/a/./b", "/a/b"},
        {"/a/b/.", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/..", "/a"},
        {"/a/..", "/"},
        {"/..", "/"},
        {"/../../a", "/a"},
        {"/a//b", "/a/b"},
        {"//server/share", "/server/share"},
        {"/a/b/", "/a/b/"},
        {"/a/b//", "/a/b/"},
        {"/a/../b/", "/b/"},
        {"/a/..b/.c", "/a/..b/.c"},
        {"/a/.../b", "/a/.../b"},
    };
    for (const AbsoluteCase &c : cases)
        EXPECT_EQ(platform::makeAbsolute(c.path), c.expected) << c.path;
}

TEST(MakeAbsolute, JoinsRelativePathsToTheCurrentDirectory)
{
    ScratchDir scratch;
    makeFolders(scratch / "here");
    CurrentDirectoryGuard inside(scratch / "here");
    const std::string cwd = currentDirectory();
    const std::string parent = cwd.substr(0, cwd.rfind('/'));

    const AbsoluteCase cases[] = {
        {"x.xps", cwd + "/x.xps"},
        {".", cwd},
        {"./", cwd + "/"},
        {"out/", cwd + "/out/"},
        {"./a//b/./c", cwd + "/a/b/c"},
        {"a/../b", cwd + "/b"},
        {"../x", parent + "/x"},
        {"..", parent},
    };
    for (const AbsoluteCase &c : cases)
        EXPECT_EQ(platform::makeAbsolute(c.path), c.expected) << c.path;
}

TEST(MakeAbsolute, DoesNotResolveSymlinks)
{
    ScratchDir scratch;
    makeFolders(scratch / "here");
    makeFolders(scratch / "elsewhere/deep");
    std::filesystem::create_directory_symlink(scratch / "elsewhere/deep", scratch / "here/link");
    CurrentDirectoryGuard inside(scratch / "here");
    const std::string cwd = currentDirectory();

    // Resolved, link/.. would be elsewhere; by text it is the current folder.
    EXPECT_EQ(platform::makeAbsolute("link/.."), cwd);
    EXPECT_EQ(platform::makeAbsolute("link/x.xps"), cwd + "/link/x.xps");
}

TEST(MakeAbsolute, LeavesAnEmptyPathEmpty)
{
    EXPECT_EQ(platform::makeAbsolute(""), "");
}

TEST(FileExists, IsTrueOnlyForFilesThatOpenForReading)
{
    ScratchDir scratch;
    writeFile(scratch / "file.xps", "x");
    writeFile(scratch / "empty", "");
    makeFolders(scratch / "folder.xps");
    std::filesystem::create_symlink(scratch / "file.xps", scratch / "link.xps");
    std::filesystem::create_symlink(scratch / "missing", scratch / "dangling.xps");
    std::filesystem::create_directory_symlink(scratch / "folder.xps", scratch / "folderlink");

    EXPECT_TRUE(platform::fileExists(scratch / "file.xps"));
    EXPECT_TRUE(platform::fileExists(scratch / "empty"));
    EXPECT_TRUE(platform::fileExists(scratch / "link.xps"));
    EXPECT_FALSE(platform::fileExists(scratch / "folder.xps"));
    EXPECT_FALSE(platform::fileExists(scratch / "folderlink"));
    EXPECT_FALSE(platform::fileExists(scratch / "dangling.xps"));
    EXPECT_FALSE(platform::fileExists(scratch / "missing"));
    EXPECT_FALSE(platform::fileExists(scratch / "file.xps/"));
    EXPECT_FALSE(platform::fileExists(""));
}

TEST(FileExists, IsFalseForAFileWithoutReadPermission)
{
    ScratchDir scratch;
    writeFile(scratch / "locked.xps", "x");
    chmod((scratch / "locked.xps").c_str(), 0000);
    if (canOpenForReading(scratch / "locked.xps"))
        GTEST_SKIP() << "permissions do not take effect for this user";

    EXPECT_FALSE(platform::fileExists(scratch / "locked.xps"));
}

TEST(IsFolder, IsTrueOnlyForFoldersThatCanBeEntered)
{
    ScratchDir scratch;
    makeFolders(scratch / "folder");
    writeFile(scratch / "file", "x");
    std::filesystem::create_directory_symlink(scratch / "folder", scratch / "link");

    EXPECT_TRUE(platform::isFolder(scratch / "folder"));
    EXPECT_TRUE(platform::isFolder(scratch / "folder/"));
    EXPECT_TRUE(platform::isFolder(scratch / "link"));
    EXPECT_FALSE(platform::isFolder(scratch / "file"));
    EXPECT_FALSE(platform::isFolder(scratch / "missing"));
    EXPECT_FALSE(platform::isFolder(""));
}

TEST(IsFolder, IsFalseForAFolderWithoutSearchPermission)
{
    ScratchDir scratch;
    makeFolders(scratch / "closed");
    chmod((scratch / "closed").c_str(), 0600);
    if (access((scratch / "closed").c_str(), X_OK) == 0)
        GTEST_SKIP() << "permissions do not take effect for this user";

    EXPECT_FALSE(platform::isFolder(scratch / "closed"));
}

TEST(IsFolder, LeavesTheCurrentDirectoryAlone)
{
    ScratchDir scratch;
    makeFolders(scratch / "folder");
    const std::string before = currentDirectory();
    platform::isFolder(scratch / "folder");
    EXPECT_EQ(currentDirectory(), before);
}

TEST(ListFolder, ListsEveryNameWithItsKind)
{
    ScratchDir scratch;
    const std::string folder = scratch / "folder";
    makeFolders(folder + "/sub");
    makeFolders(scratch / "outside");
    writeFile(folder + "/doc.xps", "x");
    writeFile(folder + "/.hidden.xps", "x");
    writeFile(folder + "/.profile", "x");
    std::filesystem::create_directory_symlink(scratch / "outside", folder + "/dirlink");
    std::filesystem::create_symlink(folder + "/doc.xps", folder + "/filelink");
    std::filesystem::create_symlink(scratch / "missing", folder + "/dangling");

    std::vector<platform::FolderEntry> entries{{"left over", true}};
    ASSERT_TRUE(platform::listFolder(folder, entries));

    std::vector<std::pair<std::string, bool>> listed;
    for (const platform::FolderEntry &entry : entries)
        listed.emplace_back(entry.name, entry.isDirectory);
    std::sort(listed.begin(), listed.end());
    const std::vector<std::pair<std::string, bool>> expected{
        {".hidden.xps", false}, {".profile", false}, {"dangling", false},
        {"dirlink", true},      {"doc.xps", false},  {"filelink", false},
        {"sub", true},
    };
    EXPECT_EQ(listed, expected);
}

TEST(ListFolder, KeepsTheOrderOfTheDirectory)
{
    ScratchDir scratch;
    for (const char *name : {"m", "b", "z", "a", "q", "c", "y", "k", "d", "x"})
        writeFile(scratch / (std::string(name) + ".xps"), "x");

    std::vector<std::string> directoryOrder;
    for (const auto &item : std::filesystem::directory_iterator(scratch.path()))
        directoryOrder.push_back(item.path().filename().string());

    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::listFolder(scratch.path(), entries));
    std::vector<std::string> listed;
    for (const platform::FolderEntry &entry : entries)
        listed.push_back(entry.name);
    EXPECT_EQ(listed, directoryOrder);
}

TEST(ListFolder, FailsForWhatIsNotAReadableFolder)
{
    ScratchDir scratch;
    writeFile(scratch / "file", "x");
    std::vector<platform::FolderEntry> entries;
    EXPECT_FALSE(platform::listFolder(scratch / "missing", entries));
    EXPECT_FALSE(platform::listFolder(scratch / "file", entries));

    makeFolders(scratch / "unreadable");
    writeFile(scratch / "unreadable/doc.xps", "x");
    chmod((scratch / "unreadable").c_str(), 0300);
    if (access((scratch / "unreadable").c_str(), R_OK) == 0)
        GTEST_SKIP() << "permissions do not take effect for this user";
    EXPECT_FALSE(platform::listFolder(scratch / "unreadable", entries));
}

TEST(CreateDirectory, CreatesOneFolderWithTheUmaskApplied)
{
    ScratchDir scratch;
    mode_t saved = umask(027);
    platform::createDirectory(scratch / "made");
    umask(saved);

    struct stat info;
    ASSERT_EQ(stat((scratch / "made").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0750u);

    // Failures are quiet: the folder exists already, or its parent is missing.
    platform::createDirectory(scratch / "made");
    platform::createDirectory(scratch / "missing/made");
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "made"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));
}

TEST(FolderIdentity, IsTheSameWhateverNameLeadsThere)
{
    ScratchDir scratch;
    makeFolders(scratch / "a/b");
    makeFolders(scratch / "c");
    std::filesystem::create_directory_symlink(scratch / "a", scratch / "a/b/up");

    platform::FolderIdentity a, throughLink, c;
    ASSERT_TRUE(platform::folderIdentity(scratch / "a", a));
    ASSERT_TRUE(platform::folderIdentity(scratch / "a/b/up", throughLink));
    ASSERT_TRUE(platform::folderIdentity(scratch / "c", c));
    EXPECT_EQ(a, throughLink);
    EXPECT_FALSE(a == c);

    platform::FolderIdentity missing;
    EXPECT_FALSE(platform::folderIdentity(scratch / "missing", missing));
}

}  // namespace
