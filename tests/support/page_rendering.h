// Pages of a PDF as the poppler renderer draws them, to see what a page
// shows rather than how its content is written.
#pragma once

#include <string>

namespace testing_support {

// An RGB picture of a page: pdftoppm's PPM file.
struct Rendering {
    int width = 0;
    int height = 0;
    std::string pixels;  // RGB, rows top to bottom

    // The samples of the pixel at column x, row y (0 to 255 each).
    int red(int x, int y) const { return sample(x, y, 0); }
    int green(int x, int y) const { return sample(x, y, 1); }
    int blue(int x, int y) const { return sample(x, y, 2); }

private:
    int sample(int x, int y, int component) const;
};

// Page pageIndex (from 0) of pdf rendered at dpi pixels per inch, through
// files in folder; only the top left width x height pixels when both are
// given. Throws when pdftoppm fails or writes no picture.
Rendering renderPage(const std::string &pdf, int pageIndex, int dpi, const std::string &folder,
                     int width = 0, int height = 0);

}  // namespace testing_support
