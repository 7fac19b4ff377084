// The id of one request, in its X-Request-Id header, its log block and its
// report line, so that an answer can be found again in both. A proxy in
// front may send its own id, which is kept when it is a plain token;
// otherwise the service makes one from the system's random source.
#pragma once

#include <string>

namespace xps2pdf {

// given, when it is 1 to 64 letters, digits, '-', '_' or '.'; else a new id
// of 32 hexadecimal digits.
std::string requestId(const std::string &given);

}  // namespace xps2pdf
