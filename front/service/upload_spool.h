// Where the documents of one request are written as they arrive: a private
// temporary folder (only this user may enter it) of its own, with a file for
// each document under a name the spool makes (never one the request gave),
// and the PDF's place beside them. The folder goes with everything in it
// when the spool does, whichever way the request ended.
#pragma once

#include "file_descriptor.h"
#include "private_temporary_folder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xps2pdf {

class UploadSpool {
  public:
    // limit: the bytes all documents together may have.
    explicit UploadSpool(std::uint64_t limit) : limit_(limit) {}

    // Starts the next document. False, with the reason, when its file cannot
    // be made.
    bool startDocument(std::string &problem);

    enum class Written { Kept, TooLarge, Failed };
    // Adds data to the current document; past the limit nothing more is kept.
    Written write(const char *data, std::size_t size, std::string &problem);

    // The documents' files, in the order they came.
    const std::vector<std::string> &documents() const { return documents_; }
    std::uint64_t bytes() const { return bytes_; }
    // Where the PDF is to be written; empty before the first document.
    std::string outputPath() const;

    // Removes the folder and every file in it now.
    void remove();

  private:
    std::uint64_t limit_;
    std::uint64_t bytes_ = 0;
    std::unique_ptr<platform::PrivateTemporaryFolder> folder_;
    platform::FileDescriptor folderDescriptor_;
    platform::FileDescriptor current_;
    std::vector<std::string> documents_;
};

}  // namespace xps2pdf
