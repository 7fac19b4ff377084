// Standard input and output stand in a run as files of their own (see
// ConversionSettings); what the run tells names them "-".
#pragma once

#include "settings.h"

#include <string>

namespace xps2pdf {

// text (a path, a message) with the files that stand in for standard input
// and output named "-".
std::string withStreamsNamed(std::string text, const ConversionSettings &settings);

}  // namespace xps2pdf
