/*
 * Turns the text of a paper size into a width and height in points. The lower-cased text is first
 * looked up among the named sizes; failing that, it is split at its first "x", and each side is
 * read as a number with a unit, scaled to points and checked against a range.
 */
#include "command_line/paper_sizes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace xps2pdf {

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;

struct NamedPaper {
    const char *name;
    double width, height;  // points
};

const NamedPaper kNamedPapers[] = {
    {"a3", 297 * kPointsPerMillimetre, 420 * kPointsPerMillimetre},
    {"a4", 210 * kPointsPerMillimetre, 297 * kPointsPerMillimetre},
    {"a5", 148 * kPointsPerMillimetre, 210 * kPointsPerMillimetre},
    {"letter", 612, 792},
    {"legal", 612, 1008},
};

// Points per unit, or 0 for no unit of ours.
double pointsPer(const std::string &unit)
{
    if (unit == "pt")
        return 1;
    if (unit == "mm")
        return kPointsPerMillimetre;
    if (unit == "in")
        return 72;
    return 0;
}

// A positive decimal number and the letters after it ("8.5in"): false when
// text is not one.
bool readLength(const std::string &text, double &number, std::string &unit)
{
    std::size_t end = 0;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
        ++end;
    std::string digits = text.substr(0, end);
    // A sign, a space or a missing number leaves digits empty, so "-5mm" is refused here.
    if (digits.empty() || std::count(digits.begin(), digits.end(), '.') > 1 || digits == ".")
        return false;
    number = std::strtod(digits.c_str(), nullptr);
    unit = text.substr(end);
    // Refuses zero; the unit is not judged here, so the caller must check it.
    return number > 0;
}

}  // namespace

std::optional<PaperSize> readPaperSize(const std::string &text, std::string &problem)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const NamedPaper &paper : kNamedPapers) {
        if (lower == paper.name)
            return PaperSize{paper.width, paper.height};
    }
    // Set before parsing so that both early returns below carry it; the range check replaces it
    // and success clears it.
    problem = "'" + text + "' is not a paper size (a4, a3, a5, letter, legal, or WIDTHxHEIGHT "
                           "with pt, mm or in)";
    std::size_t cross = lower.find('x');
    if (cross == std::string::npos)
        return std::nullopt;
    double width = 0, height = 0;
    std::string widthUnit, heightUnit;
    // The height must have a known unit, so "300x200" is refused, while the width may go without.
    if (!readLength(lower.substr(0, cross), width, widthUnit) ||
        !readLength(lower.substr(cross + 1), height, heightUnit) || pointsPer(heightUnit) == 0 ||
        (!widthUnit.empty() && pointsPer(widthUnit) == 0))
        return std::nullopt;
    // A bare width borrows the height's unit: "210x297mm" gives about 595.3 by 841.9 points.
    width *= pointsPer(widthUnit.empty() ? heightUnit : widthUnit);
    height *= pointsPer(heightUnit);
    // The engine takes paper from a point to about 70 m a side.
    if (width < 1 || height < 1 || width > 200000 || height > 200000) {
        problem = "'" + text + "' is not a paper size from 1 pt to 200000 pt a side";
        return std::nullopt;
    }
    problem.clear();
    return PaperSize{width, height};
}

}  // namespace xps2pdf
