// Writes zip archives in memory: the container of every XPS package.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class ZipWriter {
public:
    // Adds a file; deflated unless stored is true.
    void add(const std::string &name, const std::string &content, bool stored = false);

    // The whole archive: local entries, central directory, end record.
    std::string finish() const;

private:
    struct Entry {
        std::string name;
        std::string data;  // as stored in the archive
        unsigned long crc;
        std::size_t size;
        bool deflated;
    };
    std::vector<Entry> entries_;
};

}  // namespace testing_support
