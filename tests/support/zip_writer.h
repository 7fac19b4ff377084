// Writes zip archives in memory: the container of every XPS package.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

class ZipWriter {
public:
    // Adds a file; deflated unless stored is true.
    void add(const std::string &name, const std::string &content, bool stored = false);

    // Adds a deflated file of head, unit repeated times times, and tail,
    // deflated piece by piece as it is made: for contents far larger than
    // what they pack to, which are never held whole. A file of 4 GiB or more
    // needs the ZIP64 directory.
    void addRepeated(const std::string &name, const std::string &head, const std::string &unit,
                     std::size_t times, const std::string &tail);

    // The files added from now on are deflated at zlib's default level, as
    // most writers do, instead of at its best.
    void useOrdinaryDeflate() { level_ = -1; }

    // Makes the added deflated file named an entry that declares far more
    // than it holds: its Deflate data starts with emptyBlocks empty stored
    // blocks (five bytes each, inflating to nothing) and its records claim
    // claimedSize bytes.
    void pad(const std::string &name, std::size_t emptyBlocks, std::size_t claimedSize);

    // How the end of the archive states the directory's place and size.
    enum class Directory {
        Classic,  // the end record alone: 16-bit count (wrapping round), 32-bit offsets
        Zip64,    // the ZIP64 end record and locator too, and every record's
                  // sizes and offset in its ZIP64 extra field
    };

    // The whole archive: local entries, central directory, end record(s).
    std::string finish(Directory directory = Directory::Classic) const;

private:
    struct Entry {
        std::string name;
        std::string data;  // as stored in the archive
        unsigned long crc;
        std::size_t size;
        bool deflated;
    };
    std::vector<Entry> entries_;
    int level_ = 9;
};

}  // namespace testing_support
