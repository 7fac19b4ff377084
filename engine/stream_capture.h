// While alive, everything written to the process's standard output and
// standard error file descriptors goes into an anonymous file instead; the
// destructor restores both and appends what was written to a text.
#pragma once

#include <cstdio>
#include <string>

namespace engine {

class StandardStreamCapture {
public:
    explicit StandardStreamCapture(std::string &sink);
    StandardStreamCapture(const StandardStreamCapture &) = delete;
    StandardStreamCapture &operator=(const StandardStreamCapture &) = delete;
    ~StandardStreamCapture();

private:
    std::string &sink_;
    std::FILE *file_ = nullptr;
    int saved_out_ = -1;
    int saved_err_ = -1;
};

}  // namespace engine
