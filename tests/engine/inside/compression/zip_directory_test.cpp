// The package's zip directory: read whole, whatever its size and form, and
// mended from the entries' local headers where it lies or is missing. A
// mended directory keeps every page it recovers, and the document still
// fails with the reason.
#include "engine_test_support.h"

#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"
#include "zip_reader.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace testing_support;
using namespace engine_test;

namespace {

std::uint32_t read32(const std::string &bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::size_t read16(const std::string &bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

void write16(std::string &bytes, std::size_t at, std::size_t value)
{
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xff);
}

void write32(std::string &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

// Where the end record, the directory and the named entry's record are in
// an archive of the classic form.
std::size_t endRecord(const std::string &zip)
{
    std::size_t at = zip.rfind(std::string("PK\x05\x06", 4));
    if (at == std::string::npos)
        throw std::runtime_error("no end record");
    return at;
}

std::size_t directoryStart(const std::string &zip)
{
    return read32(zip, endRecord(zip) + 16);
}

std::size_t recordOf(const std::string &zip, const std::string &name)
{
    for (std::size_t at = directoryStart(zip); read32(zip, at) == 0x02014b50;
         at += 46 + read16(zip, at + 28) + read16(zip, at + 30) + read16(zip, at + 32)) {
        if (zip.compare(at + 46, read16(zip, at + 28), name) == 0)
            return at;
    }
    throw std::runtime_error("no directory record for " + name);
}

std::string withCompressedSize(std::string zip, const std::string &name, std::uint32_t size)
{
    write32(zip, recordOf(zip, name) + 20, size);
    return zip;
}

// The named entry's directory record listed twice, one after the other.
std::string withRecordRepeated(std::string zip, const std::string &name)
{
    std::size_t record = recordOf(zip, name);
    std::size_t length = 46 + read16(zip, record + 28) + read16(zip, record + 30) + read16(zip, record + 32);
    zip.insert(record, zip.substr(record, length));
    std::size_t end = endRecord(zip);
    write16(zip, end + 8, read16(zip, end + 8) + 1);
    write16(zip, end + 10, read16(zip, end + 10) + 1);
    write32(zip, end + 12, read32(zip, end + 12) + static_cast<std::uint32_t>(length));
    return zip;
}

// The archive cut off where its directory starts.
std::string withoutDirectory(const std::string &zip)
{
    return zip.substr(0, directoryStart(zip));
}

XpsPackage threePages()
{
    XpsPackage package;
    for (int i = 0; i < 3; ++i)
        package.addPage(filledRectangle(10 + 20 * i, 10, 100, 100));
    return package;
}

// The named part stored as interleaved pieces ("[0].piece" to
// "[N].last.piece"), with 300 KiB of blanks before its closing tag: each
// piece inflates to far more than four times its data, so that it takes
// more than one try, after the pieces before it.
std::string inPieces(const std::string &zip, const std::string &name, int count)
{
    std::vector<ZipPart> parts, pieced;
    if (!readZip(zip, parts))
        throw std::runtime_error("not a zip archive");
    for (const ZipPart &part : parts) {
        if (part.name != name) {
            pieced.push_back(part);
            continue;
        }
        std::string data = part.data;
        data.insert(data.rfind('<'), std::string(300 << 10, ' '));
        std::size_t step = data.size() / count + 1;
        for (int i = 0; i < count; ++i) {
            pieced.push_back({name + "/[" + std::to_string(i) + "]" + (i + 1 == count ? ".last" : "") +
                                  ".piece",
                              data.substr(i * step, step)});
        }
    }
    return writeZip(pieced);
}

struct DirectoryCase {
    const char *name;
    std::function<std::string()> package;
    int pages;           // the pages of the PDF
    const char *reason;  // why the document fails; none when it converts
};

// More entries than the end record's 16-bit count holds: the document's own
// parts come after the first 65 535 in the directory.
XpsPackage manyEntries()
{
    XpsPackage package;
    package.addUnreferencedParts(70000);
    package.addPage(filledRectangle(10, 10, 100, 100)).addPage(filledRectangle(50, 50, 100, 100));
    return package;
}

const DirectoryCase kCases[] = {
    {"Zip64Records", [] { return threePages().useZip64().bytes(); }, 3, nullptr},
    {"MoreThan65535EntriesCountWrapped", [] { return manyEntries().bytes(); }, 2, nullptr},
    {"MoreThan65535EntriesZip64", [] { return manyEntries().useZip64().bytes(); }, 2, nullptr},
    {"CompressedSizeLying",
     [] { return withCompressedSize(threePages().bytes(), "Documents/1/Pages/2.fpage", 2147483647); }, 3,
     "Package entry Documents/1/Pages/2.fpage: its sizes in the package's directory do not fit its data"},
    {"RecordRepeated", [] { return withRecordRepeated(threePages().bytes(), "Documents/1/Pages/1.fpage"); }, 3,
     "Package entry Documents/1/Pages/1.fpage is listed 2 times in the package's directory"},
    {"PartInPieces", [] { return inPieces(threePages().bytes(), "Documents/1/Pages/2.fpage", 3); }, 3,
     nullptr},
    {"DirectoryMissing", [] { return withoutDirectory(threePages().bytes()); }, 3,
     "Package directory not found; 10 entries recovered from their local headers"},
};

class ZipDirectory : public testing::TestWithParam<DirectoryCase> {};

TEST_P(ZipDirectory, KeepsEveryPage)
{
    ScratchDir scratch;
    std::string in = scratch / "in.xps";
    std::string out = scratch / "out.pdf";
    {
        std::ofstream file(in, std::ios::binary);
        file << GetParam().package();
    }
    int result = runEngine(pdfSwitches(out) + std::vector<std::string>{in});
    if (GetParam().reason == nullptr) {
        EXPECT_EQ(result, 0) << engine::last_messages();
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_NE(engine::last_messages().find(GetParam().reason), std::string::npos)
            << engine::last_messages();
    }
    EXPECT_EQ(PdfDocument(out).pageCount(), GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(Packages, ZipDirectory, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DirectoryCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
