/*
 * Turns the bytes of a zip archive into named, unpacked parts, working back from the end record:
 * that gives the central directory's place, each directory record leads to a local entry, and the
 * entry's data is copied or inflated. Methods and sizes come from the directory, while the local
 * header only tells where the data starts. Packing parts again is left to ZipWriter.
 */
#include "zip_reader.h"

#include "zip_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <zlib.h>

namespace testing_support {
namespace {

std::uint32_t read16(const std::string &bytes, std::size_t at)
{
    // The casts keep bytes from 0x80 up from sign-extending into the higher bits; callers check
    // the range first.
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t read32(const std::string &bytes, std::size_t at)
{
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

bool inflateRaw(const std::string &in, std::size_t expected, std::string &out)
{
    // Never more than deflate can expand to: the sizes in the archive may be
    // damaged themselves.
    std::size_t limit = std::min<std::size_t>(expected, in.size() * 1032 + 1024);
    // Ten bytes of input that claim 4 GiB get a buffer of 10 * 1032 + 1024 = 11344 bytes.
    out.assign(limit, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef *>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    int code = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    // Z_BUF_ERROR covers input that stops early and output that fills the limit; what was inflated
    // until then is kept.
    return code == Z_STREAM_END || code == Z_BUF_ERROR || code == Z_OK;
}

}  // namespace

bool readZip(const std::string &bytes, std::vector<ZipPart> &parts)
{
    parts.clear();
    if (bytes.size() < 22)
        return false;
    std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > bytes.size())
        return false;
    std::size_t count = read16(bytes, end + 10);
    std::size_t at = read32(bytes, end + 16);
    for (std::size_t i = 0; i < count; ++i) {
        if (at + 46 > bytes.size() || read32(bytes, at) != 0x02014b50)
            return false;
        std::uint32_t method = read16(bytes, at + 10);
        std::size_t compressed = read32(bytes, at + 20);
        std::size_t size = read32(bytes, at + 24);
        std::size_t nameLength = read16(bytes, at + 28);
        std::size_t extra = read16(bytes, at + 30);
        std::size_t comment = read16(bytes, at + 32);
        std::size_t local = read32(bytes, at + 42);
        if (at + 46 + nameLength > bytes.size() || local + 30 > bytes.size())
            return false;
        ZipPart part{bytes.substr(at + 46, nameLength), {}};
        // The local name and extra lengths can differ from the directory's, so they are read again
        // here.
        std::size_t data = local + 30 + read16(bytes, local + 26) + read16(bytes, local + 28);
        // Testing data first keeps the subtraction from wrapping below zero.
        if (data > bytes.size() || compressed > bytes.size() - data)
            return false;
        std::string raw = bytes.substr(data, compressed);
        if (method == 0)
            part.data = raw;
        else if (method != 8 || !inflateRaw(raw, size, part.data))
            return false;
        parts.push_back(std::move(part));
        at += 46 + nameLength + extra + comment;
    }
    return !parts.empty();
}

std::string writeZip(const std::vector<ZipPart> &parts, bool stored)
{
    ZipWriter zip;
    for (const ZipPart &part : parts)
        zip.add(part.name, part.data, stored);
    return zip.finish();
}

}  // namespace testing_support
