// The guess of a document's work: the unpacked size its ZIP central directory
// lists, the file's size when there is no directory to trust, nothing for
// what is not a readable regular file.
#include "planning/work_estimate.h"

#include "scratch_dir.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testing_support;
using xps2pdf::estimatedWork;

namespace {

struct Case {
    const char *what;
    std::string bytes;
    std::uint64_t expected;
};

std::string package()
{
    ZipWriter zip;
    zip.add("Documents/1/Pages/1.fpage", std::string(100000, 'a'));
    zip.add("Resources/photo.jpg", std::string(3000, 'b'), true);
    zip.add("[Content_Types].xml", std::string(500, 'c'));
    return zip.finish();
}

// The end record's directory offset (bytes 16-19 of its 22) set to value.
std::string withDirectoryOffset(std::string bytes, std::uint32_t value)
{
    std::size_t at = bytes.size() - 22 + 16;
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

TEST(WorkEstimate, UnpackedSizeFromTheDirectoryOrTheFilesSize)
{
    const std::string zip = package();
    const std::uint64_t unpacked = 100000 + 3000 + 500;
    ASSERT_LT(zip.size(), 10000u);  // the markup compresses well
    std::string commented = zip;
    commented[commented.size() - 2] = 5;  // a comment of five bytes after the record
    commented += "PK\x05\x06x";

    const std::vector<Case> cases = {
        {"a package", zip, unpacked},
        {"a package with a comment after its end record", commented, unpacked},
        {"not an archive", std::string(777, 'x'), 777},
        {"cut before its end record", zip.substr(0, zip.size() - 10), zip.size() - 10},
        {"a directory outside the file", withDirectoryOffset(zip, 0xfffffff0u), zip.size()},
        {"a directory that starts mid-entry", withDirectoryOffset(zip, 3), zip.size()},
        {"shorter than an end record", "PK\x05\x06", 4},
        {"empty", "", 0},
    };
    ScratchDir scratch;
    for (const Case &one : cases) {
        SCOPED_TRACE(one.what);
        std::string path = scratch / "doc.xps";
        writeFile(path, one.bytes);
        EXPECT_EQ(estimatedWork(path), one.expected);
    }
}

TEST(WorkEstimate, NothingForWhatIsNotARegularFile)
{
    ScratchDir scratch;
    ASSERT_EQ(mkfifo((scratch / "fifo.xps").c_str(), 0600), 0);
    EXPECT_EQ(estimatedWork(scratch / "fifo.xps"), 0u);  // and does not wait for a writer
    EXPECT_EQ(estimatedWork(scratch.path()), 0u);
    EXPECT_EQ(estimatedWork(scratch / "missing.xps"), 0u);
}

}  // namespace
