// Writes a folder of damaged XPS documents, to measure how well failures
// are explained (bench/failure-reasons.sh): packages that use text, fonts,
// every image format and brushes, each damaged by the fuzzer's package
// mutations (one to three), and some damaged as whole files: cut short,
// bytes changed, or not a package at all. The same folder on every run: all
// randomness comes from fixed seeds.
//
//   make-damaged-corpus FOLDER COUNT
#include "../fuzz/package_mutator.h"
#include "images.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// The order and number of packages count: main picks by index modulo the size, so adding or moving
// one changes nearly the whole corpus.
std::vector<std::string> seeds()
{
    std::vector<std::string> packages;
    packages.push_back(simpleDocument("Damaged text", 3).bytes());
    packages.push_back(simpleDocument("Open", 2, XpsPackage::Flavour::OpenXps).bytes());
    {
        XpsPackage package;
        std::string font = package.addFont(testFontBytes(), true);
        package.addPage(textRun(font, 40, 80, 14, "Obfuscated font text"));
        package.startDocument();
        package.addPage(filledRectangle(10, 10, 100, 100));
        packages.push_back(package.bytes());
    }
    Bitmap rgb = Bitmap::pattern(48, 32, 3), rgba = Bitmap::pattern(32, 24, 4);
    // One package for each image format, so that a damaged file involves a single decoder. The
    // caption gives each of them a font and text as well.
    for (const auto &[file, bytes] :
         std::vector<std::pair<std::string, std::string>>{{"rgb.png", encodePng(rgb)},
                                                          {"alpha.png", encodePng(rgba)},
                                                          {"rgb.jpg", encodeJpeg(rgb)},
                                                          {"rgb.tif", encodeTiff(rgb)}}) {
        XpsPackage package;
        std::string font = package.addFont(testFontBytes());
        std::string part = package.addResource(file, bytes);
        package.addPage(imageRectangle(part, 48, 32, 10, 10, 240, 160) +
                        textRun(font, 20, 300, 12, "Caption"));
        packages.push_back(package.bytes());
    }
    {
        XpsPackage package;
        package.addPage(linearGradientRectangle(10, 10, 200, 100) +
                        radialGradientRectangle(10, 150, 200, 100) +
                        visualBrushRectangle(10, 300, 200, 100) +
                        opacityMaskedRectangle(10, 450, 200, 100));
        packages.push_back(package.bytes());
    }
    return packages;
}

// The fuzzer's byte mutation, imitated: a few bytes changed, inserted or
// removed.
std::size_t mutateBytes(std::mt19937 &random, unsigned char *data, std::size_t size,
                        std::size_t maxSize)
{
    // One to four edits, so the size grows or shrinks by at most 4. The buffer must have room for
    // maxSize bytes, not just size.
    int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits; ++i) {
        // Earlier edits may have removed the last byte, and a remainder by 0 is undefined, hence
        // the test.
        std::size_t at = size > 0 ? random() % size : 0;
        switch (random() % 3) {
        case 0:
            if (size > 0)
                data[at] = static_cast<unsigned char>(random());
            break;
        case 1:
            if (size < maxSize) {
                // The ranges overlap, so memcpy would not do. With size 5 and at 2, three bytes
                // move up by one and the new byte takes place 2.
                std::memmove(data + at + 1, data + at, size - at);
                data[at] = static_cast<unsigned char>(random());
                ++size;
            }
            break;
        default:
            if (size > 0) {
                // Closes the gap over the removed byte: with size 5 and at 2, the two bytes behind
                // it move down.
                std::memmove(data + at, data + at + 1, size - at - 1);
                --size;
            }
        }
    }
    return size;
}

// One file in ten on average is cut short, one has raw bytes changed, and the other eight go
// through the package mutations. The seed must not be empty, since its size is used as a divisor.
std::string damaged(const std::string &seed, std::mt19937 &random)
{
    std::string bytes = seed;
    switch (random() % 10) {
    case 0:  // cut short
        return bytes.substr(0, random() % bytes.size());
    case 1: {  // bytes changed anywhere, the zip container too
        std::size_t size = bytes.size();
        // Gives the insertions spare room, far more than the four bytes they can need; the outer
        // resize then trims to the size that mutateBytes returns.
        bytes.resize(size + 64);
        bytes.resize(mutateBytes(random, reinterpret_cast<unsigned char *>(&bytes[0]), size,
                                 bytes.size()));
        return bytes;
    }
    default: {
        std::vector<fuzzing::Part> parts;
        if (!fuzzing::readPackage(bytes, parts))
            return bytes;
        int mutations = 1 + static_cast<int>(random() % 3);
        // The mutations pile up on the same parts, so a later one may hit what an earlier one
        // changed.
        for (int i = 0; i < mutations; ++i)
            fuzzing::mutatePackage(parts, random, [&random](unsigned char *data, std::size_t size,
                                                            std::size_t maxSize) {
                return mutateBytes(random, data, size, maxSize);
            });
        // The second argument is true one time in four.
        return fuzzing::writePackage(parts, random() % 4 == 0);
    }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-damaged-corpus FOLDER COUNT\n");
        return 2;
    }
    std::string folder = argv[1];
    int count = std::atoi(argv[2]);
    makeFolders(folder);
    std::vector<std::string> packages = seeds();
    // One generator runs through all the files, so each depends on the draws before it: a larger
    // COUNT keeps the earlier files and adds to them. The standard fixes this generator's
    // sequence, and plain remainders avoid the library distributions, whose results may differ.
    std::mt19937 random(37);
    for (int i = 0; i < count; ++i) {
        char name[32];
        // The leading slash joins the name to the folder, and the zeros keep the files in order
        // when sorted by name, up to 99999.
        std::snprintf(name, sizeof name, "/damaged%05d.xps", i);
        std::string bytes;
        // Two files of every fifty are not packages at all: 0, 50, 100 and so on hold other
        // content, and 1, 51, 101 are empty. Neither draws from random.
        switch (i % 50) {
        case 0:
            bytes = notAZip();
            break;
        case 1:
            break;  // empty
        default:
            bytes = damaged(packages[random() % packages.size()], random);
        }
        writeFile(folder + name, bytes);
    }
    return 0;
}
