#include "conversion_jobs.h"

namespace xps2pdf {

// Placeholders until the conversion jobs land.
EngineCall defaultEngine()
{
    return [](std::vector<std::string> &) { return -1; };
}

std::vector<std::string> engineArguments(const ConversionSettings &, const std::string &,
                                         const std::vector<std::string> &)
{
    return {};
}

bool singleJob(const std::string &, const std::string &, const ConversionSettings &, RunLog &,
               const EngineCall &)
{
    return false;
}

bool mergeJob(const std::string &, const InputQueue &, const ConversionSettings &, RunLog &,
              const EngineCall &)
{
    return false;
}

}  // namespace xps2pdf
