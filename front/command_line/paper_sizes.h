// Paper sizes as --paper names them: a4, a3, a5, letter, legal, or
// WIDTHxHEIGHT with a unit (pt, mm or in) after the height, or after each
// number ("210x297mm", "8.5inx11in", "300x200pt").
#pragma once

#include <optional>
#include <string>

namespace xps2pdf {

struct PaperSize {
    double width = 0;   // points
    double height = 0;  // points
};

// The size text names, or nothing with the reason in problem.
std::optional<PaperSize> readPaperSize(const std::string &text, std::string &problem);

}  // namespace xps2pdf
