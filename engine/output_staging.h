// The output of one engine call goes to a temporary file beside the named
// output and takes the output's name only once the call has written a
// complete document, so a failed call never leaves a truncated file behind and
// never destroys a file that was already there.
#pragma once

#include <string>
#include <vector>

namespace engine {

class OutputStaging {
public:
    OutputStaging() = default;
    OutputStaging(const OutputStaging &) = delete;
    OutputStaging &operator=(const OutputStaging &) = delete;
    ~OutputStaging();

    // Rewrites every output-file switch in args ("-sOutputFile=NAME", "-o
    // NAME", "-oNAME") to name the temporary file. Names that the engine
    // treats as devices ("-", "|command", "%device%") are left alone and
    // nothing is staged. Returns false, with a message, when the temporary
    // file cannot be created (the output's folder is missing or read-only).
    bool prepare(std::vector<std::string> &args, std::string &messages);

    // Gives the temporary file the output's name. Returns false, with a
    // message, when that fails (the temporary file is then removed).
    bool commit(std::string &messages);

    // Removes the temporary file.
    void discard();

    bool staged() const { return fd_ >= 0; }

private:
    std::string final_path_;
    std::string temp_path_;
    int fd_ = -1;
};

}  // namespace engine
