// Runs a program of ours to completion and collects what it printed.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct ProgramResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string out;      // standard output
    std::string err;      // standard error
};

// Runs program with args (without the program name) in workingDir, with the
// environment of the test plus the given changes (an empty value unsets the
// variable). Standard input is empty.
ProgramResult runProgram(const std::string &program, const std::vector<std::string> &args,
                         const std::string &workingDir,
                         const std::map<std::string, std::string> &environment = {});

// A program of ours started in the background in workingDir, with empty
// standard input and its output discarded (standard error goes to errorFile
// when one is named). It starts with the default action
// for every signal, whatever the test inherited. The destructor kills it if
// it is still running.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string &program, const std::vector<std::string> &args,
                      const std::string &workingDir, const std::string &errorFile = "");
    BackgroundProgram(const BackgroundProgram &) = delete;
    BackgroundProgram &operator=(const BackgroundProgram &) = delete;
    ~BackgroundProgram();

    pid_t pid() const { return pid_; }

    // Waits up to timeout for the program to end. Returns its wait status
    // (as waitpid gives it), or nothing when it is still running.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The path of one of our built programs, such as "xps2pdf".
std::string builtProgram(const std::string &name);

// Waits up to limit for done to hold, looking every 20 ms. The limits are far
// above what anything tested takes, so that a slow machine only makes a test
// slower. Returns false when the limit passed first.
bool waitUntil(const std::function<bool()> &done,
               std::chrono::milliseconds limit = std::chrono::minutes(2));

}  // namespace testing_support
