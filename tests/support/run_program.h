// Runs a program of ours to completion and collects what it printed.
#pragma once

#include <map>
#include <string>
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

// The path of one of our built programs, such as "xps2pdf".
std::string builtProgram(const std::string &name);

}  // namespace testing_support
