/*
 * Runs PDFBox's PDF/A-1b validator in a Java process of its own and turns what it prints into a
 * report. preflightMissing goes through the same list of jars that makes up the class path, so it
 * tells beforehand whether a run has what it needs. preflight itself leaves out that check and
 * reads the verdict and error codes from the run's standard output.
 */
#include "preflight.h"

#include "run_program.h"

#include <filesystem>
#include <sstream>

namespace testing_support {

namespace {

const char kJava[] = "/usr/bin/java";
const char kJars[] = "/usr/share/java/";
// Preflight and what it needs at run time.
const char *const kClassPath[] = {"preflight.jar", "pdfbox2.jar",   "fontbox2.jar",        "xmpbox.jar",
                                  "commons-logging.jar", "jaxb-api.jar", "javax.activation.jar"};

std::string classPath()
{
    std::string path;
    for (const char *jar : kClassPath)
        path += (path.empty() ? "" : ":") + std::string(kJars) + jar;
    return path;
}

}  // namespace

std::optional<std::string> preflightMissing()
{
    if (!std::filesystem::exists(kJava))
        return std::string("no Java at ") + kJava + " (scripts/setup-system.sh installs it)";
    for (const char *jar : kClassPath) {
        if (!std::filesystem::exists(std::string(kJars) + jar))
            return std::string("no ") + kJars + jar + " (scripts/setup-system.sh installs it)";
    }
    return std::nullopt;
}

PreflightReport preflight(const std::string &pdf)
{
    // The validator runs in "/", so pdf has to be an absolute path.
    ProgramResult run =
        runProgram(kJava, {"-cp", classPath(), "org.apache.pdfbox.preflight.Validator_A1b", pdf}, "/");
    PreflightReport report;
    report.output = run.out + run.err;
    report.valid = run.exitStatus == 0 && run.out.find(" is a valid PDF/A-1b file") != std::string::npos;
    // Each error is a line "CODE : description".
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // In "1.4 : text" the first character that is no digit or dot is the space at 3, where the
        // separator starts, so "1.4" is kept. "Note : text" fails at 0 and is skipped.
        std::size_t colon = line.find(" : ");
        if (colon != std::string::npos && colon > 0 &&
            line.find_first_not_of("0123456789.") >= colon)
            report.errors.push_back(line.substr(0, colon));
    }
    return report;
}

}  // namespace testing_support
