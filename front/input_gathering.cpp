#include "input_gathering.h"

namespace xps2pdf {

// Placeholder until gathering lands.
void gather(const std::string &, bool, InputQueue &) {}

}  // namespace xps2pdf
