/*
 * Makes JPEG XR test images by two routes. One writes the bitmap as a TIFF into a scratch
 * directory, runs the encoder program on it and reads the result back. The other drives the JPEG
 * XR library itself, through an encoder object writing to a file stream. Both return the bytes of
 * the finished file and throw when a step fails.
 */
#include "jpegxr.h"

#include "run_program.h"
#include "scratch_dir.h"

#include <stdexcept>

extern "C" {
#include <JXRGlue.h>
}

namespace testing_support {

std::string encodeJpegXr(const Bitmap &bitmap, int bitsPerSample, bool cmyk, JpegXrFormat format,
                         JpegXrAlpha alpha)
{
    ScratchDir scratch;
    writeFile(scratch / "in.tif", encodeTiff(bitmap, bitsPerSample, cmyk));
    std::vector<std::string> args = {"-i", scratch / "in.tif", "-o", scratch / "out.jxr", "-c",
                                     std::to_string(static_cast<int>(format))};
    // Without alpha the switch is left out altogether; Planar passes 2 and Interleaved 3.
    if (alpha != JpegXrAlpha::None)
        args.insert(args.end(), {"-a", alpha == JpegXrAlpha::Planar ? "2" : "3"});
    ProgramResult result = runProgram("/usr/bin/JxrEncApp", args, scratch.path());
    // A zero exit status alone is not enough: the output must also exist and, below, hold
    // something.
    if (result.exitStatus != 0 || !fileExists(scratch / "out.jxr"))
        throw std::runtime_error("JxrEncApp failed: " + result.out + result.err);
    std::string encoded = readFile(scratch / "out.jxr");
    if (encoded.empty())
        throw std::runtime_error("JxrEncApp wrote nothing: " + result.out + result.err);
    return encoded;
}

namespace {

// Releases the encoder and its stream.
struct Encoder {
    struct WMPStream *stream = nullptr;
    PKImageEncode *encoder = nullptr;
    ~Encoder()
    {
        if (encoder != nullptr)
            encoder->Release(&encoder);  // closes the stream too
        else if (stream != nullptr)
            stream->Close(&stream);
    }
};

// Turns the library's error codes into exceptions; what names the step, so the message tells where
// encoding stopped.
void check(ERR error, const char *what)
{
    if (Failed(error))
        throw std::runtime_error(std::string("JPEG XR encoding failed at ") + what);
}

}  // namespace

std::string encodeJpegXrCmyk(const Bitmap &bitmap, float dotsPerInch)
{
    if (bitmap.channels != 4)
        throw std::invalid_argument("CMYK needs 4 channels");
    ScratchDir scratch;
    std::string path = scratch / "cmyk.jxr";
    {
        // The inner block ends the encoder's life, and so closes the file, before readFile looks
        // at it.
        Encoder coder;
        check(CreateWS_File(&coder.stream, path.c_str(), "wb"), "stream");
        check(PKImageEncode_Create_WMP(&coder.encoder), "create");
        CWMIStrCodecParam parameters = {};
        parameters.bVerbose = FALSE;
        parameters.cfColorFormat = CMYK;
        parameters.bdBitDepth = BD_LONG;
        parameters.bfBitstreamFormat = FREQUENCY;
        parameters.bProgressiveMode = TRUE;
        parameters.olOverlap = OL_ONE;
        parameters.uiDefaultQPIndex = 1;  // lossless
        check(coder.encoder->Initialize(coder.encoder, coder.stream, &parameters, sizeof parameters),
              "initialize");
        check(coder.encoder->SetPixelFormat(coder.encoder, GUID_PKPixelFormat32bppCMYK), "format");
        check(coder.encoder->SetSize(coder.encoder, bitmap.width, bitmap.height), "size");
        check(coder.encoder->SetResolution(coder.encoder, dotsPerInch, dotsPerInch), "resolution");
        // WritePixels takes a pointer to non-const bytes, so it gets a copy of the bitmap's.
        std::vector<unsigned char> pixels(bitmap.pixels);
        // The last argument is the bytes per row: 16 pixels of 4 channels make 64, without
        // padding.
        check(coder.encoder->WritePixels(coder.encoder, bitmap.height, pixels.data(),
                                         static_cast<U32>(bitmap.width * 4)),
              "pixels");
    }
    return readFile(path);
}

}  // namespace testing_support
