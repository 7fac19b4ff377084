/*
 * Plans by text alone and touches no file: an empty output path selects BesideInput, any other
 * Invalid, and a planned name serves unchanged as the final one.
 */
#include "output_planning.h"

namespace xps2pdf {

// Placeholders until output planning lands.
OutputMode classify(std::string &outputPath)
{
    return outputPath.empty() ? OutputMode::BesideInput : OutputMode::Invalid;
}

std::string plannedPath(const InputEntry &entry, OutputMode, const ConversionSettings &)
{
    return entry.path.substr(0, entry.path.rfind('.')) + ".pdf";
}

std::string finalName(const std::string &planned, bool)
{
    return planned;
}

void createFolderChain(const std::string &) {}

}  // namespace xps2pdf
