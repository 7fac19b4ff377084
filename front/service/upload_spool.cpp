/*
 * Writes a request's documents to disk under one shared byte limit. startDocument must succeed
 * before write, which adds to the document started last; the folder is made with the first
 * document and reused for the rest.
 */
#include "service/upload_spool.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace xps2pdf {

bool UploadSpool::startDocument(std::string &problem)
{
    if (!folder_) {
        folder_ = std::make_unique<platform::PrivateTemporaryFolder>("xps2pdf-upload-");
        if (!folder_->made()) {
            problem = folder_->problem();
            // Dropping the folder object keeps outputPath() empty and lets a later call try again.
            folder_.reset();
            return false;
        }
        folderDescriptor_.reset(open(folder_->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folderDescriptor_.valid()) {
            problem = std::string("cannot open the upload folder: ") + std::strerror(errno);
            return false;
        }
    }
    std::string name = "document-" + std::to_string(documents_.size() + 1) + ".xps";
    // The file is created relative to the open folder, and O_EXCL makes an existing file or link
    // of that name an error.
    current_.reset(openat(folderDescriptor_.get(), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!current_.valid()) {
        problem = std::string("cannot create the upload's file: ") + std::strerror(errno);
        return false;
    }
    documents_.push_back(folder_->pathOf(name));
    return true;
}

UploadSpool::Written UploadSpool::write(const char *data, std::size_t size, std::string &problem)
{
    // Comparing with the room left avoids a sum that could overflow. With a limit of 100 and 90
    // bytes kept, 10 more fit and 11 are refused whole, leaving bytes_ unchanged.
    if (size > limit_ - bytes_ || bytes_ > limit_)
        return Written::TooLarge;
    if (!current_.valid()) {
        problem = "no document was started";
        return Written::Failed;
    }
    bytes_ += size;
    while (size > 0) {
        ssize_t done = ::write(current_.get(), data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A write of zero bytes sets no errno, so it is told as a full disk.
            problem = std::string("cannot keep the upload: ") + std::strerror(done < 0 ? errno : ENOSPC);
            return Written::Failed;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return Written::Kept;
}

std::string UploadSpool::outputPath() const
{
    return folder_ ? folder_->pathOf("converted.pdf") : std::string();
}

void UploadSpool::remove()
{
    // The descriptors into the folder are let go before the folder itself.
    current_.reset();
    folderDescriptor_.reset();
    folder_.reset();
}

}  // namespace xps2pdf
