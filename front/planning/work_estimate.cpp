#include "planning/work_estimate.h"

#include "file_system.h"

#include <algorithm>
#include <optional>

namespace xps2pdf {

namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLongestComment = 0xffff;
constexpr std::size_t kDirectoryEntrySize = 46;
// A directory larger than this is not read for a guess.
constexpr std::uint32_t kLargestDirectory = 64u << 20;

std::uint32_t little(const std::string &bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The file's end-of-central-directory record, looked for from the end of the
// file back over the longest comment it may have.
struct EndRecord {
    std::uint32_t entries = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
    std::uint64_t offset = 0;  // of the record itself
};

std::optional<EndRecord> findEndRecord(const platform::RegularFile &file)
{
    std::uint64_t size = file.size();
    std::size_t tailLength =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordSize + kLongestComment));
    std::string tail;
    if (tailLength < kEndRecordSize || !file.read(size - tailLength, tailLength, tail))
        return std::nullopt;
    std::size_t at = tailLength - kEndRecordSize + 1;
    do {
        --at;
        if (little(tail, at, 4) != kEndRecordSignature)
            continue;
        EndRecord record;
        record.entries = little(tail, at + 10, 2);
        record.directorySize = little(tail, at + 12, 4);
        record.directoryOffset = little(tail, at + 16, 4);
        record.offset = size - tailLength + at;
        return record;
    } while (at > 0);
    return std::nullopt;
}

// ZIP64 keeps the directory's place in a record of its own and marks the
// fields of the classic one.
bool marksZip64(const EndRecord &record)
{
    return record.entries == 0xffff || record.directorySize == 0xffffffff ||
           record.directoryOffset == 0xffffffff;
}

// The sum of the unpacked sizes that the central directory lists, or 0 when
// the file has no directory that can be read.
std::uint64_t directorySum(const platform::RegularFile &file)
{
    std::optional<EndRecord> record = findEndRecord(file);
    if (!record || record->directorySize > kLargestDirectory ||
        std::uint64_t{record->directoryOffset} + record->directorySize > record->offset)
        return 0;  // ZIP64, or a record that points outside the file
    std::string directory;
    if (!file.read(record->directoryOffset, record->directorySize, directory))
        return 0;
    std::uint64_t sum = 0;
    std::size_t entry = 0;
    for (std::uint32_t n = 0; n < record->entries; ++n) {
        if (directory.size() - entry < kDirectoryEntrySize ||
            little(directory, entry, 4) != kDirectoryEntrySignature)
            return 0;
        sum += little(directory, entry + 24, 4);
        entry += kDirectoryEntrySize + little(directory, entry + 28, 2) +
                 little(directory, entry + 30, 2) + little(directory, entry + 32, 2);
        if (entry > directory.size())
            return 0;
    }
    return sum;
}

}  // namespace

std::uint64_t estimatedWork(const std::string &path)
{
    std::optional<platform::RegularFile> file = platform::RegularFile::open(path);
    if (!file)
        return 0;
    std::uint64_t sum = directorySum(*file);
    return sum > 0 ? sum : file->size();
}

bool wholePackage(const std::string &path)
{
    std::optional<platform::RegularFile> file = platform::RegularFile::open(path);
    if (!file)
        return false;
    std::optional<EndRecord> record = findEndRecord(*file);
    if (!record)
        return false;
    if (marksZip64(*record))
        return true;
    std::string signature;
    return std::uint64_t{record->directoryOffset} + record->directorySize <= record->offset &&
           (record->entries == 0 ||
            (file->read(record->directoryOffset, 4, signature) &&
             little(signature, 0, 4) == kDirectoryEntrySignature));
}

}  // namespace xps2pdf
