// The options of a conversion request, from its query and its form fields,
// into the settings of the conversion. They are named like the long options,
// with words for the letter switches (title for -t, rotate for -z,
// resolution for -x and -y, owner-password for -n...). Where the letter
// switches are lenient (a rotation of 45 degrees is none, an unknown switch
// is passed over), a request is refused with the reason: whoever sends it
// gets the reason back at once.
#pragma once

#include "settings.h"

#include <string>
#include <vector>

namespace xps2pdf {

// The names a request may use, in the order the help document lists them.
const std::vector<std::string> &requestOptionNames();

// Sets the option name to value in settings. Returns an empty text, or why
// the option or its value is refused.
std::string applyRequestOption(const std::string &name, const std::string &value,
                               ConversionSettings &settings);

// Applies every option, in order; an option given twice is refused. Then the
// combinations the command line refuses are refused too. Returns an empty
// text, or the first reason met.
std::string applyRequestOptions(const std::vector<std::pair<std::string, std::string>> &options,
                                ConversionSettings &settings);

}  // namespace xps2pdf
