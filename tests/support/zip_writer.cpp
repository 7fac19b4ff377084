/*
 * Packs each file when it is added and keeps the result in memory, so that finish only has to lay
 * out headers and bytes. Deflated content goes through RawDeflater, whole or in pieces, with its
 * CRC taken over the unpacked bytes. A file must be added before pad can alter it, and a change of
 * level touches later files only. finish builds local entries and directory records side by side
 * in one pass, then appends the directory and the end records; it changes no entry, so one writer
 * can be finished in both layouts.
 */
#include "zip_writer.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace testing_support {

namespace {

// Low byte first, and higher bits are dropped: 65537 is written as 1.
void put16(std::string &out, unsigned value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string &out, unsigned long value)
{
    put16(out, value & 0xffff);
    put16(out, (value >> 16) & 0xffff);
}

void put64(std::string &out, unsigned long long value)
{
    put32(out, value & 0xffffffffu);
    put32(out, value >> 32);
}

// In a 32-bit field this value says that the real one is in the ZIP64 extra field, so a size or
// offset equal to it already counts as too large.
constexpr unsigned long kZip64Mark = 0xffffffffu;

// Raw deflate data, as zip stores it (no zlib header), made piece by piece.
class RawDeflater {
public:
    explicit RawDeflater(int level)
    {
        if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~RawDeflater() { deflateEnd(&stream_); }
    // A copy would share zlib's internal state, and both destructors would end it.
    RawDeflater(const RawDeflater &) = delete;
    RawDeflater &operator=(const RawDeflater &) = delete;

    // Deflates the piece (of less than 4 GiB) after those before it; the
    // last piece ends the data.
    void feed(const std::string &piece, bool last)
    {
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        stream_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
        stream_.avail_in = static_cast<uInt>(piece.size());
        int result;
        // A full output buffer may mean that more is waiting, so deflate runs again until it
        // leaves room; the last piece also runs until Z_STREAM_END, which writes the end of the
        // stream.
        do {
            stream_.next_out = reinterpret_cast<Bytef *>(&output_[0]);
            stream_.avail_out = static_cast<uInt>(output_.size());
            result = deflate(&stream_, flush);
            // Z_BUF_ERROR is let through: it only means there was nothing left to do, as when the
            // previous round filled the buffer exactly.
            if (result == Z_STREAM_ERROR)
                throw std::runtime_error("deflate failed");
            data.append(output_, 0, output_.size() - stream_.avail_out);
        } while (stream_.avail_out == 0 || (last && result != Z_STREAM_END));
    }

    std::string data;

private:
    z_stream stream_{};
    std::string output_ = std::string(1 << 18, '\0');
};

unsigned long crcAfter(unsigned long crc, const std::string &bytes)
{
    return crc32(crc, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size()));
}

}  // namespace

void ZipWriter::add(const std::string &name, const std::string &content, bool stored)
{
    Entry entry;
    entry.name = name;
    entry.crc = crcAfter(crc32(0, Z_NULL, 0), content);
    entry.size = content.size();
    entry.deflated = !stored;
    if (stored) {
        entry.data = content;
    } else {
        RawDeflater deflater(level_);
        deflater.feed(content, true);
        entry.data = std::move(deflater.data);
    }
    entries_.push_back(std::move(entry));
}

void ZipWriter::addRepeated(const std::string &name, const std::string &head, const std::string &unit,
                            std::size_t times, const std::string &tail)
{
    if (unit.empty() && times > 0)
        throw std::invalid_argument("an empty unit repeated");
    Entry entry;
    entry.name = name;
    entry.crc = crc32(0, Z_NULL, 0);
    entry.size = head.size() + tail.size() + 1ull * unit.size() * times;
    entry.deflated = true;
    RawDeflater deflater(level_);
    // The CRC and the deflater must see the same bytes in the same order, so each piece goes
    // through here.
    auto feed = [&](const std::string &piece, bool last) {
        entry.crc = crcAfter(entry.crc, piece);
        deflater.feed(piece, last);
    };
    feed(head, false);
    // The unit in pieces of about a mebibyte.
    const std::size_t perPiece = unit.empty() ? 1 : std::max<std::size_t>(1, (1u << 20) / unit.size());
    std::string piece;
    for (std::size_t i = 0; i < std::min(perPiece, times); ++i)
        piece += unit;
    // With a 4-byte unit, perPiece is 262144; 600000 times makes two full pieces and a last one of
    // 75712 units, cut to 302848 bytes.
    for (std::size_t done = 0; done < times; done += perPiece)
        feed(times - done >= perPiece ? piece : piece.substr(0, (times - done) * unit.size()), false);
    // Fed even when tail is empty, since this call is what ends the deflate stream.
    feed(tail, true);
    entry.data = std::move(deflater.data);
    entries_.push_back(std::move(entry));
}

void ZipWriter::pad(const std::string &name, std::size_t emptyBlocks, std::size_t claimedSize)
{
    for (Entry &entry : entries_) {
        if (entry.name != name || !entry.deflated)
            continue;
        // The explicit length is needed because the bytes start with a zero. Each block ends on a
        // byte boundary and is not final, so the entry's own stream can follow directly.
        std::string emptyBlock("\x00\x00\x00\xff\xff", 5);  // not final, stored, length 0
        std::string padding;
        padding.reserve(emptyBlocks * emptyBlock.size());
        for (std::size_t i = 0; i < emptyBlocks; ++i)
            padding += emptyBlock;
        // The CRC stays as it was, since the blocks add nothing to the inflated content; 1000 of
        // them add 5000 bytes to the packed data.
        entry.data = padding + entry.data;
        entry.size = claimedSize;
        return;
    }
    throw std::runtime_error("no deflated entry " + name);
}

std::string ZipWriter::finish(Directory layout) const
{
    const bool zip64 = layout == Directory::Zip64;
    std::string archive;
    std::string directory;
    for (const Entry &entry : entries_) {
        // Taken before the local header is written, as the directory record must point at that
        // header's first byte.
        unsigned long long offset = archive.size();
        unsigned method = entry.deflated ? 8 : 0;
        // An entry of 4 GiB or more states its sizes in its local header's
        // ZIP64 field too.
        const bool large = entry.size >= kZip64Mark || entry.data.size() >= kZip64Mark;
        if ((large || offset >= kZip64Mark) && !zip64)
            throw std::length_error("an entry of 4 GiB or more, or past 4 GiB, needs the ZIP64 directory");

        put32(archive, 0x04034b50);
        put16(archive, large ? 45 : 20);  // version needed
        put16(archive, 0);   // flags
        put16(archive, method);
        put16(archive, 0);   // time
        put16(archive, 0x21);  // date: 1980-01-01
        put32(archive, entry.crc);
        put32(archive, large ? kZip64Mark : entry.data.size());
        put32(archive, large ? kZip64Mark : entry.size);
        put16(archive, entry.name.size());
        // The field takes 20 bytes: id and length of 2 each, then two 8-byte sizes, the unpacked
        // one first.
        put16(archive, large ? 20 : 0);
        archive += entry.name;
        if (large) {
            put16(archive, 0x0001);
            put16(archive, 16);
            put64(archive, entry.size);
            put64(archive, entry.data.size());
        }
        archive += entry.data;

        put32(directory, 0x02014b50);
        put16(directory, 20);  // version made by
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, entry.crc);
        // In the ZIP64 layout even small entries carry the mark in both sizes and the offset, so
        // the extra field has the same three values in every record: 4 + 3 * 8 = 28 bytes.
        put32(directory, zip64 ? kZip64Mark : entry.data.size());
        put32(directory, zip64 ? kZip64Mark : entry.size);
        put16(directory, entry.name.size());
        put16(directory, zip64 ? 28 : 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, zip64 ? kZip64Mark : offset);
        directory += entry.name;
        if (zip64) {
            put16(directory, 0x0001);
            put16(directory, 24);
            put64(directory, entry.size);
            put64(directory, entry.data.size());
            put64(directory, offset);
        }
    }
    // Read before the directory is appended, so it is the place where the directory starts.
    unsigned long long directory_offset = archive.size();
    archive += directory;
    if (zip64) {
        unsigned long long end64 = archive.size();
        put32(archive, 0x06064b50);
        // The record has 56 bytes, and its signature and this field, 12 together, are not counted.
        put64(archive, 44);  // the size of the rest of this record
        put16(archive, 45);
        put16(archive, 45);
        put32(archive, 0);
        put32(archive, 0);
        put64(archive, entries_.size());
        put64(archive, entries_.size());
        put64(archive, directory.size());
        put64(archive, directory_offset);
        put32(archive, 0x07064b50);
        put32(archive, 0);
        // The locator points back at the ZIP64 end record, whose place was noted before it was
        // written.
        put64(archive, end64);
        put32(archive, 1);
    }
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    // In the classic layout put16 keeps the low 16 bits of the count; in the ZIP64 one the marks
    // send readers to the record above.
    put16(archive, zip64 ? 0xffff : entries_.size());
    put16(archive, zip64 ? 0xffff : entries_.size());
    put32(archive, zip64 ? kZip64Mark : directory.size());
    put32(archive, zip64 ? kZip64Mark : directory_offset);
    put16(archive, 0);
    return archive;
}

}  // namespace testing_support
