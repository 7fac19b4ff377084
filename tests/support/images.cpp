/*
 * Makes image fixtures in memory: PNG, JPEG and TIFF bytes encoded from a Bitmap by the usual
 * libraries, variants of them with one precise change, and an ICC profile. The encoders return
 * whole files as strings. The functions that change a file find the place by its format, as PNG
 * chunks, JPEG markers or TIFF directory entries, and leave the other bytes alone. TIFF data
 * passes through a file in a scratch folder, since it is written and read by path. Most bad
 * arguments and failures are thrown as exceptions.
 */
#include "images.h"

#include "scratch_dir.h"

#include <algorithm>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>
#include <tiffio.h>
#include <lcms2.h>
#include <vector>
#include <zlib.h>

namespace testing_support {

// Channels 0 and 2 rise from left to right and channel 1 from top to bottom, so swapped channels
// or axes show up. Every fifth strip of eight columns, first 32 to 39, is a flat bar with sharp
// edges, valued 40, 80 and 120 by channel. The tests for a width or height of 1 avoid dividing by
// zero.
Bitmap Bitmap::pattern(int width, int height, int channels)
{
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = channels;
    bitmap.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                int value;
                // The fourth channel falls down the image and never reaches 0: with 101 rows it is
                // 255 at the top, 155 in row 50 and 55 at the bottom.
                if (c == 3)
                    value = 255 - (y * 200) / (height > 1 ? height - 1 : 1);  // alpha
                else if ((x / 8) % 5 == 4)
                    value = 40 * (c + 1);  // a bar
                else
                    value = (c % 2 == 0 ? x * 255 / (width > 1 ? width - 1 : 1)
                                        : y * 255 / (height > 1 ? height - 1 : 1));
                bitmap.pixels[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<unsigned char>(value);
            }
        }
    }
    return bitmap;
}

// Takes a run of channels out of the interleaved pixels, row by row: of an RGBA bitmap, 0 and 3
// give the colours and 3 and 1 the alpha. The run must lie within the bitmap's channels.
std::string channelSamples(const Bitmap &bitmap, int firstChannel, int count)
{
    std::string out;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            for (int c = firstChannel; c < firstChannel + count; ++c)
                out += static_cast<char>(bitmap.at(x, y, c));
    return out;
}

int largestSampleDifference(const std::string &a, const std::string &b)
{
    // Two bytes differ by 255 at most, so 256 fails any tolerance a caller may set for samples.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter where char is signed: bytes 200 and 100 would otherwise be compared as
        // -56 and 100.
        int difference = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        largest = std::max(largest, difference < 0 ? -difference : difference);
    }
    return largest;
}

namespace {

// libpng calls this for each piece of output; the pointer it hands back is the string given to
// png_set_write_fn.
void appendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<char *>(data),
                                                             length);
}

int pngColourType(int channels)
{
    switch (channels) {
    case 1:
        return PNG_COLOR_TYPE_GRAY;
    case 2:
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
        return PNG_COLOR_TYPE_RGB;
    case 4:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    }
    throw std::invalid_argument("unsupported channel count");
}

void putBigEndian32(std::string &out, unsigned long value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

}  // namespace

// The length counts the data alone, while the checksum covers the type and the data but not the
// length. A chunk with no data therefore still takes 12 bytes.
void appendPngChunk(std::string &png, const std::string &type, const std::string &data)
{
    putBigEndian32(png, data.size());
    std::string body = type + data;
    png += body;
    putBigEndian32(png, crc32(0, reinterpret_cast<const Bytef *>(body.data()),
                              static_cast<uInt>(body.size())));
}

std::string encodePng(const Bitmap &bitmap)
{
    return encodePng(bitmap, PngLayout{});
}

// The rows are built first, one byte for each index or sample up to eight bits, and only then does
// libpng start. The checks on the layout and the palette thus throw before there is anything of
// libpng's to free.
std::string encodePng(const Bitmap &bitmap, const PngLayout &layout)
{
    if (layout.palette && (bitmap.channels != 3 || (layout.bitDepth != 1 && layout.bitDepth != 2 &&
                                                     layout.bitDepth != 4 && layout.bitDepth != 8)))
        throw std::invalid_argument("palette fixtures are 1-, 2-, 4- or 8-bit indices of RGB colours");
    const bool packedGray = !layout.palette && layout.bitDepth < 8;
    if (packedGray && (bitmap.channels != 1 || (layout.bitDepth != 1 && layout.bitDepth != 2 &&
                                                layout.bitDepth != 4)))
        throw std::invalid_argument("gray below eight bits is 1, 2 or 4 bits of one channel");
    std::vector<png_color> palette;
    std::vector<std::vector<unsigned char>> rows(bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (layout.palette) {
                png_color colour{bitmap.at(x, y, 0), bitmap.at(x, y, 1), bitmap.at(x, y, 2)};
                auto same = [&](const png_color &c) {
                    return c.red == colour.red && c.green == colour.green && c.blue == colour.blue;
                };
                // Colours get their index in the order they first appear, reading row by row.
                auto found = std::find_if(palette.begin(), palette.end(), same);
                if (found == palette.end()) {
                    // A depth of 2 bits names four colours, so a fifth one throws.
                    if (palette.size() == (std::size_t{1} << layout.bitDepth))
                        throw std::invalid_argument("more colours than the indices can name");
                    palette.push_back(colour);
                    // Adding a colour may move the vector's storage, so the iterator is taken
                    // again.
                    found = palette.end() - 1;
                }
                rows[y].push_back(static_cast<unsigned char>(found - palette.begin()));
                continue;
            }
            if (packedGray) {
                // Keeps the top bits of the sample: at 2 bits, 200 becomes 3 and 100 becomes 1.
                rows[y].push_back(static_cast<unsigned char>(bitmap.at(x, y, 0) >> (8 - layout.bitDepth)));
                continue;
            }
            for (int c = 0; c < bitmap.channels; ++c) {
                rows[y].push_back(bitmap.at(x, y, c));
                // A 16-bit sample is the same byte twice, which is the value times 257, so 255
                // becomes 65535. Equal bytes also make the byte order irrelevant.
                if (layout.bitDepth == 16)
                    rows[y].push_back(bitmap.at(x, y, c));
            }
        }
    }

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(png, &out, appendToString, nullptr);
    png_set_IHDR(png, info, bitmap.width, bitmap.height, layout.bitDepth,
                 layout.palette ? PNG_COLOR_TYPE_PALETTE : pngColourType(bitmap.channels),
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.palette)
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // The filter is the PNG filter number from 0 to 4, turned here into libpng's flag for it; a
    // negative one leaves the choice to libpng.
    if (layout.filter >= 0) {
        static const int only[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                   PNG_FILTER_PAETH};
        png_set_filter(png, PNG_FILTER_TYPE_BASE, only[layout.filter]);
    }
    png_write_info(png, info);
    if (layout.bitDepth < 8)
        png_set_packing(png);  // the rows hold one index or sample a byte
    std::vector<png_bytep> rowPointers;
    for (std::vector<unsigned char> &row : rows)
        rowPointers.push_back(row.data());
    // Takes all rows at once because an interlaced image goes over them in several passes, which
    // this call handles itself.
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

unsigned long bigEndian32(const std::string &bytes, std::size_t at)
{
    unsigned long value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Calls visit(type, offset of the data, size) for every chunk of a PNG.
template <typename Visit>
void eachPngChunk(const std::string &png, Visit visit)
{
    // Chunks start after the 8-byte signature. Each has a length, a type and a checksum of four
    // bytes around its data, so fewer than 12 bytes left cannot be one. IHDR with 13 bytes of data
    // runs from 8 to 33.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        unsigned long size = bigEndian32(png, at);
        visit(png.substr(at + 4, 4), at + 8, static_cast<std::size_t>(size));
        at += 12 + size;
    }
}

}  // namespace

// The IDAT chunks are pieces of one zlib stream, so their data is joined in file order; a PNG
// without any gives an empty string.
std::string pngImageData(const std::string &png)
{
    std::string data;
    eachPngChunk(png, [&](const std::string &type, std::size_t at, std::size_t size) {
        if (type == "IDAT")
            data += png.substr(at, size);
    });
    return data;
}

// beforeImageData counts IDAT chunks from 0, so 0 puts the new chunk before all image data and 1
// between the first two pieces.
std::string withPngChunk(const std::string &png, int beforeImageData, const std::string &type,
                         const std::string &data)
{
    std::size_t insertAt = 0;
    int seen = 0;
    eachPngChunk(png, [&](const std::string &chunkType, std::size_t at, std::size_t) {
        // The count rises only at IDAT chunks, because the type is tested first. The visit gives
        // the offset of the data, and the chunk itself starts 8 bytes earlier, at its length.
        if (chunkType == "IDAT" && seen++ == beforeImageData)
            insertAt = at - 8;
    });
    // No chunk starts before byte 8, so 0 can mean that none was found.
    if (insertAt == 0)
        throw std::invalid_argument("the PNG has fewer IDAT chunks");
    std::string chunk;
    appendPngChunk(chunk, type, data);
    return png.substr(0, insertAt) + chunk + png.substr(insertAt);
}

// Encodes a real image of 16 by 16 and changes only the size in its header, so the scan data is
// far too short for a large claim. Each side must fit in 16 bits.
std::string jpegClaiming(int width, int height)
{
    std::string jpeg = encodeJpeg(Bitmap::pattern(16, 16, 3));
    std::size_t frame = jpeg.find("\xff\xc0");
    if (frame == std::string::npos)
        throw std::runtime_error("no baseline frame header");
    // After the two marker bytes come a length of two bytes and the precision, then the height
    // before the width, high byte first. A width of 40000 is written as 9c 40.
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height & 0xff);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width & 0xff);
    return jpeg;
}

// Changes the first IDAT chunk with at least 16 bytes of data and no other. The length of the file
// stays the same, so offsets found in png also hold in damaged.
std::string damagePng(const std::string &png, PngDamage damage)
{
    std::string damaged = png;
    bool done = false;
    eachPngChunk(png, [&](const std::string &type, std::size_t at, std::size_t size) {
        if (type != "IDAT" || done || size < 16)
            return;
        if (damage == PngDamage::Checksum) {
            // Changes only the stored checksum, so the image data itself would still decompress.
            // An exclusive or with a value other than 0 always changes the byte.
            damaged[at + size] = static_cast<char>(damaged[at + size] ^ 0x5a);
        } else {
            // Changes a byte in the middle of the data and writes a matching checksum, so a check
            // of the chunk passes and the damage is left to the decompression. The checksum starts
            // at the type, 4 bytes before the data.
            damaged[at + size / 2] = static_cast<char>(damaged[at + size / 2] ^ 0x5a);
            std::string checksum;
            putBigEndian32(checksum, crc32(0, reinterpret_cast<const Bytef *>(&damaged[at - 4]),
                                           static_cast<uInt>(size + 4)));
            damaged.replace(at + size, 4, checksum);
        }
        done = true;
    });
    if (!done)
        throw std::invalid_argument("no image data to damage");
    return damaged;
}

// Rounds each sample down to a multiple of step, which leaves few distinct colours: with a step of
// 50, 137 becomes 100. The step must not be 0.
Bitmap posterized(Bitmap bitmap, int step)
{
    for (unsigned char &sample : bitmap.pixels)
        sample = static_cast<unsigned char>(sample / step * step);
    return bitmap;
}

std::string encodePngWithDamagedProfile(const Bitmap &bitmap)
{
    std::string png = encodePng(bitmap);
    // Insert an iCCP chunk right after IHDR (8 signature + 25 IHDR bytes):
    // a profile name, compression method 0, and a compressed "profile" that
    // is far too short to be one.
    std::string garbage(64, 'x');
    // compress takes the room there is in size and leaves the length it used, so the string starts
    // at the upper bound and is cut afterwards.
    uLongf size = compressBound(garbage.size());
    std::string compressed(size, '\0');
    compress(reinterpret_cast<Bytef *>(&compressed[0]), &size,
             reinterpret_cast<const Bytef *>(garbage.data()), garbage.size());
    compressed.resize(size);
    std::string chunk;
    // The length of 8 is given because the literal holds zero bytes: one ends the name and the
    // next is the compression method. Without it the string would stop after the name.
    appendPngChunk(chunk, "iCCP", std::string("broken\0\0", 8) + compressed);
    png.insert(33, chunk);
    return png;
}

namespace {

// The order of the calls matters: jpeg_set_defaults reads the colour space and sets the tables, so
// the colour space comes before it and the quality and the progression after it.
std::string encodeJpegScans(const Bitmap &bitmap, int quality, bool progressive)
{
    if (bitmap.channels != 1 && bitmap.channels != 3)
        throw std::invalid_argument("JPEG fixtures are gray or RGB");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and enlarges it as needed; the pointer and the size are final
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = bitmap.width;
    cinfo.image_height = bitmap.height;
    cinfo.input_components = bitmap.channels;
    cinfo.in_color_space = bitmap.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines moves next_scanline on, which ends the loop. The cast is there because
    // JSAMPROW is not a pointer to const.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            &bitmap.pixels[static_cast<std::size_t>(cinfo.next_scanline) * bitmap.width *
                           bitmap.channels]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor leaves the buffer to its caller, so the bytes are copied and then
    // freed here.
    std::string out(reinterpret_cast<char *>(buffer), size);
    free(buffer);
    return out;
}

}  // namespace

std::string encodeJpeg(const Bitmap &bitmap, int quality)
{
    return encodeJpegScans(bitmap, quality, false);
}

std::string encodeProgressiveJpeg(const Bitmap &bitmap)
{
    return encodeJpegScans(bitmap, 92, true);
}

// Puts another segment between the scan data and the end marker of a 16 by 16 image. A progressive
// file has several scans, and the segment then follows the last one.
std::string jpegWithMarkerAfterScan(JpegTail tail, bool progressive)
{
    Bitmap bitmap = Bitmap::pattern(16, 16, 3);
    std::string jpeg = progressive ? encodeProgressiveJpeg(bitmap) : encodeJpeg(bitmap);
    std::size_t scan = jpeg.find("\xff\xda");
    // The length field counts its own two bytes but not the marker, hence 2 + length for the whole
    // header. With three components a length of 12 makes 14 bytes. A second scan is thus a copy of
    // the first header with no data behind it.
    std::size_t length = static_cast<unsigned char>(jpeg[scan + 2]) << 8 |
                         static_cast<unsigned char>(jpeg[scan + 3]);
    std::string marker = tail == JpegTail::SecondScan ? jpeg.substr(scan, 2 + length)
                                                      : std::string("\xff\xc4\x00\x05\x10\x00\x00", 7);
    // The last two bytes are the end marker, taken off and put back behind the new segment.
    return jpeg.substr(0, jpeg.size() - 2) + marker + "\xff\xd9";
}

// Drops the second half of the scan data but keeps a proper end marker, so the file is cut short
// only inside the scan.
std::string jpegWithScanDataCut(const Bitmap &bitmap)
{
    std::string jpeg = encodeJpeg(bitmap);
    std::size_t scan = jpeg.find("\xff\xda");
    if (scan == std::string::npos)
        throw std::runtime_error("no scan");
    // The data starts after the marker and the header length, and ends before the end marker. With
    // data from 600 in a file of 1602 bytes the cut is at 1100.
    std::size_t data = scan + 2 + (static_cast<unsigned char>(jpeg[scan + 2]) << 8 |
                                   static_cast<unsigned char>(jpeg[scan + 3]));
    // Half-way through the data, not after the first byte of a stuffed pair.
    std::size_t cut = data + (jpeg.size() - 2 - data) / 2;
    // Scan data writes a byte ff as ff 00. A lone ff left before the end marker would run into it.
    while (cut > data && jpeg[cut - 1] == '\xff')
        --cut;
    return jpeg.substr(0, cut) + "\xff\xd9";
}

namespace {

// Writes scanlines to a file and reads it back whole. Samples are 8 or 16 bits wide and
// interleaved; a rowsPerStrip of 0 puts the image into a single strip.
std::string writeTiff(const Bitmap &bitmap, int bitsPerSample, bool cmyk, uint16_t compression,
                      uint16_t predictor = PREDICTOR_NONE, uint32_t rowsPerStrip = 0)
{
    ScratchDir scratch;
    std::string path = scratch / "image.tif";
    TIFF *tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr)
        throw std::runtime_error("cannot write a TIFF");
    // The channels beyond the colours are extra samples: 2 channels are gray with alpha, 4 are RGB
    // with alpha, unless cmyk makes all four colours.
    int colours = cmyk ? 4 : bitmap.channels >= 3 ? 3 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, bitmap.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, bitmap.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, bitmap.channels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 cmyk ? PHOTOMETRIC_SEPARATED
                      : colours == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    // A reader needs the tag to know what the additional channel means; here it is alpha that is
    // not multiplied into the colours.
    if (bitmap.channels > colours) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // libtiff knows the predictor tag only once a compression that has one is set, so this must
    // follow the compression.
    if (predictor != PREDICTOR_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, predictor);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : bitmap.height);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 96.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 96.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::size_t rowSamples = static_cast<std::size_t>(bitmap.width) * bitmap.channels;
    std::vector<unsigned char> row8(rowSamples);
    std::vector<uint16_t> row16(rowSamples);
    for (int y = 0; y < bitmap.height; ++y) {
        const unsigned char *samples = &bitmap.pixels[y * rowSamples];
        void *row;
        // Times 257 spreads 8 bits over the whole 16-bit range: 128 becomes 32896 and 255 becomes
        // 65535.
        if (bitsPerSample == 16) {
            for (std::size_t i = 0; i < rowSamples; ++i)
                row16[i] = static_cast<uint16_t>(samples[i] * 257);
            row = row16.data();
        } else {
            // TIFFWriteScanline takes a buffer it may write to, so it gets a copy and the bitmap
            // stays unchanged.
            row8.assign(samples, samples + rowSamples);
            row = row8.data();
        }
        TIFFWriteScanline(tiff, row, y, 0);
    }
    // Closing writes out the last strip and the directory, so the file is complete only after
    // this.
    TIFFClose(tiff);
    return readFile(path);
}

}  // namespace

std::string encodeTiff(const Bitmap &bitmap)
{
    return writeTiff(bitmap, 8, false, COMPRESSION_LZW);
}

std::string encodeTiff(const Bitmap &bitmap, int bitsPerSample, bool cmyk)
{
    return writeTiff(bitmap, bitsPerSample, cmyk, COMPRESSION_NONE);
}

// With 20 rows and 8 rows a strip there are strips of 8, 8 and 4 rows, each compressed on its own.
// Differenced rows store each sample as the change from the pixel to its left.
std::string encodeDeflateTiff(const Bitmap &bitmap, bool differenced, int rowsPerStrip)
{
    return writeTiff(bitmap, 8, false, COMPRESSION_ADOBE_DEFLATE,
                     differenced ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE,
                     static_cast<uint32_t>(rowsPerStrip));
}

// Overwrites the value field of the first entry with this tag in the first directory and changes
// nothing else. Where an entry's data is too long for the field, that field is an offset, and the
// offset is what changes.
std::string withTiffTag(const std::string &tiff, int tag, unsigned long value)
{
    // The file starts with "MM" when its numbers have the high byte first and "II" when the low
    // byte comes first. Read the second way, the bytes 2a 00 are 42.
    bool big = tiff.at(0) == 'M';
    auto get = [&](std::size_t at, int size) {
        unsigned long v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | static_cast<unsigned char>(tiff.at(at + (big ? i : size - 1 - i)));
        return v;
    };
    std::string changed = tiff;
    auto put = [&](std::size_t at, int size, unsigned long v) {
        for (int i = 0; i < size; ++i)
            changed[at + (big ? size - 1 - i : i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    std::size_t directory = get(4, 4);
    for (unsigned long i = 0, count = get(directory, 2); i < count; ++i) {
        // The directory is a count of two bytes and then entries of 12: the tag, the type, the
        // number of values and, from byte 8, the value.
        std::size_t entry = directory + 2 + 12 * i;
        if (static_cast<int>(get(entry, 2)) != tag)
            continue;
        // Type 3 is a 16-bit number, which takes the first two bytes of the field in either byte
        // order; other types get all four. A larger value loses its high bits in a 16-bit field.
        put(entry + 8, get(entry + 2, 2) == 3 ? 2 : 4, value);
        return changed;
    }
    throw std::invalid_argument("no such TIFF tag");
}

// Returns a strip, counted from 0, as it is stored, still compressed, so that tests can look at
// the encoded data itself.
std::string tiffStripData(const std::string &tiffBytes, int strip)
{
    ScratchDir scratch;
    std::string path = scratch / "strip.tif";
    {
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            throw std::runtime_error("cannot write a TIFF");
        // The file is closed before libtiff opens it by path, since the bytes may wait in the
        // stream's buffer until then.
        std::fwrite(tiffBytes.data(), 1, tiffBytes.size(), file);
        std::fclose(file);
    }
    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        throw std::runtime_error("cannot read a TIFF");
    tmsize_t size = TIFFRawStripSize(tiff, static_cast<uint32_t>(strip));
    std::string data(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    tmsize_t read = TIFFReadRawStrip(tiff, static_cast<uint32_t>(strip), &data[0], size);
    TIFFClose(tiff);
    // The file is closed before this check, so throwing leaves no handle open.
    if (read != size)
        throw std::runtime_error("cannot read a TIFF strip");
    return data;
}

// Asks lcms2 twice: without a buffer it only gives the size, and with one of that size it writes
// the profile.
std::string srgbProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    std::string bytes;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, &bytes[0], &size))
            bytes.clear();
    }
    // The profile is closed before the result is judged, so the throw below does not leak it. A
    // failed second call has emptied bytes and ends in the same exception as a failed first one.
    if (profile != nullptr)
        cmsCloseProfile(profile);
    if (bytes.empty())
        throw std::runtime_error("lcms2 wrote no sRGB profile");
    return bytes;
}

}  // namespace testing_support
