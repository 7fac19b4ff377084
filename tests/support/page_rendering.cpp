/*
 * Runs pdftoppm on a single page, then parses the binary PPM it leaves in the folder into a
 * Rendering. The colour accessors all go through one bounds-checked lookup in that buffer.
 */
#include "page_rendering.h"

#include "run_program.h"
#include "scratch_dir.h"

#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testing_support {

// In a picture 10 pixels wide, green (component 1) of pixel (2, 1) is byte (10 + 2) * 3 + 1 = 37.
int Rendering::sample(int x, int y, int component) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw std::out_of_range("pixel " + std::to_string(x) + "," + std::to_string(y) +
                                " outside the rendering");
    return static_cast<unsigned char>(pixels[(std::size_t(y) * width + x) * 3 + component]);
}

Rendering renderPage(const std::string &pdf, int pageIndex, int dpi, const std::string &folder,
                     int width, int height)
{
    std::string prefix = folder + "/page";
    // pdftoppm counts pages from 1. With -singlefile it adds no page number to the name, so the
    // file is page.ppm whatever the page.
    std::string page = std::to_string(pageIndex + 1);
    std::vector<std::string> args = {"-r", std::to_string(dpi), "-f", page, "-l", page, "-singlefile"};
    if (width > 0 && height > 0)
        args.insert(args.end(), {"-x", "0", "-y", "0", "-W", std::to_string(width), "-H", std::to_string(height)});
    args.insert(args.end(), {pdf, prefix});
    ProgramResult result = runProgram("/usr/bin/pdftoppm", args, folder);
    if (result.exitStatus != 0)
        throw std::runtime_error("pdftoppm failed on " + pdf + ": " + result.err);
    std::istringstream file(readFile(prefix + ".ppm"));
    std::string magic;
    int maximum = 0;
    Rendering rendering;
    file >> magic >> rendering.width >> rendering.height >> maximum;
    // Exactly one whitespace byte parts the header from the samples. Skipping more could swallow
    // samples that happen to have a whitespace value.
    file.get();
    rendering.pixels.assign(std::istreambuf_iterator<char>(file), {});
    if (magic != "P6" || maximum != 255 ||
        rendering.pixels.size() != std::size_t(rendering.width) * rendering.height * 3)
        throw std::runtime_error("pdftoppm wrote no RGB picture of " + pdf);
    return rendering;
}

}  // namespace testing_support
