// The engine tool, run as a real process: its failures are named in a
// sentence, never answered with the usage listing.
#include "run_program.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;

TEST(EngineTool, NamesWhatFailedWithoutTheUsageListing)
{
    ScratchDir scratch;
    std::string missing = scratch / "missing.xps";
    std::string out = "-sOutputFile=" + (scratch / "out.pdf");
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-dNOPAUSE", "-sDEVICE=pdfwrite", out, missing}, "Unable to open " + missing + " for reading.\n"},
        {{"-dNOPAUSE", "-sDEVICE=nosuchdevice", out, missing}, "Unknown device name nosuchdevice."},
    };
    for (const auto &c : cases) {
        ProgramResult result = runProgram(builtProgram("xps2pdf-engine"), c.args, scratch.path());
        EXPECT_EQ(result.exitStatus, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Usage:"), std::string::npos) << result.err;
        EXPECT_FALSE(fileExists(scratch / "out.pdf"));
    }
}

}  // namespace
