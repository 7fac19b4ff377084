#include "reporting/stream_names.h"

namespace xps2pdf {

std::string withStreamsNamed(std::string text, const ConversionSettings &settings)
{
    for (const std::string *file : {&settings.standardInputFile, &settings.standardOutputFile}) {
        // An empty path would match at every position.
        if (file->empty())
            continue;
        for (std::size_t at = text.find(*file); at != std::string::npos;
             at = text.find(*file, at + 1))
            text.replace(at, file->size(), "-");
    }
    return text;
}

}  // namespace xps2pdf
