/*
 * Works on the descriptors rather than on stdio's objects, so output from code that bypasses stdio
 * is caught too. The constructor swaps the descriptors, and the destructor swaps them back before
 * it reads the file into the sink.
 */
#include "stream_capture.h"

#include <unistd.h>

namespace engine {

StandardStreamCapture::StandardStreamCapture(std::string &sink) : sink_(sink)
{
    // Text buffered before the capture would otherwise be flushed into the file.
    std::fflush(stdout);
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr)
        return;
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDOUT_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
}

StandardStreamCapture::~StandardStreamCapture()
{
    if (file_ == nullptr)
        return;
    // Must come before the descriptors are restored, or buffered text would miss the sink.
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_out_ >= 0) {
        dup2(saved_out_, STDOUT_FILENO);
        close(saved_out_);
    }
    if (saved_err_ >= 0) {
        dup2(saved_err_, STDERR_FILENO);
        close(saved_err_);
    }
    std::rewind(file_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
        sink_.append(buffer, n);
    std::fclose(file_);
}

}  // namespace engine
