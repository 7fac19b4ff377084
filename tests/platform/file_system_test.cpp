/*
 * Checks the platform file functions against real files, folders, links, pipes and sockets made in
 * a scratch folder for each test that needs them. Path normalisation is tested as pure text work,
 * while the existence, kind and listing checks follow symlinks to what they lead to. Tests that
 * depend on missing permissions first probe whether the permissions bind this user and skip if
 * they do not. The current directory and the umask belong to the whole process, so tests that
 * change them put them back.
 */
#include "file_system.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <tuple>
#include <unistd.h>

namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::ScratchDir;
using testing_support::canOpenForReading;
using testing_support::makeFolders;
using testing_support::writeFile;

// The system reports this path with symlinks resolved, so expectations built from it hold even
// where the scratch folder is reached through a link.
std::string currentDirectory()
{
    return std::filesystem::current_path().string();
}

struct AbsoluteCase {
    std::string path;
    std::string expected;
};

// A trailing slash survives, several collapse into one, and ".." at the root stays at the root.
// Only parts that are exactly "." or ".." are special: "..b", ".c" and "..." are ordinary names.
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
    // Declared after the scratch folder, so it is destroyed first and the process has left the
    // folder by the time the scratch folder goes.
    CurrentDirectoryGuard inside(scratch / "here");
    const std::string cwd = currentDirectory();
    // Cutting at the last slash gives the parent by text, the same way ".." is expected to be
    // worked out.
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

// An empty path is not taken as the current directory, unlike ".".
TEST(MakeAbsolute, LeavesAnEmptyPathEmpty)
{
    EXPECT_EQ(platform::makeAbsolute(""), "");
}

// Opening alone would not be enough, as a folder can also be opened read-only on POSIX systems;
// the folder and the link to it must still give false. An empty file counts as existing, and a
// trailing slash after a file's name makes it a path that does not open.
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
    // The superuser can read a file whatever its mode, so the test asks whether the mode has any
    // effect before relying on it.
    if (canOpenForReading(scratch / "locked.xps"))
        GTEST_SKIP() << "permissions do not take effect for this user";

    EXPECT_FALSE(platform::fileExists(scratch / "locked.xps"));
}

// Links are followed, and a trailing slash makes no difference for a folder.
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
    // Mode 0600 leaves read and write but takes away search permission, so the folder exists and
    // could be listed but not entered.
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
    // The result is ignored: this test is about the side effect, since entering the folder to test
    // it would move the whole process.
    platform::isFolder(scratch / "folder");
    EXPECT_EQ(currentDirectory(), before);
}

// A socket bound at path; removing the file is left to the scratch folder.
void bindSocket(const std::string &path)
{
    // The ASSERT checks below return from this helper only; the calling test goes on and fails
    // later on the missing socket as well.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is strict to leave room for the ending zero: copy does not write one, and the
    // zeroed address supplies it.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << path;
    // Closing the descriptor leaves the socket's name in the folder, which is what the tests look
    // at.
    close(fd);
}

// Links are reported by their target: dirlink as a folder, pipelink.xps and device.xps as special
// files. A dangling link has no target to judge by and is listed with both flags false. Hidden
// names are listed too, but "." and ".." are not.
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
    ASSERT_EQ(mkfifo((folder + "/pipe.xps").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder + "/pipe.xps", folder + "/pipelink.xps");
    std::filesystem::create_symlink("/dev/null", folder + "/device.xps");
    bindSocket(folder + "/socket.xps");

    // The entry put in beforehand shows that listFolder replaces what the vector held instead of
    // adding to it.
    std::vector<platform::FolderEntry> entries{{"left over", true, true}};
    ASSERT_TRUE(platform::listFolder(folder, entries));

    std::vector<std::tuple<std::string, bool, bool>> listed;
    for (const platform::FolderEntry &entry : entries)
        listed.emplace_back(entry.name, entry.isDirectory, entry.isSpecialFile);
    // Compared in order as well as content, so this also relies on the listing being sorted by
    // name.
    const std::vector<std::tuple<std::string, bool, bool>> expected{
        {".hidden.xps", false, false}, {".profile", false, false}, {"dangling", false, false},
        {"device.xps", false, true},   {"dirlink", true, false},   {"doc.xps", false, false},
        {"filelink", false, false},    {"pipe.xps", false, true},  {"pipelink.xps", false, true},
        {"socket.xps", false, true},   {"sub", true, false},
    };
    EXPECT_EQ(listed, expected);
}

// The order has to compare bytes as unsigned: as signed values the leading 0xC3 of the last name
// would be negative and sort before "A.xps".
TEST(ListFolder, ListsNamesInByteOrderWhateverTheDirectoryOrder)
{
    ScratchDir scratch;
    // Created in reverse order of the expected listing, and then some out of
    // order; upper case before lower case, bytes above 127 last, "a" before
    // "a.xps" before "ab".
    const std::vector<std::string> expected{"A.xps", "Z.xps", "a",     "a.xps",
                                            "ab",    "b.xps", "z.xps", "\xc3\xa9.xps"};
    for (auto name = expected.rbegin(); name != expected.rend(); ++name)
        writeFile(scratch / *name, "x");
    // Removing and rewriting a middle name changes the order of creation once more, so that
    // neither that order nor its reverse matches the expected listing.
    std::filesystem::remove(scratch / "b.xps");
    writeFile(scratch / "b.xps", "x");

    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::listFolder(scratch.path(), entries));
    std::vector<std::string> listed;
    for (const platform::FolderEntry &entry : entries)
        listed.push_back(entry.name);
    EXPECT_EQ(listed, expected);
}

// A link to a pipe counts as one, while a dangling link and a missing name are simply false, not
// errors.
TEST(IsSpecialFile, IsTrueForPipesSocketsAndDevicesOnly)
{
    ScratchDir scratch;
    writeFile(scratch / "file.xps", "x");
    makeFolders(scratch / "folder.xps");
    ASSERT_EQ(mkfifo((scratch / "pipe.xps").c_str(), 0600), 0);
    bindSocket(scratch / "socket.xps");
    std::filesystem::create_symlink(scratch / "pipe.xps", scratch / "pipelink.xps");
    std::filesystem::create_symlink(scratch / "missing", scratch / "dangling.xps");

    EXPECT_TRUE(platform::isSpecialFile(scratch / "pipe.xps"));
    EXPECT_TRUE(platform::isSpecialFile(scratch / "pipelink.xps"));
    EXPECT_TRUE(platform::isSpecialFile(scratch / "socket.xps"));
    EXPECT_TRUE(platform::isSpecialFile("/dev/null"));
    EXPECT_FALSE(platform::isSpecialFile(scratch / "file.xps"));
    EXPECT_FALSE(platform::isSpecialFile(scratch / "folder.xps"));
    EXPECT_FALSE(platform::isSpecialFile(scratch / "dangling.xps"));
    EXPECT_FALSE(platform::isSpecialFile(scratch / "missing.xps"));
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
    // Mode 0300 allows entering and writing but not reading, so names cannot be listed. The
    // document is written first, while the folder still has its usual mode.
    chmod((scratch / "unreadable").c_str(), 0300);
    if (access((scratch / "unreadable").c_str(), R_OK) == 0)
        GTEST_SKIP() << "permissions do not take effect for this user";
    EXPECT_FALSE(platform::listFolder(scratch / "unreadable", entries));
}

TEST(CreateDirectory, CreatesOneFolderWithTheUmaskApplied)
{
    ScratchDir scratch;
    // The umask is set for the whole process, so it is restored right after the call, before any
    // ASSERT could leave the test early.
    mode_t saved = umask(027);
    platform::createDirectory(scratch / "made");
    umask(saved);

    struct stat info;
    ASSERT_EQ(stat((scratch / "made").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The folder is asked for with 0777, and the umask 027 takes away group write and all access
    // for others: 0777 & ~027 = 0750.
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
    // This link leads from inside a back to a, so walking the tree by name would go round for
    // ever; equal identities are what reveals the loop.
    std::filesystem::create_directory_symlink(scratch / "a", scratch / "a/b/up");

    platform::FolderIdentity a, throughLink, c;
    ASSERT_TRUE(platform::folderIdentity(scratch / "a", a));
    ASSERT_TRUE(platform::folderIdentity(scratch / "a/b/up", throughLink));
    ASSERT_TRUE(platform::folderIdentity(scratch / "c", c));
    EXPECT_EQ(a, throughLink);
    EXPECT_FALSE(a == c);

    // For a missing folder the return value tells the failure, so the identity is not looked at.
    platform::FolderIdentity missing;
    EXPECT_FALSE(platform::folderIdentity(scratch / "missing", missing));
}

// What follows the last slash is taken as a file name and not made: "a/b/c.pdf" makes a and a/b,
// while "d/e/" ends in a slash and so makes e too.
TEST(CreateFolderChain, CreatesEveryFolderBeforeTheLastSlash)
{
    ScratchDir scratch;
    platform::createFolderChain(scratch / "a/b/c.pdf");
    EXPECT_TRUE(platform::isFolder(scratch / "a/b"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "a/b/c.pdf"));

    platform::createFolderChain(scratch / "d/e/");
    EXPECT_TRUE(platform::isFolder(scratch / "d/e"));

    // Nothing is remembered: folders removed since are made again.
    std::filesystem::remove_all(scratch / "a");
    platform::createFolderChain(scratch / "a/b/c.pdf");
    EXPECT_TRUE(platform::isFolder(scratch / "a/b"));

    // A file in the way makes the folders below it fail, quietly.
    writeFile(scratch / "file", "x");
    platform::createFolderChain(scratch / "file/x/y.pdf");
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch / "file"));

    // The last two paths have no slash and so name no folder. They are relative, so the check runs
    // inside an empty folder where anything made by mistake would show.
    CurrentDirectoryGuard inside(scratch / "d/e");
    platform::createFolderChain("");
    platform::createFolderChain("name.pdf");
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "d/e"));
}

}  // namespace
