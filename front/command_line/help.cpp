/*
 * Writes the usage text and the versions through one function that reports failed output, finds
 * the help document on disk, and shows it on the desktop or, failing that, as text on standard
 * output.
 */
#include "command_line/help.h"

#include "build_settings.h"
#include "command_line/help_document.h"
#include "usage_text.h"

#include "file_system.h"
#include "shell_open.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace xps2pdf {

namespace {

bool printOut(const std::string &text)
{
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // The flush stands first so that it runs even after a short write; a full disk may show only
    // there, when buffered text goes out.
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

}  // namespace

bool printUsage()
{
    return printOut(kUsageText);
}

bool printVersion()
{
    return printOut(std::string("xps2pdf ") + kProgramVersion + "\nengine: " + kEngineVersion + "\n");
}

std::string helpDocumentPath(const std::string &moduleFolder)
{
    // The name is appended directly, so moduleFolder must end with a separator.
    std::string beside = moduleFolder + "help.html";
    std::string installed = platform::makeAbsolute(moduleFolder + kInstalledHelpFromProgram);
    if (!platform::fileExists(beside) && platform::fileExists(installed))
        return installed;
    return beside;
}

std::string showHelpDocument(const std::string &helpPath, bool standardOutputTaken)
{
    std::string problem;
    platform::Opened opened = platform::openDocument(helpPath, problem);
    if (opened == platform::Opened::Started)
        return std::string();
    // Text printed now would land inside the PDF, so the reason is handed back instead.
    if (standardOutputTaken)
        return problem;
    std::ifstream file(helpPath, std::ios::binary);
    std::ostringstream html;
    // Nothing could be read from a missing file or from a folder.
    if (!file || !(html << file.rdbuf()))
        printUsage();
    else
        printOut(helpAsPlainText(html.str()));
    return opened == platform::Opened::Failed ? problem : std::string();
}

}  // namespace xps2pdf
