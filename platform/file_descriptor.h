// An open file descriptor that closes itself, and writing all of a text to one.
#pragma once

#include <string>

namespace platform {

// One open file descriptor, closed when the object goes away.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Writes all of data to fd, going on after interruptions. False when the
// write fails (the disk is full, the reader has gone).
bool writeAll(int fd, const std::string &data);

}  // namespace platform
