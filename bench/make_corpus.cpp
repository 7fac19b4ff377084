// Writes the document folder that bench/run-bench.sh times: XPS and OpenXPS
// documents shaped like the output of office programs, printer drivers and
// scanners. Body text, tables and charts; large photographs as JPEG and PNG
// (with and without alpha); a scanned document; tiled image and visual
// brushes, gradients and opacity masks; a few long documents, among them a
// report printed through a printer driver (every glyph given by index), a
// longer one in the denser style of a desktop application's print path, and
// letters with a large logo on every page.
//
// The corpus is the same on every run: all randomness comes from fixed seeds.
// Prints one line per document written: its file name and its page count.
//
//   make-bench-corpus FOLDER
#include "fixed_random.h"
#include "font_glyphs.h"
#include "images.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const double kPi = 3.14159265358979323846;

using Random = testing_support::FixedRandom;

// ---------------------------------------------------------------------------
// Bitmaps that compress like photographs and scans.

// Smoothly interpolated random values on a grid of the given cell size.
class ValueNoise {
public:
    // The two spare columns and rows let at() read the neighbour to the right and below without a
    // bounds test: with width 100 and cell 8 there are 14 columns, and x = 99 reads columns 12 and
    // 13. Filling the grid takes columns times rows numbers from the shared generator, so the
    // order in which several noises are constructed is part of what fixes a picture.
    ValueNoise(int width, int height, int cell, Random &random)
        : cell_(cell), columns_(width / cell + 2), rows_(height / cell + 2)
    {
        values_.resize(static_cast<std::size_t>(columns_) * rows_);
        for (double &v : values_)
            v = random.uniform() * 2 - 1;
    }

    // Finds the grid cell holding the pixel and blends its four corner values, first along the top
    // and bottom edges, then between the two. The result stays within -1 to 1, as the corner
    // values do. x and y must lie inside the width and height given to the constructor, since the
    // grid index is not checked.
    double at(int x, int y) const
    {
        int cx = x / cell_, cy = y / cell_;
        double fx = smooth(double(x % cell_) / cell_), fy = smooth(double(y % cell_) / cell_);
        double top = lerp(value(cx, cy), value(cx + 1, cy), fx);
        double bottom = lerp(value(cx, cy + 1), value(cx + 1, cy + 1), fx);
        return lerp(top, bottom, fy);
    }

private:
    // The curve is flat at 0 and at 1, so neighbouring cells meet without a visible crease; plain
    // linear blending would show the grid. A quarter of the way across a cell counts as 0.156
    // instead of 0.25, and halfway stays 0.5.
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    static double lerp(double a, double b, double t) { return a + (b - a) * t; }
    double value(int cx, int cy) const { return values_[static_cast<std::size_t>(cy) * columns_ + cx]; }

    int cell_, columns_, rows_;
    std::vector<double> values_;
};

// Adding 0.5 before the truncating cast rounds to the nearest value. The clamp has to come before
// the cast, because converting a double outside the range of the target type is undefined: -3
// gives 0 and 300 gives 255.
unsigned char clampByte(double value)
{
    return static_cast<unsigned char>(std::clamp(value + 0.5, 0.0, 255.0));
}

// A landscape: a sky with clouds over hills of grass and earth, a sun, soft
// blobs of colour, and sensor grain in every pixel. Gray, RGB, or RGB with an
// alpha channel that fades out towards the edges (a vignetted cut-out).
Bitmap photo(int width, int height, int channels, std::uint64_t seed)
{
    // One generator feeds the noises, the sun, the tint and then the grain, in that order. Adding,
    // removing or moving a draw changes everything drawn after it, and so the bytes of the
    // finished image.
    Random random(seed);
    // Cell sizes follow the width, so a large and a small photo show features of similar relative
    // size. The lower limits keep cells from shrinking to nothing on small tiles: a width of 64
    // gives a coarse cell of 10, but a medium cell of 4 instead of 2.
    ValueNoise coarse(width, height, std::max(8, width / 6), random);
    ValueNoise medium(width, height, std::max(4, width / 24), random);
    ValueNoise fine(width, height, 6, random);
    ValueNoise detail(width, height, 2, random);  // grass, gravel, leaves
    double phase1 = random.uniform() * 2 * kPi, phase2 = random.uniform() * 2 * kPi;
    double sunX = width * (0.2 + 0.6 * random.uniform()), sunY = height * (0.1 + 0.2 * random.uniform());
    double sunRadius = std::min(width, height) * 0.08;
    double tint[3] = {random.uniform() * 30 - 15, random.uniform() * 30 - 15, random.uniform() * 30 - 15};

    std::vector<double> horizon(width);
    // The ground line is computed once per column as the sum of two waves. Their amplitudes add up
    // to 0.10, so it stays between 42% and 62% of the height and both sky and ground appear in the
    // picture.
    for (int x = 0; x < width; ++x) {
        double t = double(x) / width;
        horizon[x] = height * (0.52 + 0.07 * std::sin(2 * kPi * 1.3 * t + phase1) +
                               0.03 * std::sin(2 * kPi * 4.1 * t + phase2));
    }

    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = channels;
    bitmap.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    unsigned char *out = bitmap.pixels.data();
    for (int y = 0; y < height; ++y) {
        double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            double c = coarse.at(x, y), m = medium.at(x, y), f = fine.at(x, y),
                   d = detail.at(x, y);
            double rgb[3];
            // The medium noise shifts the ridge by up to 2% of the height either way, which
            // roughens the smooth wave. A ground pixel can therefore lie slightly above
            // horizon[x], where depth below comes out a little negative.
            if (y < horizon[x] + m * height * 0.02) {
                double cloud = std::max(0.0, c * 0.8 + m * 0.5) * 150 + d * 4;
                rgb[0] = 90 + 90 * v + cloud;
                rgb[1] = 140 + 70 * v + cloud;
                rgb[2] = 220 + 20 * v + cloud * 0.3;
                double dx = x - sunX, dy = y - sunY;
                // The sun is a Gaussian with sunRadius as its standard deviation, so it has no
                // hard rim: at that distance from the centre the glow is still 0.61, adding about
                // 73 to red. Sums above 255 are cut off later by clampByte.
                double glow = std::exp(-(dx * dx + dy * dy) / (2 * sunRadius * sunRadius));
                rgb[0] += 120 * glow;
                rgb[1] += 110 * glow;
                rgb[2] += 60 * glow;
            } else {
                // Runs from about 0 at the ridge to nearly 1 at the bottom row and brightens the
                // ground towards the viewer. The lower limit of 1 keeps the divisor from vanishing
                // in very small images.
                double depth = (y - horizon[x]) / std::max(1.0, height - horizon[x]);
                double patch = c * 40 + m * 30 + f * 18 + d * 28;
                rgb[0] = 70 + 60 * depth + patch + 25 * std::sin(x * 0.02 + c * 4);
                rgb[1] = 110 + 30 * depth + patch;
                rgb[2] = 40 + 20 * depth + patch * 0.5;
            }
            unsigned char *pixel = out + (static_cast<std::size_t>(y) * width + x) * channels;
            // The gray weights add up to 1, so the brightness range is kept. This branch takes one
            // grain number per pixel where the colour branch takes three, so the same seed gives
            // the same landscape in gray and in colour but different grain.
            if (channels == 1) {
                double gray = 0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2];
                pixel[0] = clampByte(gray + (random.uniform() - 0.5) * 18);
                continue;
            }
            // Grain is drawn separately for each of the three colours and reaches 9 levels either
            // way. This keeps neighbouring pixels from being equal over long stretches, which a
            // lossless coder would otherwise pack to very little.
            for (int k = 0; k < 3; ++k)
                pixel[k] = clampByte(rgb[k] + tint[k] + (random.uniform() - 0.5) * 18);
            if (channels == 4) {
                // Distances are scaled so that the middle of each side lies at radius 1. Up to
                // radius 0.6 the formula gives at least 255 before the noise, at 0.8 it gives
                // 127.5, and in the corners it is far below zero, which clampByte turns into full
                // transparency. The noise term makes the faded edge irregular.
                double ex = (x - width / 2.0) / (width / 2.0), ey = (y - height / 2.0) / (height / 2.0);
                double r = std::sqrt(ex * ex + ey * ey);
                pixel[3] = clampByte((1.0 - r) * 2.5 * 255 + m * 40);
            }
        }
    }
    return bitmap;
}

// A scanned page of text at the scanner's resolution: off-white paper with
// grain and a slight shade, lines of dark word-shaped smudges, a stamp.
Bitmap scannedPage(int width, int height, std::uint64_t seed)
{
    Random random(seed);
    ValueNoise shade(width, height, std::max(8, width / 4), random);
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = 1;
    bitmap.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    // Ink is gathered in a layer of its own, from 0 for bare paper to 1, and combined with the
    // paper in a second pass. The shade and grain of the paper thus remain visible through the
    // strokes.
    std::vector<double> ink(static_cast<std::size_t>(width) * height, 0.0);

    // All measures derive from the page size: at 1275 x 1650 the margin is 127 pixels and a line
    // is 30 high, so the last of the 44 lines starts at row 1496 and ends well above the bottom.
    // The height must be at least 55, or lineHeight becomes zero and the word loop below makes no
    // progress.
    int margin = width / 10, lineHeight = height / 55;
    for (int line = 0; line < 44; ++line) {
        int top = height / 8 + line * lineHeight;
        int x = margin;
        // Each seventh line stops a third of the page width early, like the last line of a
        // paragraph: at a width of 1275 it ends at 723 instead of 1148.
        int end = width - margin - (line % 7 == 6 ? width / 3 : 0);
        while (x < end) {
            int word = lineHeight * (1 + random.below(6)) / 2;
            for (int yy = top; yy < top + lineHeight * 6 / 10 && yy < height; ++yy) {
                for (int xx = x; xx < std::min(x + word, end); ++xx) {
                    // About six pixels in ten get ink, at a strength from 0.6 to 1. The resulting
                    // speckle costs a JPEG coder far more than filled bars would.
                    if (random.below(10) < 6)  // strokes, not solid blocks
                        ink[static_cast<std::size_t>(yy) * width + xx] = 0.6 + 0.4 * random.uniform();
                }
            }
            x += word + lineHeight / 2;
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Paper ranges from about 220 to 252: a base of 236, up to 10 from the slow shade and
            // up to 6 from the grain. Full ink leaves 15% of that, so the darkest strokes are near
            // 35 and not pure black.
            double paper = 236 + shade.at(x, y) * 10 + (random.uniform() - 0.5) * 12;
            double value = paper * (1 - ink[static_cast<std::size_t>(y) * width + x] * 0.85);
            bitmap.pixels[static_cast<std::size_t>(y) * width + x] = clampByte(value);
        }
    }
    return bitmap;
}

// ---------------------------------------------------------------------------
// Page markup beyond the fixture's rectangles.

std::string num(double value)
{
    // Six significant digits with trailing zeros dropped keep the markup short: 816 stays 816 and
    // 1234.5678 becomes 1234.57. Page coordinates below 1000 keep at least three decimals. Values
    // of a million or more would switch to exponent notation.
    std::ostringstream out;
    out.precision(6);
    out << value;
    return out.str();
}

// The strings go into the attributes as they are. Callers must pass valid path data and colours
// without quotes or other characters that XML would need escaped; the same holds for stroke and
// gradientBand.
std::string path(const std::string &data, const std::string &fill)
{
    return "<Path Data=\"" + data + "\" Fill=\"" + fill + "\"/>";
}

std::string stroke(const std::string &data, const std::string &colour, double thickness)
{
    return "<Path Data=\"" + data + "\" Stroke=\"" + colour + "\" StrokeThickness=\"" +
           num(thickness) + "\" StrokeLineJoin=\"Round\"/>";
}

std::string rule(double x, double y, double width, const std::string &colour = "#FF404040",
                 double thickness = 1)
{
    return stroke("M " + num(x) + "," + num(y) + " L " + num(x + width) + "," + num(y), colour,
                  thickness);
}

// Printer drivers wrap a page into a canvas that maps their own units.
std::string canvas(const std::string &transform, const std::string &content)
{
    // The transform is a matrix in the order m11, m12, m21, m22, offset x, offset y. Content keeps
    // its own coordinates: under "0.99,0,0,0.99,4,4" x = 100 lands at 103, and under
    // "0.75,0,0,0.75,0,0" x = 118 lands at 88.5. The identity matrix moves nothing but still gives
    // a reader a nested canvas to handle.
    return "<Canvas RenderTransform=\"" + transform + "\">" + content + "</Canvas>";
}

// A two-stop linear gradient across a rectangle, in any colours.
std::string gradientBand(double x, double y, double width, double height, const std::string &from,
                         const std::string &to, bool vertical = false)
{
    // The gradient starts at the top left corner. Keeping x and moving y to the bottom makes it
    // run downwards, the reverse makes it run to the right. The brush uses absolute mapping, so
    // these points are in the same coordinates as the path and must move with it.
    std::string end = vertical ? num(x) + "," + num(y + height) : num(x + width) + "," + num(y);
    return "<Path Data=\"M " + num(x) + "," + num(y) + " h " + num(width) + " v " + num(height) +
           " h " + num(-width) +
           " Z\"><Path.Fill><LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"" + num(x) +
           "," + num(y) + "\" EndPoint=\"" + end +
           "\"><LinearGradientBrush.GradientStops><GradientStop Color=\"" + from +
           "\" Offset=\"0\"/><GradientStop Color=\"" + to +
           "\" Offset=\"1\"/></LinearGradientBrush.GradientStops></LinearGradientBrush>"
           "</Path.Fill></Path>";
}

// Words of business correspondence, for body text.
const char *const kWords[] = {
    "the", "of", "and", "to", "in", "for", "is", "on", "that", "by", "with", "from", "at", "as",
    "are", "be", "this", "will", "our", "your", "all", "have", "can", "may", "each", "any",
    "other", "when", "which", "their", "these", "new", "more", "than", "also", "into", "about",
    "after", "before", "over", "under", "between", "within", "during", "until", "while", "where",
    "such", "only", "both", "most", "some", "order", "invoice", "payment", "account", "balance",
    "customer", "supplier", "service", "delivery", "contract", "term", "notice", "period",
    "agreement", "party", "parties", "section", "clause", "schedule", "annex", "report", "quarter",
    "year", "month", "week", "day", "date", "total", "amount", "price", "cost", "margin",
    "revenue", "budget", "forecast", "result", "figure", "table", "chart", "summary", "review",
    "plan", "project", "team", "manager", "director", "office", "branch", "region", "market",
    "product", "item", "stock", "warehouse", "shipment", "carrier", "freight", "packing", "label",
    "address", "street", "city", "county", "post", "code", "phone", "email", "website", "document",
    "page", "copy", "print", "scan", "file", "folder", "record", "archive", "version", "draft",
    "final", "approved", "signed", "received", "sent", "issued", "paid", "due", "overdue",
    "interest", "rate", "fee", "charge", "tax", "discount", "credit", "debit", "transfer",
    "reference", "number", "system", "network", "server", "software", "hardware", "device",
    "printer", "driver", "setting", "option", "feature", "install", "update", "release", "support",
    "maintenance", "repair", "warranty", "guarantee", "safety", "risk", "quality", "standard",
    "procedure", "process", "step", "method", "check", "test", "measure", "control", "level",
    "limit", "power", "supply", "voltage", "current", "motor", "pump", "valve", "sensor", "switch",
    "panel", "cable", "fuse", "filter", "water", "air", "heat", "pressure", "speed", "weight",
    "length", "width", "height", "size", "volume", "capacity", "load", "building", "site", "room",
    "floor", "door", "window", "wall", "roof", "garden", "park", "field", "river", "lake",
    "valley", "hill", "coast", "harbour", "village", "town", "morning", "evening", "summer",
    "winter", "spring", "autumn", "weather", "people", "staff", "member", "employee", "student",
    "visitor", "guest", "client", "partner", "owner", "tenant", "meeting", "event", "training",
    "course", "lesson", "chapter", "example", "question", "answer", "note", "comment", "change",
    "request", "approval", "decision", "action", "issue", "problem", "solution", "reason",
    "purpose", "goal", "must", "should", "shall", "could", "would", "might", "need", "use",
    "provide", "include", "ensure", "keep", "make", "take", "give", "show", "find", "send",
    "receive", "return", "replace", "remove", "confirm", "agree", "accept", "apply", "good",
    "high", "low", "full", "open", "clear", "simple", "early", "late", "small", "large", "long",
    "short", "annual", "daily", "monthly", "weekly", "local", "national", "general", "special",
    "main", "first", "second", "third", "last", "next", "previous", "following", "further",
    "additional", "available", "required", "responsible",
};
// Taken from the array itself, so words can be added without touching the callers. A change in the
// number or order of the words changes the text of the documents, since words are picked by index.
const int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// The word count includes both limits: 2 and 4 give two, three or four words. minWords must be at
// least 1 for a sentence to have words at all, and maxWords must not be below minWords.
std::string sentence(Random &random, int minWords, int maxWords)
{
    int count = minWords + random.below(maxWords - minWords + 1);
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string word = kWords[random.below(kWordCount)];
        // Plain ASCII arithmetic suffices because the words in kWords start with a lower-case
        // letter. An entry starting with a digit or a capital would be turned into some other
        // character here.
        if (i == 0)
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (!text.empty())
            text += random.below(9) == 0 ? ", " : " ";
        text += word;
    }
    return text + ".";
}

// Breaks a paragraph into lines of at most `columns` characters.
std::vector<std::string> wrap(const std::string &paragraph, std::size_t columns)
{
    // Splitting on white space also folds repeated blanks into one, and an empty paragraph gives
    // no lines. The limit counts the joining space: with 10 columns "alpha beta" still fits and
    // "gamma" starts a new line. A word longer than the limit is not split but gets a line to
    // itself.
    std::vector<std::string> lines;
    std::istringstream words(paragraph);
    std::string word, line;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Lays out body text from y downwards, one Glyphs element per line (office
// programs) or per word (printer drivers, which place every word themselves).
// Returns the y below the text.
struct TextBlock {
    std::string font;
    // XPS measures in 1/96 inch, so the default size of 14.67 is 11 point and the 13.33 used
    // elsewhere is 10 point. x and width leave margins of 96, one inch, on both sides of a page
    // 816 wide. leading is a factor on the size, not a distance.
    double x = 96, width = 624, size = 14.67, leading = 1.35;
    bool perWord = false;
    std::string colour = "#FF000000";
};

// Appends to markup and returns where the caller can go on. No line is placed below bottom, but
// the returned y may exceed it by a line and a paragraph gap. When y starts at or below bottom
// nothing is added and no random numbers are taken. Text of a paragraph that no longer fits is
// dropped, not carried to the next page.
double bodyText(std::string &markup, const TextBlock &block, double y, double bottom,
                Random &random, int paragraphs)
{
    double advance = block.size * 0.56;  // an average glyph width of the font
    // Converts the width into a character count for wrap: 624 divided by 14.67 x 0.56 gives 75
    // columns. It rests on an average width, so real lines end at somewhat different places.
    std::size_t columns = static_cast<std::size_t>(block.width / advance);
    double lineHeight = block.size * block.leading;
    for (int p = 0; p < paragraphs && y < bottom; ++p) {
        std::string paragraph;
        int sentences = 2 + random.below(5);
        for (int s = 0; s < sentences; ++s)
            paragraph += (s ? " " : "") + sentence(random, 6, 18);
        for (const std::string &line : wrap(paragraph, columns)) {
            if (y > bottom)
                break;
            if (!block.perWord) {
                markup += textRun(block.font, block.x, y, block.size, line, block.colour);
            } else {
                std::istringstream words(line);
                std::string word;
                double x = block.x;
                while (words >> word) {
                    markup += textRun(block.font, x, y, block.size, word, block.colour);
                    // The next word is placed by the estimated width, one character added for the
                    // space: after a five-letter word at size 13.33 x grows by about 44.8. The
                    // measured width of the text plays no part, so the gaps between words vary.
                    x += (word.size() + 1) * advance;
                }
            }
            y += lineHeight;
        }
        y += lineHeight * 0.6;
    }
    return y;
}

// Works in whole cents to avoid rounding: 12345 gives 123.45 and 5 gives 0.05, thanks to the
// zero-padded remainder. maxCents itself is not reached.
std::string money(Random &random, int maxCents)
{
    int cents = random.below(maxCents);
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", cents / 100, cents % 100);
    return text;
}

// A bar chart with axes, grid lines and labels.
std::string barChart(const std::string &font, double x, double y, double width, double height,
                     Random &random)
{
    // The background comes first, because later elements paint over earlier ones. The five grid
    // lines share out height - 40, so the last one falls on y + height - 30, exactly where the
    // bars stand and where the axis is drawn at the end.
    std::string markup = filledRectangle(x, y, width, height, "#FFF7F7F7");
    for (int i = 0; i <= 4; ++i)
        markup += rule(x + 30, y + 10 + i * (height - 40) / 4, width - 40, "#FFCCCCCC", 0.75);
    const char *colours[] = {"#FF1F4E79", "#FF2E75B6", "#FF9DC3E6", "#FFC55A11"};
    int groups = 6;
    // A slot holds one group, and its bars are a quarter of it wide, so three bars leave the last
    // quarter free as the gap to the next group. For a width of 624 a slot is 95.7 and a bar 21.9
    // after the 2 units taken off between bars.
    double slot = (width - 50) / groups;
    for (int g = 0; g < groups; ++g) {
        for (int s = 0; s < 3; ++s) {
            // Bars take from 20% to 100% of height - 50, which leaves the tallest one 10 units
            // short of the top grid line. In a chart 300 high they are 50 to 250 units tall.
            double h = (height - 50) * (0.2 + 0.8 * random.uniform());
            double bx = x + 40 + g * slot + s * slot / 4;
            markup += filledRectangle(bx, y + height - 30 - h, slot / 4 - 2, h, colours[s]);
        }
        // Six consecutive quarters: groups 0 to 3 are Q1 to Q4 of 2019, groups 4 and 5 are Q1 and
        // Q2 of 2020.
        markup += textRun(font, x + 40 + g * slot, y + height - 12, 9, "Q" + std::to_string(g % 4 + 1) + " " + std::to_string(2019 + g / 4));
    }
    markup += stroke("M " + num(x + 30) + "," + num(y + 10) + " V " + num(y + height - 30) +
                         " H " + num(x + width - 10),
                     "#FF000000", 1);
    return markup;
}

// A line chart with a few hundred points.
std::string lineChart(double x, double y, double width, double height, Random &random,
                      const std::string &colour)
{
    std::string data = "M " + num(x) + "," + num(y + height / 2);
    double value = 0.5;
    for (int i = 1; i <= 240; ++i) {
        // A random walk with steps of at most 0.04. The clamp keeps the curve within the middle
        // 90% of the box however long it drifts one way. The start value of 0.5 matches the first
        // point, which is placed at half the height.
        value = std::clamp(value + (random.uniform() - 0.5) * 0.08, 0.05, 0.95);
        data += " L " + num(x + width * i / 240) + "," + num(y + height * (1 - value));
    }
    return stroke(data, colour, 1.5);
}

// A pie chart of elliptical arcs.
std::string pieChart(double cx, double cy, double radius, Random &random)
{
    const char *colours[] = {"#FF4472C4", "#FFED7D31", "#FFA5A5A5", "#FFFFC000", "#FF5B9BD5", "#FF70AD47"};
    std::string markup;
    double angle = -kPi / 2;
    double remaining = 1.0;
    for (int i = 0; i < 6; ++i) {
        // The first five slices take 20% to 50% of what is still left, and the sixth takes the
        // rest, which closes the circle exactly. Starting from 1, two shares of 0.3 of the
        // remainder would be 0.3 and 0.21, leaving 0.49.
        double share = i == 5 ? remaining : remaining * (0.2 + 0.3 * random.uniform());
        remaining -= share;
        double next = angle + share * 2 * kPi;
        // A slice goes from the centre to the rim, along the arc and back. The large-arc flag is
        // needed once a slice exceeds half the circle, or the shorter way round would be drawn;
        // with the present factors none does. The sweep flag of 1 goes with growing angles, as y
        // points downwards.
        markup += "<Path Data=\"M " + num(cx) + "," + num(cy) + " L " +
                  num(cx + radius * std::cos(angle)) + "," + num(cy + radius * std::sin(angle)) +
                  " A " + num(radius) + "," + num(radius) + " 0 " + (share > 0.5 ? "1" : "0") +
                  " 1 " + num(cx + radius * std::cos(next)) + "," +
                  num(cy + radius * std::sin(next)) + " Z\" Fill=\"" + colours[i] +
                  "\" Stroke=\"#FFFFFFFF\" StrokeThickness=\"2\"/>";
        angle = next;
    }
    return markup;
}

// The rule lies 80 units above the page's bottom edge, at 976 on a page 1056 high. Callers end
// their body text at 940 or 960 so that it does not run into the footer.
std::string pageFooter(const std::string &font, double width, double height, int page, int pages,
                       const std::string &title)
{
    return rule(96, height - 80, width - 192, "#FF808080", 0.5) +
           textRun(font, 96, height - 60, 10, title, "#FF606060") +
           textRun(font, width - 200, height - 60, 10,
                   "Page " + std::to_string(page) + " of " + std::to_string(pages), "#FF606060");
}

// ---------------------------------------------------------------------------
// The documents.

// A two-page business letter from an office program.
XpsPackage letter()
{
    Random random(1);
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    for (int page = 1; page <= 2; ++page) {
        std::string markup;
        if (page == 1) {
            markup += filledRectangle(96, 60, 40, 40, "#FF1F4E79") +
                      path("M 146,60 L 186,100 L 146,100 Z", "#FFC55A11") +
                      textRun(font, 200, 90, 22, "Northfield Engineering Ltd", "#FF1F4E79") +
                      rule(96, 120, 624, "#FF1F4E79", 2) +
                      textRun(font, 96, 170, 12, "Ms Jane Porter") +
                      textRun(font, 96, 188, 12, "14 Harbour Street") +
                      textRun(font, 96, 206, 12, "Bristol BS1 4RT") +
                      textRun(font, 560, 240, 12, "12 March 2024") +
                      textRun(font, 96, 290, 14.67, "Dear Ms Porter,");
        }
        TextBlock block;
        block.font = font;
        // The first page starts lower to clear the letterhead and the salutation. The returned y
        // is what places the closing and the signature on the second page directly below its text.
        double y = bodyText(markup, block, page == 1 ? 330 : 110, 940, random, page == 1 ? 5 : 3);
        if (page == 2) {
            // The signature is an open stroke of two joined curves. The S command takes its first
            // control point as the mirror image of the one before, so the joint is smooth.
            markup += textRun(font, 96, y + 20, 14.67, "Yours sincerely,") +
                      stroke("M 96,"+ num(y + 80) + " C 130," + num(y + 40) + " 160," + num(y + 110) +
                                 " 200," + num(y + 70) + " S 260," + num(y + 60) + " 290," + num(y + 75),
                             "#FF1F3F8F", 1.5) +
                      textRun(font, 96, y + 110, 14.67, "Tom Hale, Director");
        }
        markup += pageFooter(font, 816, 1056, page, 2, "Northfield Engineering Ltd, registered in England");
        package.addPage(markup);
    }
    return package;
}

// A contract as printer drivers write it: every word a Glyphs element of its
// own inside a scaled canvas, with an obfuscated font.
XpsPackage contract()
{
    Random random(2);
    XpsPackage package;
    std::string font = package.addFont(testFontBytes(), /*obfuscated=*/true);
    const int pages = 10;
    // Declared outside the page loop because clause numbers run on through the whole contract.
    int clause = 1;
    for (int page = 1; page <= pages; ++page) {
        std::string markup = rule(96, 80, 624, "#FF000000", 0.5) +
                             textRun(font, 96, 70, 10, "Service agreement, reference SA-2024-0117");
        double y = 130;
        // A heading takes 30 units, so one starting just above 900 still leaves its text beginning
        // above the limit of 940. No clause heading stands without at least one line below it.
        // bodyText returns a larger y on each round, which ends the loop.
        while (y < 900) {
            markup += textRun(font, 96, y, 16, std::to_string(clause) + ". " + sentence(random, 2, 4));
            y += 30;
            TextBlock block;
            block.font = font;
            block.x = 120;
            block.width = 600;
            block.size = 13.33;
            block.perWord = true;
            y = bodyText(markup, block, y, 940, random, 1 + random.below(3));
            ++clause;
        }
        markup += pageFooter(font, 816, 1056, page, pages, "Confidential");
        if (page == pages) {
            markup += rule(96, 960, 250) + rule(470, 960, 250) +
                      textRun(font, 96, 978, 11, "For the customer") + textRun(font, 470, 978, 11, "For the supplier");
        }
        package.addPage(canvas("1,0,0,1,0,0", markup));
    }
    return package;
}

// A quarterly report in OpenXPS: headings, charts, a table, gradients and a
// small chart image.
XpsPackage quarterlyReport()
{
    Random random(3);
    XpsPackage package(XpsPackage::Flavour::OpenXps);
    std::string font = package.addFont(testFontBytes());
    // The image is stored once as a part and shown from pages 2 and 5, so a reader meets the same
    // picture again later in the document.
    std::string chartImage = package.addResource("figure.png", encodePng(photo(480, 320, 3, 31)));
    const int pages = 6;
    for (int page = 1; page <= pages; ++page) {
        std::string markup = gradientBand(0, 0, 816, 90, "#FF1F4E79", "#FF9DC3E6") +
                             textRun(font, 96, 60, 28, "Quarterly report " + std::to_string(page), "#FFFFFFFF");
        TextBlock block;
        block.font = font;
        double y = bodyText(markup, block, 130, 300, random, 2);
        // The six pages go twice through the three layouts: pages 1 and 4 have the bar chart, 2
        // and 5 the line charts with pie and image, 3 and 6 the table with gradients. Each case
        // moves y past what it drew, and the amounts added must follow a change in its content.
        switch (page % 3) {
        case 1:
            markup += barChart(font, 96, y + 10, 624, 300, random);
            y += 330;
            break;
        case 2:
            markup += filledRectangle(96, y + 10, 624, 260, "#FFFAFAFA");
            markup += lineChart(96, y + 10, 624, 260, random, "#FF2E75B6") +
                      lineChart(96, y + 10, 624, 260, random, "#FFC55A11");
            // The pie covers x from 500 to 700 and the image x from 96 to 456, so they stand side
            // by side. Both end by y + 540, just inside the 560 added below.
            markup += pieChart(600, y + 420, 100, random) +
                      imageRectangle(chartImage, 480, 320, 96, y + 300, 360, 240);
            y += 560;
            break;
        default: {
            const char *headings[] = {"Region", "Revenue", "Cost", "Margin", "Change"};
            for (int c = 0; c < 5; ++c)
                markup += textRun(font, 100 + c * 124, y + 30, 12, headings[c], "#FF1F4E79");
            markup += rule(96, y + 38, 624, "#FF1F4E79", 1.5);
            for (int r = 0; r < 16; ++r) {
                double ry = y + 60 + r * 22;
                if (r % 2)
                    markup += filledRectangle(96, ry - 15, 624, 22, "#FFEEF3FA");
                markup += textRun(font, 100, ry, 11, kWords[random.below(kWordCount)]);
                for (int c = 1; c < 5; ++c)
                    markup += textRun(font, 100 + c * 124, ry, 11, money(random, 10000000));
            }
            markup += radialGradientRectangle(560, y + 440, 160, 160) +
                      linearGradientRectangle(96, y + 440, 400, 40);
            y += 620;
        }
        }
        // The text fills whatever the figures left over. After the table, y can already be past
        // 940, and then bodyText adds nothing.
        bodyText(markup, block, y + 20, 960, random, 2);
        markup += pageFooter(font, 816, 1056, page, pages, "Quarterly report, internal");
        package.addPage(markup);
    }
    return package;
}

// Photographs from a camera: two large JPEGs and a large PNG, one per page,
// with captions.
XpsPackage photoAlbum()
{
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    // Seeds differ from picture to picture, so no two parts hold the same bytes. The pixel sizes
    // given to imageRectangle for a part must repeat those given to photo here; the sizes on the
    // page keep the same proportions, such as 1600 x 1200 shown as 720 x 540.
    std::string lake = package.addResource("lake.jpg", encodeJpeg(photo(1600, 1200, 3, 41), 88));
    std::string valley = package.addResource("valley.jpg", encodeJpeg(photo(2400, 1600, 3, 42), 88));
    std::string meadow = package.addResource("meadow.png", encodePng(photo(1200, 900, 3, 43)));
    package.addPage(textRun(font, 96, 90, 24, "Summer 2023") +
                        imageRectangle(lake, 1600, 1200, 48, 130, 720, 540) +
                        textRun(font, 48, 700, 12, "The lake in the morning, 1600 x 1200 JPEG"),
                    816, 1056);
    package.addPage(imageRectangle(valley, 2400, 1600, 40, 40, 1043, 695) +
                        textRun(font, 40, 760, 12, "The valley, 2400 x 1600 JPEG"),
                    1123, 794);
    package.addPage(imageRectangle(meadow, 1200, 900, 48, 96, 720, 540) +
                        textRun(font, 48, 680, 12, "The meadow, 1200 x 900 PNG"),
                    816, 1056);
    return package;
}

// A poster: a PNG with alpha over a gradient and a photo, opacity masks.
XpsPackage poster()
{
    XpsPackage package;
    std::string font = package.addFont(testFontBytes(), /*obfuscated=*/true);
    std::string backdrop = package.addResource("backdrop.jpg", encodeJpeg(photo(1600, 1200, 3, 51), 85));
    // Four channels give the picture its faded edge, and PNG is used because ordinary JPEG has no
    // alpha channel. The page paints in order, so the cut-out has to follow the gradient and the
    // backdrop for blending to show them through it.
    std::string cutout = package.addResource("cutout.png", encodePng(photo(1000, 750, 4, 52)));
    package.addPage(gradientBand(0, 0, 816, 1056, "#FF0B1F3A", "#FF5B9BD5", true) +
                        imageRectangle(backdrop, 1600, 1200, 0, 0, 816, 612) +
                        imageRectangle(cutout, 1000, 750, 108, 300, 600, 450) +
                        opacityMaskedRectangle(0, 560, 816, 120) +
                        textRun(font, 96, 820, 48, "Open Day", "#FFFFFFFF") +
                        textRun(font, 96, 870, 20, "Saturday 14 September, 10:00 to 16:00", "#FFFFFFFF") +
                        radialGradientRectangle(600, 850, 160, 160),
                    816, 1056);
    return package;
}

// A brochure in OpenXPS, landscape: tiled photo and pattern brushes, visual
// brushes, gradients and opacity masks, text in columns.
XpsPackage brochure()
{
    Random random(6);
    XpsPackage package(XpsPackage::Flavour::OpenXps);
    std::string font = package.addFont(testFontBytes());
    std::string stone = package.addResource("stone.jpg", encodeJpeg(photo(128, 128, 3, 61), 85));
    std::string leaf = package.addResource("leaf.png", encodePng(photo(64, 64, 4, 62)));
    std::string hero = package.addResource("hero.jpg", encodeJpeg(photo(1200, 800, 3, 63), 85));
    const int pages = 4;
    for (int page = 1; page <= pages; ++page) {
        // Odd pages tile the stone JPEG, even pages the leaf PNG with alpha. The two sizes switch
        // on the same condition, because they have to be those of the chosen bitmap.
        std::string markup = tiledImageRectangle(page % 2 ? stone : leaf, page % 2 ? 128 : 64,
                                                 page % 2 ? 128 : 64, 0, 0, 1123, 120, 60) +
                             opacityMaskedRectangle(0, 0, 1123, 120) +
                             textRun(font, 40, 80, 32, "Garden centre, part " + std::to_string(page), "#FFFFFFFF");
        for (int column = 0; column < 3; ++column) {
            TextBlock block;
            block.font = font;
            // Columns start at 40, 401 and 762 and are 330 wide, which leaves gaps of 31 and keeps
            // the last one inside the page width of 1123.
            block.x = 40 + column * 361;
            block.width = 330;
            block.size = 12;
            double y = 170;
            // The picture and the brushes move from column to column with the page number, and the
            // remaining column is text from the top. On page 1 the photo is in column 1, the
            // brushes are in column 2 and column 0 has text alone.
            if (column == page % 3) {
                markup += imageRectangle(hero, 1200, 800, block.x, y, 330, 220);
                y += 250;
            } else if (column == (page + 1) % 3) {
                markup += visualBrushRectangle(block.x, y, 330, 100) +
                          linearGradientRectangle(block.x, y + 110, 330, 60);
                y += 200;
            }
            bodyText(markup, block, y, 700, random, 6);
        }
        markup += radialGradientRectangle(980, 640, 120, 120) +
                  tiledImageRectangle(leaf, 64, 64, 40, 720, 1043, 40, 20) +
                  opacityMaskedRectangle(40, 720, 1043, 40);
        package.addPage(markup, 1123, 794);
    }
    return package;
}

// A long manual: chapters of text with small diagrams and photos.
XpsPackage manual()
{
    Random random(7);
    XpsPackage package;
    std::string font = package.addFont(testFontBytes(), /*obfuscated=*/true);
    std::vector<std::string> figures;
    for (int i = 0; i < 6; ++i) {
        // Odd figures are JPEGs of 320 x 240, even ones PNGs of 240 x 180. The page loop works out
        // the same sizes again from the parity of the index, so both places must change together.
        // The names alternate in the same way.
        figures.push_back(i % 2 ? package.addResource("fig" + std::to_string(i) + ".jpg",
                                                      encodeJpeg(photo(320, 240, 3, 70 + i), 85))
                                : package.addResource("fig" + std::to_string(i) + ".png",
                                                      encodePng(photo(240, 180, 3, 70 + i))));
    }
    const int pages = 64;
    for (int page = 1; page <= pages; ++page) {
        std::string markup;
        double y = 110;
        // Chapters open on pages 1, 9, 17 and so on up to 57, which makes eight. Integer division
        // gives the number: page 9 is 9 / 8 + 1 = 2. The text then starts lower to clear the
        // title.
        if (page % 8 == 1) {
            markup += textRun(font, 96, 150, 30, "Chapter " + std::to_string(page / 8 + 1) + ": " + sentence(random, 2, 3), "#FF1F4E79") +
                      rule(96, 170, 624, "#FF1F4E79", 3);
            y = 220;
        }
        TextBlock block;
        block.font = font;
        block.size = 13.33;
        if (page % 3 == 0) {
            // The six figures are reused in turn: page 3 shows figure 1, page 15 figure 5 and page
            // 18 figure 0 again. Half of the page width of 816 is 408, from which the picture's
            // left edge is set so that it stands centred.
            int f = page / 3 % 6;
            int w = f % 2 ? 320 : 240, h = f % 2 ? 240 : 180;
            y = bodyText(markup, block, y, 400, random, 2);
            markup += imageRectangle(figures[f], w, h, 408 - w / 2.0, y, w, h) +
                      textRun(font, 408 - w / 2.0, y + h + 20, 11,
                              "Figure " + std::to_string(page / 3) + ". " + sentence(random, 3, 6), "#FF404040");
            y += h + 50;
        } else if (page % 7 == 0) {
            markup += filledRectangle(96, y, 624, 90, "#FFFFF4CE") + filledRectangle(96, y, 6, 90, "#FFFFC000") +
                      textRun(font, 116, y + 30, 13.33, "Note") +
                      textRun(font, 116, y + 56, 12, sentence(random, 8, 12));
            // Notes come on multiples of 7 that are not multiples of 3, since page 21, for one,
            // already took the figure branch. The step of 120 clears the box of 90 and leaves a
            // gap.
            y += 120;
        }
        bodyText(markup, block, y, 940, random, 8);
        markup += pageFooter(font, 816, 1056, page, pages, "Operating manual, model NX-400");
        package.addPage(markup);
    }
    return package;
}

// A product catalogue: every page a grid of product photos with names and
// prices.
XpsPackage catalogue()
{
    Random random(8);
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    std::vector<std::string> products;
    for (int i = 0; i < 12; ++i)
        products.push_back(package.addResource("product" + std::to_string(i) + ".jpg",
                                               encodeJpeg(photo(400, 300, 3, 80 + i), 85)));
    const int pages = 12;
    for (int page = 1; page <= pages; ++page) {
        std::string markup = gradientBand(0, 0, 816, 60, "#FF70AD47", "#FFE2EFDA") +
                             textRun(font, 40, 40, 20, "Catalogue 2024, page " + std::to_string(page), "#FFFFFFFF");
        for (int cell = 0; cell < 6; ++cell) {
            // Two columns by three rows: x is 40 or 418, y is 90, 390 or 690. The last description
            // line is at y + 264, so a cell stays within its 300 units.
            double x = 40 + (cell % 2) * 378, y = 90 + (cell / 2) * 300;
            // 7 and 12 have no common factor, so the six cells of a page show six different
            // products; page 1 has 5, 0, 7, 2, 9 and 4. The step of 5 shifts the choice from page
            // to page, which spreads the use of the shared parts over the document.
            int product = (page * 5 + cell * 7) % 12;
            markup += imageRectangle(products[product], 400, 300, x, y, 240, 180) +
                      stroke("M " + num(x) + "," + num(y) + " h 240 v 180 h -240 Z", "#FF808080", 0.5) +
                      textRun(font, x, y + 200, 13, sentence(random, 2, 3)) +
                      textRun(font, x + 250, y + 20, 16, money(random, 50000), "#FFC00000") +
                      textRun(font, x + 250, y + 44, 9, "Item " + std::to_string(10000 + page * 6 + cell));
            for (int line = 0; line < 4; ++line)
                markup += textRun(font, x, y + 222 + line * 14, 10, sentence(random, 5, 7), "#FF404040");
        }
        markup += pageFooter(font, 816, 1056, page, pages, "Prices include tax");
        package.addPage(markup);
    }
    return package;
}

// Bank statements in OpenXPS, as a printer driver writes them: tables of
// transactions with every cell placed on its own, shaded rows, a logo.
XpsPackage statements()
{
    Random random(9);
    XpsPackage package(XpsPackage::Flavour::OpenXps);
    std::string font = package.addFont(testFontBytes(), /*obfuscated=*/true);
    std::string logo = package.addResource("logo.png", encodePng(photo(160, 60, 4, 90)));
    const int pages = 48;
    for (int page = 1; page <= pages; ++page) {
        std::string markup = imageRectangle(logo, 160, 60, 48, 30, 160, 60) +
                             textRun(font, 560, 60, 16, "Account statement") +
                             textRun(font, 560, 80, 10, "Account 4021 7733 " + std::to_string(1000 + page)) +
                             rule(48, 110, 720, "#FF003366", 2);
        const char *headings[] = {"Date", "Description", "Reference", "Paid out", "Paid in", "Balance"};
        const double columns[] = {52, 130, 390, 500, 590, 680};
        for (int c = 0; c < 6; ++c)
            markup += textRun(font, columns[c], 135, 10, headings[c], "#FF003366");
        markup += rule(48, 142, 720, "#FF003366", 1);
        for (int row = 0; row < 40; ++row) {
            double y = 160 + row * 20;
            if (row % 2 == 0)
                markup += filledRectangle(48, y - 14, 720, 20, "#FFF0F4F8");
            char date[16];
            // Days rise with the rows from 01 to 28 and so exist in every month: row 39 gives 1 +
            // 1092 / 40 = 28. Months follow the page number and wrap after twelve.
            std::snprintf(date, sizeof date, "%02d/%02d/24", 1 + row * 28 / 40, 1 + page % 12);
            // The five texts of a row are placed by their own x. The amount goes to the column for
            // money out or for money in at random, leaving the other blank, and the balance is an
            // independent number, not a running sum.
            markup += textRun(font, columns[0], y, 9, date) +
                      textRun(font, columns[1], y, 9, sentence(random, 2, 4)) +
                      textRun(font, columns[2], y, 9, "TX" + std::to_string(random.next() % 100000000)) +
                      textRun(font, columns[3 + random.below(2)], y, 9, money(random, 200000)) +
                      textRun(font, columns[5], y, 9, money(random, 2000000));
            // The separators are drawn row by row as short strokes of 20 units that join up into
            // long lines. That makes 200 small paths a page, the load this document is meant to
            // bring.
            for (int c = 1; c < 6; ++c)
                markup += stroke("M " + num(columns[c] - 6) + "," + num(y - 14) + " v 20", "#FFDDDDDD", 0.5);
        }
        markup += rule(48, 970, 720, "#FF003366", 1) +
                  textRun(font, 48, 990, 8, "Calls may be recorded. " + sentence(random, 10, 14), "#FF606060") +
                  textRun(font, 700, 1010, 8, std::to_string(page) + "/" + std::to_string(pages));
        package.addPage(canvas("0.99,0,0,0.99,4,4", markup));
    }
    return package;
}

// Slides: landscape pages with gradient backgrounds, bullets, charts and a
// photo.
XpsPackage slides()
{
    Random random(10);
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    std::string picture = package.addResource("harbour.jpg", encodeJpeg(photo(1600, 1200, 3, 100), 85));
    const int pages = 12;
    for (int page = 1; page <= pages; ++page) {
        std::string markup = gradientBand(0, 0, 1123, 794, "#FFFFFFFF", "#FFDDE7F3", true) +
                             filledRectangle(0, 0, 24, 794, "#FF1F4E79") +
                             textRun(font, 70, 100, 36, sentence(random, 3, 5), "#FF1F4E79") +
                             rule(70, 120, 980, "#FFC55A11", 3);
        // The picture is on page 6 and the charts are on pages 3, 7 and 11. They share the right
        // half of the slide, so the two conditions must not hold on the same page.
        bool withPicture = page == 6, withChart = page % 4 == 3;
        for (int bullet = 0; bullet < 6; ++bullet) {
            double y = 190 + bullet * 56;
            // The dot is one arc around nearly the whole circle, ending 0.1 to the right of its
            // start and then closed. An arc whose end equals its start would draw nothing. The
            // upper limit of five words keeps bullets short where a picture or chart occupies the
            // right half.
            markup += "<Path Data=\"M 80," + num(y - 8) + " a 6,6 0 1 1 0.1,0 Z\" Fill=\"#FFC55A11\"/>" +
                      textRun(font, 100, y, 20, sentence(random, 4, withPicture || withChart ? 5 : 9));
        }
        if (withPicture)
            markup += imageRectangle(picture, 1600, 1200, 620, 170, 440, 330);
        if (withChart)
            markup += barChart(font, 620, 170, 440, 320, random);
        if (page % 4 == 0)
            markup += radialGradientRectangle(800, 520, 240, 240) + opacityMaskedRectangle(620, 560, 440, 80);
        markup += textRun(font, 1040, 770, 12, std::to_string(page), "#FF808080");
        package.addPage(markup, 1123, 794);
    }
    return package;
}

// A scanner's output: full-page gray scans at 150 dpi, one page as TIFF.
XpsPackage scan()
{
    XpsPackage package;
    std::vector<std::string> parts;
    for (int page = 0; page < 3; ++page) {
        // 1275 x 1650 pixels at 150 dots per inch is 8.5 x 11 inches, which is 816 x 1056 in page
        // units. The image therefore covers the whole page without distortion.
        Bitmap bitmap = scannedPage(1275, 1650, 110 + page);
        parts.push_back(page == 2 ? package.addResource("scan3.tif", encodeTiff(bitmap))
                                  : package.addResource("scan" + std::to_string(page + 1) + ".jpg",
                                                        encodeJpeg(bitmap, 80)));
    }
    for (const std::string &part : parts)
        package.addPage(imageRectangle(part, 1275, 1650, 0, 0, 816, 1056), 816, 1056);
    return package;
}

// A long report printed through a printer driver: every line its own Glyphs
// element with glyph indices and advances, two embedded fonts (obfuscated),
// the page in the driver's units under a canvas transform.
XpsPackage printedReport()
{
    Random random(12);
    XpsPackage package;
    std::string regularBytes = testFontBytes();
    std::string boldBytes = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    // Glyph numbers come from the same bytes that are embedded below. The markup names glyphs by
    // number, so a different font file in either place would show the wrong letters.
    FontGlyphs regular(regularBytes), bold(boldBytes);
    std::string body = package.addFont(regularBytes, /*obfuscated=*/true);
    std::string heading = package.addFont(boldBytes, /*obfuscated=*/true);
    const int pages = 120;
    for (int page = 1; page <= pages; ++page) {
        std::string markup;
        double y = 130;
        if (page % 6 == 1) {
            markup += indexedTextRun(bold, heading, 118, y, 23,
                                     "Section " + std::to_string(page / 6 + 1) + ". " +
                                         sentence(random, 2, 4));
            y += 50;
        }
        // Coordinates here are before the canvas scales them by 0.75: the limit of 1250 is 937.5
        // on the page, the size 14.6 becomes 10.95 and the footer at 1340 lands at 1005.
        while (y < 1250) {
            // The inner test is needed besides the outer one because a sentence can wrap into
            // several lines, and the rest of it is dropped at the end of the page.
            for (const std::string &line : wrap(sentence(random, 14, 30), 88)) {
                if (y >= 1250)
                    break;
                markup += indexedTextRun(regular, body, 118, y, 14.6, line);
                y += 21;
            }
            y += 9;
        }
        markup += indexedTextRun(regular, body, 580, 1340, 11,
                                 "Page " + std::to_string(page) + " of " + std::to_string(pages));
        package.addPage(canvas("0.75,0,0,0.75,0,0", markup));
    }
    return package;
}

// A TrueType font as its tables, read from and written back to its bytes.
struct FontTable {
    // data holds the table's true length without padding. fontBytes adds the padding when it
    // writes, so code that edits a table need not care about alignment.
    std::string tag, data;
};

// TrueType stores numbers with the high byte first: the bytes 01 02 read as 258. The cast to
// unsigned char keeps bytes above 127 from being sign-extended into the value. A width of up to 4
// fits the result.
std::uint32_t fontNumber(const std::string &bytes, std::size_t at, int width)
{
    if (at + width > bytes.size())
        throw std::runtime_error("font: a table reaches past the end of the font");
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void putFontNumber(std::string &out, std::uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
}

// Overwrites in place from the last byte backwards and leaves the length as it is. at() throws
// when the position is outside the table, so a table that is too short ends the run instead of
// being damaged.
void setFontNumber(std::string &bytes, std::size_t at, std::uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes.at(at + i) = static_cast<char>(value & 0xff);
}

// The tables that drawing needs, in the font's order.
std::vector<FontTable> drawingTables(const std::string &font)
{
    // The directory starts at byte 12 and has 16 bytes a table: tag, checksum, offset and length.
    // Tags are padded to four characters, hence the space in "cvt ". Tables outside this list are
    // left out, which shrinks the font; a listed one that the font lacks is simply absent, and
    // fontTable throws if it is needed.
    const std::string kept[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                "hmtx", "loca", "maxp", "name", "post", "prep"};
    std::vector<FontTable> tables;
    std::size_t count = fontNumber(font, 4, 2);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t record = 12 + 16 * i;
        std::string tag = font.substr(record, 4);
        if (std::find(std::begin(kept), std::end(kept), tag) != std::end(kept))
            tables.push_back({tag, font.substr(fontNumber(font, record + 8, 4),
                                               fontNumber(font, record + 12, 4))});
    }
    return tables;
}

// Returns a reference so that callers can replace a table's contents. It stays good as long as no
// entry is added to or removed from the vector.
std::string &fontTable(std::vector<FontTable> &tables, const char *tag)
{
    for (FontTable &t : tables)
        if (t.tag == tag)
            return t.data;
    throw std::runtime_error(std::string("font: no ") + tag + " table");
}

std::string fontBytes(const std::vector<FontTable> &tables)
{
    std::string out;
    putFontNumber(out, 0x00010000, 4);
    putFontNumber(out, static_cast<std::uint32_t>(tables.size()), 2);
    int log = 0;
    // Finds the largest power of two not above the table count, for the binary search fields of
    // the header. With 13 tables log is 3, and the three fields are 128, 3 and 208 - 128 = 80.
    while ((2u << log) <= tables.size())
        ++log;
    putFontNumber(out, 16u << log, 2);
    putFontNumber(out, static_cast<std::uint32_t>(log), 2);
    putFontNumber(out, static_cast<std::uint32_t>(tables.size() * 16 - (16u << log)), 2);
    std::size_t at = 12 + 16 * tables.size();
    std::string data;
    for (const FontTable &t : tables) {
        std::string padded = t.data;
        while (padded.size() % 4)
            padded += '\0';
        // A table's checksum is the sum of its 32-bit words, wrapping on overflow. It is taken
        // over the padded bytes so that the last word is complete, while the length in the
        // directory stays the unpadded one.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < padded.size(); i += 4)
            sum += fontNumber(padded, i, 4);
        out += t.tag;
        putFontNumber(out, sum, 4);
        // Offsets count from the start of the file, so the directory's size is added to the data
        // gathered so far: with 13 tables the first one begins at 12 + 208 = 220. Padding to four
        // bytes keeps the later ones aligned as well.
        putFontNumber(out, static_cast<std::uint32_t>(at + data.size()), 4);
        putFontNumber(out, static_cast<std::uint32_t>(t.data.size()), 4);
        data += padded;
    }
    return out + data;
}

// The outlines of a font's glyphs, as loca and glyf hold them.
class GlyphOutlines {
public:
    // Keeps references to the loca and glyf data, so the vector must outlive this object. The
    // offset form is read once, from the low byte at position 51 of head. setOutlines replaces
    // these tables and may change that form, so outlines have to be read before it is called. loca
    // has one entry more than there are glyphs, hence the 1 taken off.
    explicit GlyphOutlines(std::vector<FontTable> &tables)
        : loca_(fontTable(tables, "loca")), glyf_(fontTable(tables, "glyf")),
          longOffsets_(static_cast<unsigned char>(fontTable(tables, "head").at(51)) == 1),
          count_(loca_.size() / (longOffsets_ ? 4 : 2) - 1)
    {
    }

    std::size_t count() const { return count_; }
    std::string outline(std::size_t glyph) const
    {
        // A glyph's bytes lie between its own offset and the next one. Two equal offsets mean an
        // empty outline, as for a space. The glyph number must be below count().
        std::size_t at = offset(glyph);
        return glyf_.substr(at, offset(glyph + 1) - at);
    }
    // Where the glyph numbers of a composite outline's parts are in it.
    static std::vector<std::size_t> partNumbers(const std::string &outline)
    {
        std::vector<std::size_t> at;
        // The header is 10 bytes long and begins with the number of contours, which is negative
        // for a composite glyph. Empty and simple outlines give an empty list, so callers can
        // treat all glyphs alike.
        if (outline.size() < 10 || static_cast<std::int16_t>(fontNumber(outline, 0, 2)) >= 0)
            return at;
        for (std::size_t p = 10;;) {
            unsigned flags = fontNumber(outline, p, 2);
            at.push_back(p + 2);
            // A part is flags, a glyph number, two arguments and perhaps a scale. Bit 1 makes the
            // arguments words instead of bytes, bits 8, 0x40 and 0x80 announce 2, 4 or 8 bytes of
            // scale, and 0x20 says that another part follows. First flags of 0x23 put the first
            // number at 12 and the next part at 18, so its number is at 20.
            p += 4 + ((flags & 1) ? 4 : 2);
            p += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
            if (!(flags & 0x20))
                break;
        }
        return at;
    }

private:
    std::size_t offset(std::size_t glyph) const
    {
        // The short form stores half the offset in two bytes, so a stored 150 means byte 300. The
        // long form stores it whole in four.
        return longOffsets_ ? fontNumber(loca_, 4 * glyph, 4) : 2 * fontNumber(loca_, 2 * glyph, 2);
    }

    const std::string &loca_, &glyf_;
    bool longOffsets_;
    std::size_t count_;
};

// glyf and loca (long offsets) of the outlines given for each glyph number.
void setOutlines(std::vector<FontTable> &tables, const std::vector<std::string> &outlines)
{
    std::string glyf, loca;
    for (const std::string &outline : outlines) {
        // The offset is noted before the outline is appended, so an empty outline shares its
        // offset with the glyph that follows. Outlines of 10, 0 and 6 bytes give the offsets 0,
        // 12, 12 and, as the closing entry, 20.
        putFontNumber(loca, static_cast<std::uint32_t>(glyf.size()), 4);
        glyf += outline;
        while (glyf.size() % 4)
            glyf += '\0';
    }
    putFontNumber(loca, static_cast<std::uint32_t>(glyf.size()), 4);
    // These three go together: glyf has new positions, loca describes them in the long form, and
    // head must say so, or a reader would take the offsets for the short form. The number of
    // outlines must also agree with the glyph count in maxp, which is left to the caller.
    fontTable(tables, "glyf") = glyf;
    fontTable(tables, "loca") = loca;
    fontTable(tables, "head").at(51) = 1;
}

// The font a print path embeds: only the outlines of the glyphs a document
// uses (here those of the printable ASCII characters and of typeset's
// punctuation, with the parts of
// composite glyphs), every other glyph left empty so that glyph ids keep
// their meaning, and only the tables that drawing needs.
std::string subsetFont(const std::string &font, const FontGlyphs &glyphs)
{
    std::vector<FontTable> tables = drawingTables(font);
    GlyphOutlines outlines(tables);
    std::vector<bool> used(outlines.count(), false);
    // Glyph 0 is the one shown for missing characters and is kept for that reason. The list works
    // as a stack of glyphs still to visit.
    std::vector<unsigned> pending = {0};
    for (char32_t c = 32; c < 127; ++c)
        pending.push_back(glyphs.glyphOf(c));
    // These are the four characters beyond ASCII that typeset puts into text. One added there has
    // to be added here too, or its glyph would come out empty.
    for (char32_t c : {U'\u2013', U'\u2019', U'\u201C', U'\u201D'})
        pending.push_back(glyphs.glyphOf(c));
    while (!pending.empty()) {
        unsigned glyph = pending.back();
        pending.pop_back();
        // Skips numbers outside the font and glyphs already visited. This makes the loop end even
        // when many accented letters share a part, and parts that are composite themselves are
        // followed in turn.
        if (glyph >= outlines.count() || used[glyph])
            continue;
        used[glyph] = true;
        std::string outline = outlines.outline(glyph);
        for (std::size_t at : GlyphOutlines::partNumbers(outline))
            pending.push_back(fontNumber(outline, at, 2));
    }
    // Unused glyphs stay as empty strings in their old places. Glyph numbers, metrics and the
    // character map therefore remain valid without change.
    std::vector<std::string> kept(outlines.count());
    for (std::size_t glyph = 0; glyph < outlines.count(); ++glyph)
        if (used[glyph])
            kept[glyph] = outlines.outline(glyph);
    setOutlines(tables, kept);
    return fontBytes(tables);
}

// The font a document converter embeds for a printer driver: the glyphs of
// the characters a document uses (and the parts of composite ones) and
// nothing else, but at glyph numbers spread over glyphCount glyphs, as a
// font keeps its own numbers when its subset is only a few dozen of them
// (the space stays glyph 3); a character map of those characters alone,
// metrics for those glyphs and no glyph names (a post table of version 3).
// ASCII characters only.
std::string numberedSubset(const std::string &font, const std::string &characters,
                           unsigned glyphCount)
{
    std::vector<FontTable> tables = drawingTables(font);
    FontGlyphs glyphs(font);
    GlyphOutlines outlines(tables);
    std::string chars = characters;
    // Sorting serves twice: unique removes duplicates only among neighbours, and the character map
    // written below needs its segments in rising order.
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());

    // The glyphs to keep: the characters', then the parts they are made of.
    std::vector<unsigned> old = {0};
    // Adds one glyph per character, so old[i + 1] belongs to chars[i]. The space test and the
    // character map below rely on that pairing. A character without a glyph throws here, so the
    // text is not printed with a hole in it.
    for (char c : chars) {
        unsigned glyph = glyphs.glyphOf(static_cast<unsigned char>(c));
        if (glyph == 0 || glyph >= outlines.count())
            throw std::runtime_error(std::string("font: no glyph for '") + c + "'");
        old.push_back(glyph);
    }
    // The list grows while it is walked, which also finds the parts of parts. An index is used
    // because push_back may move the elements and would leave an iterator dangling.
    for (std::size_t i = 1; i < old.size(); ++i)
        for (std::size_t at : GlyphOutlines::partNumbers(outlines.outline(old[i]))) {
            unsigned part = fontNumber(outlines.outline(old[i]), at, 2);
            if (std::find(old.begin(), old.end(), part) == old.end())
                old.push_back(part);
        }
    // Ensures glyphCount - 5 is at least old.size() - 1, so the spreading step below is at least
    // one and no two glyphs get the same number.
    if (glyphCount < old.size() + 4)
        throw std::runtime_error("font: too few glyph numbers for the subset");
    std::vector<unsigned> renumbered(old.size(), 0);
    std::size_t spread = 0;
    for (std::size_t i = 1; i < old.size(); ++i) {
        bool space = i <= chars.size() && chars[i - 1] == ' ';
        // With 61 glyphs over 903 numbers the step is 898 / 60, about 15, so the numbers start 4,
        // 18, 33. They begin at 4 to stay clear of the missing glyph at 0 and the space at 3, and
        // the largest remains below glyphCount.
        renumbered[i] = space ? 3 : 4 + static_cast<unsigned>(spread++ * (glyphCount - 5) / (old.size() - 1));
    }
    // Looks a glyph up by its old number. It must be in the list, which holds for the parts of
    // composites because the loop above collected them.
    auto newNumber = [&](unsigned glyph) {
        return renumbered[std::find(old.begin(), old.end(), glyph) - old.begin()];
    };

    std::vector<std::string> kept(glyphCount);
    std::vector<unsigned> advances(glyphCount, 0);
    std::string &hmtx = fontTable(tables, "hmtx");
    // hmtx has full records for the first glyphs alone, as counted at byte 34 of hhea; later
    // glyphs repeat the last advance. That is why the index is limited to metrics - 1 below.
    std::size_t metrics = fontNumber(fontTable(tables, "hhea"), 34, 2);
    std::string newHmtx;
    for (std::size_t i = 0; i < old.size(); ++i) {
        std::string outline = outlines.outline(old[i]);
        // A composite outline names its parts by glyph number, so these have to be rewritten to
        // the new numbers before the outline is stored, or it would be assembled from the wrong
        // shapes or from empty ones.
        for (std::size_t at : GlyphOutlines::partNumbers(outline))
            setFontNumber(outline, at, newNumber(fontNumber(outline, at, 2)), 2);
        kept[renumbered[i]] = outline;
        advances[renumbered[i]] = fontNumber(hmtx, 4 * std::min(old[i], unsigned(metrics - 1)), 2);
    }
    // Comes after the last use of outlines, which refers to the tables that are replaced here.
    setOutlines(tables, kept);
    // Writes a full record for each glyph number, unused ones with advance 0, and a left side
    // bearing of 0. The counts in hhea and maxp are then set to glyphCount so that they agree with
    // the new tables.
    for (unsigned glyph = 0; glyph < glyphCount; ++glyph) {
        putFontNumber(newHmtx, advances[glyph], 2);
        putFontNumber(newHmtx, 0, 2);
    }
    // hmtx refers to the table itself, and the loop above still read the old advances from it. The
    // new bytes are therefore built aside and put in place last.
    hmtx = newHmtx;
    setFontNumber(fontTable(tables, "hhea"), 34, glyphCount, 2);
    setFontNumber(fontTable(tables, "maxp"), 4, glyphCount, 2);

    // A character map of one segment per character, and the closing one.
    std::string map;
    std::size_t segments = chars.size() + 1;
    unsigned range = 1, selector = 0;
    // Again the largest power of two that fits, for the search fields of a format 4 character map.
    // Sixty characters make 61 segments, so range is 32 and selector 5, and the map gets a length
    // of 504 and the values 122, 64, 5 and 58.
    while (range * 2 <= segments) {
        range *= 2;
        ++selector;
    }
    putFontNumber(map, 4, 2);
    putFontNumber(map, static_cast<std::uint32_t>(16 + 8 * segments), 2);
    putFontNumber(map, 0, 2);
    putFontNumber(map, static_cast<std::uint32_t>(2 * segments), 2);
    putFontNumber(map, 2 * range, 2);
    putFontNumber(map, selector, 2);
    putFontNumber(map, static_cast<std::uint32_t>(2 * segments - 2 * range), 2);
    // The end codes come first, then a padding number, then the start codes. Both lists hold the
    // same characters because a segment covers just one. The format requires the last segment to
    // end at 0xffff.
    for (char c : chars)
        putFontNumber(map, static_cast<unsigned char>(c), 2);
    putFontNumber(map, 0xffff, 2);
    putFontNumber(map, 0, 2);
    for (char c : chars)
        putFontNumber(map, static_cast<unsigned char>(c), 2);
    putFontNumber(map, 0xffff, 2);
    // The delta is added to the character modulo 65536 to give the glyph. For 'A' (65) at glyph 18
    // it is -47, stored as 65489. The closing segment's delta of 1 turns 0xffff into 0, the
    // missing glyph.
    for (std::size_t i = 0; i < chars.size(); ++i)
        putFontNumber(map, (renumbered[i + 1] - static_cast<unsigned char>(chars[i])) & 0xffff, 2);
    putFontNumber(map, 1, 2);
    // Offsets of zero tell the reader to use the deltas directly, so no array of glyph numbers
    // follows.
    for (std::size_t i = 0; i < segments; ++i)
        putFontNumber(map, 0, 2);
    // The table's own header: version 0 and one map, for platform 3 and encoding 1, which is
    // Windows Unicode. The map begins at byte 12, right after these 4 + 8 bytes.
    std::string cmap;
    putFontNumber(cmap, 0, 2);
    putFontNumber(cmap, 1, 2);
    putFontNumber(cmap, 3, 2);
    putFontNumber(cmap, 1, 2);
    putFontNumber(cmap, 12, 4);
    fontTable(tables, "cmap") = cmap + map;

    // No glyph names: the header of the post table alone, version 3.
    std::string &post = fontTable(tables, "post");
    // Version 3 announces that no names follow, so the data after the 32-byte header has to go;
    // the version number alone would leave it as dead weight.
    post = post.substr(0, 32);
    setFontNumber(post, 0, 0x00030000, 4);
    return fontBytes(tables);
}

// Text as a word processor sets it: an apostrophe, quotation marks and
// dashes of their own (U+2019, U+201C, U+201D, U+2013) in many lines.
std::u32string typeset(const std::string &line, Random &random)
{
    std::u32string text;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (!text.empty())
            text += U' ';
        std::string tail;
        // Trailing commas and full stops are set aside so that a closing quotation mark or an
        // added 's comes directly after the word. Inserting at the front keeps several marks in
        // their order.
        while (!word.empty() && (word.back() == ',' || word.back() == '.')) {
            tail.insert(tail.begin(), word.back());
            word.pop_back();
        }
        bool quoted = random.below(25) == 0;
        if (quoted)
            text += U'\u201C';
        text.append(word.begin(), word.end());
        if (random.below(12) == 0)
            text += U"\u2019s";
        if (quoted)
            text += U'\u201D';
        // A comma becomes a spaced dash about one time in three. The random number is drawn just
        // when there is a comma, so the sequence depends on the text as well as the seed. The
        // additions can make a line longer than the width it was wrapped to.
        if (tail == "," && random.below(3) == 0)
            text += U" \u2013";
        else
            text.append(tail.begin(), tail.end());
    }
    return text;
}

// A line as the print path of a desktop application writes it: the font
// drawn at 100 times its size (FontRenderingEmSize 327.68) under a
// RenderTransform that scales it back to 9 units, every glyph with its own
// advance in whole hundredths of the em, rounded from the advance the driver
// measured at its own resolution, so most differ from the font's by a unit or
// two. OriginX and OriginY are in the scaled-up units.
std::string driverLine(const FontGlyphs &glyphs, const std::string &fontPart, double x, double y,
                       const std::u32string &text, Random &random)
{
    // 327.68 times this scale is 9 units, the size seen on the page. Positions are divided by it
    // for the same reason: x = 72 is written as 2621.44, and the transform brings it back.
    const double scale = 0.0274658;
    std::string indices, unicode;
    for (char32_t character : text) {
        unsigned glyph = glyphs.glyphOf(character);
        // About one glyph in four gets an advance one hundredth of the em wider or narrower than
        // the rounded one. The advances then differ from the font's own and have to be honoured
        // one by one.
        int jitter = random.below(4) == 0 ? (random.below(2) ? 1 : -1) : 0;
        long advance = std::lround(glyphs.advanceOf(glyph)) + jitter;
        if (!indices.empty())
            indices += ';';
        indices += std::to_string(glyph) + ',' + std::to_string(advance);
        // These characters would end the attribute or start markup, so they are written as
        // entities. The others are encoded as UTF-8 by range: U+2019 takes three bytes, E2 80 99.
        // Three bytes reach up to U+FFFF, which covers what typeset produces.
        switch (character) {
        case U'&': unicode += "&amp;"; break;
        case U'<': unicode += "&lt;"; break;
        case U'"': unicode += "&quot;"; break;
        default:
            if (character < 0x80) {
                unicode += static_cast<char>(character);
            } else if (character < 0x800) {
                unicode += static_cast<char>(0xC0 | character >> 6);
                unicode += static_cast<char>(0x80 | (character & 0x3F));
            } else {
                unicode += static_cast<char>(0xE0 | character >> 12);
                unicode += static_cast<char>(0x80 | (character >> 6 & 0x3F));
                unicode += static_cast<char>(0x80 | (character & 0x3F));
            }
        }
    }
    // An attribute value that begins with a brace would be read as a markup extension. The empty
    // pair in front marks the rest as literal text.
    if (!text.empty() && text[0] == U'{')
        unicode = "{}" + unicode;
    char origin[64];
    std::snprintf(origin, sizeof origin, "OriginX=\"%.2f\" OriginY=\"%.2f\"", x / scale, y / scale);
    return "<Glyphs Fill=\"#ff000000\" FontUri=\"" + fontPart +
           "\" FontRenderingEmSize=\"327.68\" StyleSimulations=\"None\" " + origin +
           " Indices=\"" + indices + "\" UnicodeString=\"" + unicode +
           "\" RenderTransform=\"0.0274658,0,0,0.0274658,0,0\"/>";
}

// A long document printed through a printer driver as desktop applications
// do: about 6 000 glyphs a page in some 55 lines of about 115 glyphs, each
// line one Glyphs element (driverLine) of typeset text, two embedded fonts
// (obfuscated subsets).
XpsPackage driverPrint()
{
    Random random(14);
    XpsPackage package;
    std::string regularBytes = testFontBytes();
    std::string boldBytes = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    FontGlyphs regular(regularBytes), bold(boldBytes);
    // The glyph tables were made from the complete fonts but still fit the embedded subsets,
    // because subsetFont leaves glyph numbers and the character map unchanged.
    std::string body = package.addFont(subsetFont(regularBytes, regular), /*obfuscated=*/true);
    std::string heading = package.addFont(subsetFont(boldBytes, bold), /*obfuscated=*/true);
    const int pages = 110;
    for (int page = 1; page <= pages; ++page) {
        std::string markup;
        double y = 60;
        if (page % 5 == 1) {
            markup += driverLine(bold, heading, 72, y,
                                 typeset(std::to_string(page / 5 + 1) + ". " + sentence(random, 3, 6),
                                         random),
                                 random);
            y += 18;
        }
        while (y < 1000) {
            std::string paragraph;
            // The count is drawn once, at the start of the loop, giving 8 to 13 sentences. These
            // long paragraphs make nearly full lines, so a page reaches about 55 lines at a step
            // of 17 between 60 and 1000.
            for (int s = 8 + random.below(6); s > 0; --s)
                paragraph += (paragraph.empty() ? "" : " ") + sentence(random, 8, 20);
            for (const std::string &line : wrap(paragraph, 124)) {
                if (y >= 1000)
                    break;
                markup += driverLine(regular, body, 72, y, typeset(line, random), random);
                y += 17;
            }
            y += 6;
        }
        markup += driverLine(regular, body, 380, 1030,
                             typeset("Page " + std::to_string(page) + " of " + std::to_string(pages),
                                     random),
                             random);
        package.addPage(markup, 816, 1056);
    }
    return package;
}

// A printed table as a document converter writes it for a printer driver:
// the glyphs of a line placed on the application's grid of character cells
// (those of a monospaced font), each glyph with the font's own advance in
// hundredths of the em, and a run of spaces given what is left to the next
// field in whole hundredths, the converter's rounding to its device grid
// making the spaces' advances wobble by a unit or two (3,60;3,61;3,60;3,62;
// 3,59). The font drawn at 100 times its size and scaled back, the
// RenderTransform first, as such converters order their attributes.
std::string tableLine(const FontGlyphs &glyphs, const std::string &fontPart, double x, double y,
                      const std::string &text)
{
    const double scale = 0.0274658, cell = 60.21;  // hundredths of the em
    std::string indices, unicode;
    double at = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && text[end] == ' ')
            ++end;
        // Applies to runs of two or more spaces with text after them, the gaps between fields. A
        // single space, and spaces at the end of the line, go through the ordinary path with the
        // font's own advance.
        if (end > i && end < text.size() && end - i > 1) {
            // Spaces up to the next field's cell, sharing the distance.
            double from = at, to = std::max(cell * end, at + 20.0 * (end - i));
            long placed = std::lround(from);
            for (std::size_t k = 1; k <= end - i; ++k) {
                static const int wobble[] = {0, 1, 0, 2, -1};
                // The wobble is added to positions, not to advances, and is left out at the last
                // space, so the run ends on its target. Five spaces from 60.21 to 361.26 give the
                // positions 121, 181, 243, 300 and 361 and the advances 61, 60, 62, 57 and 61.
                int jitter = k < end - i ? wobble[k % 5] : 0;
                long next = std::lround(from + (to - from) * k / (end - i)) + jitter;
                indices += (indices.empty() ? "" : ";") + std::to_string(glyphs.glyphOf(' ')) + ',' +
                           std::to_string(next - placed);
                placed = next;
            }
            unicode.append(end - i, ' ');
            at = placed;
            i = end;
            continue;
        }
        char character = text[i++];
        unsigned glyph = glyphs.glyphOf(static_cast<unsigned char>(character));
        // The rounded value is both written out and added to the running position, so the spacing
        // computed for the next gap matches what a reader adds up from the markup.
        double advance = std::round(glyphs.advanceOf(glyph) * 100) / 100;
        indices += (indices.empty() ? "" : ";") + std::to_string(glyph) + ',' + hundredthsText(advance);
        at += advance;
        switch (character) {
        case '&': unicode += "&amp;"; break;
        case '<': unicode += "&lt;"; break;
        case '"': unicode += "&quot;"; break;
        default: unicode += character;
        }
    }
    char origin[64];
    std::snprintf(origin, sizeof origin, "OriginX=\"%.2f\" OriginY=\"%.2f\"", x / scale, y / scale);
    return "<Glyphs RenderTransform=\"0.0274658,0,0,0.0274658,0,0\" Fill=\"#ff000000\" FontUri=\"" +
           fontPart + "\" FontRenderingEmSize=\"327.68\" StyleSimulations=\"None\" " + origin +
           " Indices=\"" + indices + "\" UnicodeString=\"" + unicode + "\"/>";
}

// What a ledger's entries say: the same few kinds of booking again and again.
const char *const kLedgerEntries[] = {
    "Invoice payment received", "Supplier invoice", "Bank charges", "Office supplies",
    "Transfer to reserve", "Salary advance", "Travel expenses", "Customer refund",
    "Rent for premises", "Electricity and water", "Interest on deposit", "Cash sale",
    "Credit note", "Payroll tax", "Insurance premium", "Stock purchase",
    "Freight and carriage", "Telephone and internet", "Repairs and maintenance", "Consulting fees",
    "Depreciation", "Value added tax", "Petty cash", "Loan repayment",
};
const int kLedgerEntryCount = sizeof(kLedgerEntries) / sizeof(kLedgerEntries[0]);

// A field of a fixed-width line: text cut or padded to width, aligned left
// or right.
std::string field(std::string text, std::size_t width, bool right = false)
{
    // The result has exactly the given width, so fields can be joined into a line whose columns
    // stay aligned. Overlong text loses its end without a sign of it. field("QTY", 5, true) gives
    // two spaces and then QTY.
    if (text.size() > width)
        text.resize(width);
    std::string padding(width - text.size(), ' ');
    return right ? padding + text : text + padding;
}

// A ledger printed through a printer driver by its document converter: 113
// pages of a fixed-width table, about 56 lines of about 115 glyphs a page,
// each line one Glyphs element (tableLine) of plain ASCII text (the same few
// kinds of booking, digits, dots and colons), two obfuscated fonts (a
// monospaced one for the table, a bold one for its headings) that hold only
// the few dozen glyphs used but keep glyph numbers up to about 900 and no
// glyph names, pages without an
// XML declaration and with the converter's comment, parts deflated at the
// ordinary level.
XpsPackage driverTable()
{
    Random random(15);
    const int pages = 113;
    // The whole text is composed before a font is made, because the subsets must hold precisely
    // the characters that occur. Fonts follow, and the page markup last, since it needs their new
    // glyph numbers.
    struct Line {
        bool bold;
        std::string text;
    };
    std::vector<std::vector<Line>> lines(pages);
    for (int page = 1; page <= pages; ++page) {
        std::vector<Line> &out = lines[page - 1];
        char text[160];
        std::snprintf(text, sizeof text, "%s%s", field("GENERAL LEDGER: ACCOUNT ACTIVITY", 96).c_str(),
                      field("PAGE " + std::to_string(page) + " OF " + std::to_string(pages), 19, true).c_str());
        out.push_back({true, text});
        std::snprintf(text, sizeof text, "Printed: 14.03.2026 %02d:%02d:%02d    Period: 01.02.2026 - 28.02.2026    Branch: %04d    Ledger: %d",
                      8 + page % 9, page % 60, (page * 7) % 60, 40 + page % 17, 1000 + page);
        out.push_back({false, text});
        out.push_back({true, field("ENTRY", 8) + field("DATE", 11) + field("TIME", 9) + field("ACCOUNT", 10) +
                                 field("DESCRIPTION", 44) + field("QTY", 5, true) +
                                 field("AMOUNT", 13, true) + field("BALANCE", 14, true)});
        long balance = 1000000 + random.below(9000000);
        for (int row = 0; row < 51; ++row) {
            int kind = random.below(kLedgerEntryCount);
            // Amounts are in hundredths and run from -6000.00 to 13999.99. Three out of four are
            // whole, so most end in 00 and the text repeats more, as in real books.
            long amount = (random.below(4) == 0 ? random.below(2000000) : 100 * random.below(20000)) - 600000;
            balance += amount;
            char entry[16], date[16], time[16], account[16], money[24], total[24];
            // Room for 100 numbers a page is more than the 51 rows need, so entry numbers do not
            // repeat. The dates below spread the rows over days 1 to 28, and the times go in steps
            // of ten minutes from 08:00 to 16:20 in row 50.
            std::snprintf(entry, sizeof entry, "%07d", page * 100 + row);
            std::snprintf(date, sizeof date, "%02d.02.2026", 1 + (row * 28) / 51);
            std::snprintf(time, sizeof time, "%02d:%02d:00", 8 + row / 6, row % 6 * 10);
            // The account follows from the kind of booking, so the same description comes with the
            // same account wherever it appears: kind 5 is 4050.0100.
            std::snprintf(account, sizeof account, "%04d.0100", 4000 + 10 * kind);
            // The remainder of a negative number is negative in C++, so labs keeps a second minus
            // sign out of the decimals: -12345 becomes -123.45.
            std::snprintf(money, sizeof money, "%ld.%02ld", amount / 100, std::labs(amount) % 100);
            std::snprintf(total, sizeof total, "%ld.%02ld", balance / 100, balance % 100);
            std::string description = std::string(kLedgerEntries[kind]) + ", ref. " +
                                      std::to_string(20000 + page * 60 + row);
            out.push_back({false, field(entry, 8) + field(date, 11) + field(time, 9) + field(account, 10) +
                                      field(description, 44) +
                                      field(std::to_string(1 + random.below(400)), 5, true) +
                                      field(money, 13, true) + field(total, 14, true)});
        }
        out.push_back({false, field("Total of page " + std::to_string(page) + ":", 95) +
                                  field(std::to_string(balance / 100) + "." + std::to_string(10 + balance % 90), 20, true)});
        out.push_back({false, "End of page " + std::to_string(page) + ". Continued on page " +
                                  std::to_string(page + 1) + ". Report: GL.ACT.17  Operator: 0042  Terminal: 07"});
    }
    std::string regularText, boldText;
    // Collects the characters by font, so that each subset holds what its own lines use. Repeats
    // do no harm, since numberedSubset sorts them out.
    for (const auto &page : lines)
        for (const Line &line : page)
            (line.bold ? boldText : regularText) += line.text;
    std::string regular = numberedSubset(readFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"), regularText, 903);
    std::string bold = numberedSubset(readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
                                      boldText, 861);
    // Made from the subsets and not from the fonts on disk, because numberedSubset gives the
    // glyphs new numbers. The markup must use those, as they are the ones in the embedded fonts.
    FontGlyphs regularGlyphs(regular), boldGlyphs(bold);
    XpsPackage package;
    package.setPartStyle({/*pageXmlDeclaration=*/false, "Document Converter Generated! Version: 0.3.2", true});
    std::string body = package.addFont(regular, /*obfuscated=*/true);
    std::string heading = package.addFont(bold, /*obfuscated=*/true);
    for (const auto &page : lines) {
        std::string markup;
        double y = 60;
        for (const Line &line : page) {
            markup += tableLine(line.bold ? boldGlyphs : regularGlyphs, line.bold ? heading : body, 40, y,
                                line.text);
            // A page has 56 lines, so the last one stands at 60 + 55 x 17 = 995, inside the page
            // height of 1056. More rows would need a smaller step.
            y += 17;
        }
        package.addPage(markup, 816, 1056);
    }
    return package;
}

// A company's logo: bands of colour behind a disc and rings, on a
// transparent ground with soft edges.
Bitmap logo(int width, int height)
{
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = 4;
    bitmap.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    // The disc's centre is half the height from the left edge as well as from the top, so it sits
    // at the left end of a wide logo: for 1800 x 420 at 210, 210 with a radius of 176.4.
    double cx = height * 0.5, cy = height * 0.5, radius = height * 0.42;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double t = double(x) / width;
            double r = 20 + 40 * t, g = 60 + 80 * t, b = 120 + 100 * t, alpha = 0;
            // The band fills the middle 30% of the height. Its alpha rises over 40 pixels from
            // either end, so x = 20 is half transparent. Above and below it alpha stays 0 unless
            // the disc covers the pixel.
            if (y > height * 0.35 && y < height * 0.65)
                alpha = 255 * std::min(1.0, std::min(x, width - 1 - x) / 40.0);
            double d = std::hypot(x - cx, y - cy);
            if (d < radius) {
                // The radius is divided into four equal steps, and the first third of each is a
                // ring. With a radius of 176.4 a ring 14.7 wide begins every 44.1, the innermost
                // being a filled dot.
                bool ring = std::fmod(d, radius / 4) < radius / 12;
                r = ring ? 250 : 230;
                g = ring ? 180 : 90;
                b = ring ? 40 : 30;
                // Fades over the last two pixels before the rim, which smooths the edge. Tested
                // after the band, the disc replaces its colour and alpha where they overlap.
                alpha = 255 * std::min(1.0, (radius - d) / 2);
            }
            unsigned char *pixel = &bitmap.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            pixel[0] = clampByte(r);
            pixel[1] = clampByte(g);
            pixel[2] = clampByte(b);
            pixel[3] = clampByte(alpha);
        }
    }
    return bitmap;
}

// Letters to many customers, each page with the company's large logo (one
// PNG with alpha) and a photograph of the month (JPEG) above the text.
XpsPackage letters()
{
    Random random(13);
    XpsPackage package;
    std::string font = package.addFont(testFontBytes());
    // Both pictures are stored once and shown on all 60 pages. The logo alone unpacks to 1800 x
    // 420 x 4 bytes, about 3 MB, so it makes a great difference whether a converter decodes it
    // once or for each page. It is shown at 0.4 of its pixel size.
    std::string mark = package.addResource("logo.png", encodePng(logo(1800, 420)));
    std::string picture = package.addResource("month.jpg", encodeJpeg(photo(800, 300, 3, 131), 85));
    const int pages = 60;
    for (int page = 1; page <= pages; ++page) {
        std::string markup = imageRectangle(mark, 1800, 420, 48, 40, 720, 168) +
                             imageRectangle(picture, 800, 300, 416, 230, 352, 132) +
                             textRun(font, 96, 250, 12, "Customer " + std::to_string(10000 + page)) +
                             textRun(font, 96, 268, 12, std::to_string(page) + " Harbour Street");
        TextBlock block;
        block.font = font;
        // Starts below both the photograph, which ends at 362, and the two customer lines. These
        // letters have no footer, so the text may go down to 960.
        bodyText(markup, block, 420, 960, random, 4);
        package.addPage(markup, 816, 1056);
    }
    return package;
}

}  // namespace

// Returns 2 for wrong usage, 1 when building or writing fails and 0 when the whole corpus is
// there, so a calling script can tell these apart.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    // The first exception ends the run: later documents are not made, while those already written
    // stay in the folder. The message goes to stderr, which keeps the list on stdout clean.
    try {
        makeFolders(folder);
        // Each document starts from its own fixed seeds, so entries can be added, removed or
        // reordered here without changing the contents of the others. The order is that of writing
        // and of the printed list.
        const struct {
            const char *name;
            XpsPackage (*make)();
        } documents[] = {
            {"letter.xps", letter},
            {"contract.xps", contract},
            {"quarterly-report.oxps", quarterlyReport},
            {"photo-album.xps", photoAlbum},
            {"poster.xps", poster},
            {"brochure.oxps", brochure},
            {"manual.xps", manual},
            {"catalogue.xps", catalogue},
            {"statements.oxps", statements},
            {"slides.xps", slides},
            {"scan.xps", scan},
            {"printed-report.xps", printedReport},
            {"driver-print.xps", driverPrint},
            {"driver-table.xps", driverTable},
            {"letters.xps", letters},
        };
        for (const auto &document : documents) {
            // The package lives for one round of the loop, so one document at a time is held in
            // memory. Its line is printed after the write, so a name in the output stands for a
            // finished file.
            XpsPackage package = document.make();
            package.write(folder + "/" + document.name);
            std::printf("%s %zu\n", document.name, package.pageCount());
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
