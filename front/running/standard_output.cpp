#include "running/standard_output.h"

#include "file_descriptor.h"
#include "stream_copy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace xps2pdf {

void writeInPlaceOfStandardOutput(ConversionSettings &settings, const std::string &path)
{
    settings.outputPath = path;
    settings.standardOutputFile = path;
}

std::string copyToStandardOutput(const ConversionSettings &settings, const RunResult &run,
                                 int interruptions, bool &interrupted)
{
    interrupted = false;
    // One failed job out of several is enough to copy nothing, and the empty text looks like
    // success: the caller has to consult run itself.
    if (!run.ran || run.failedJobs > 0)
        return std::string();
    // O_NOFOLLOW makes the open fail when the path's last component is a symbolic link.
    platform::FileDescriptor pdf(
        open(settings.standardOutputFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!pdf.valid())
        return std::string("cannot read the PDF for standard output: ") + std::strerror(errno);
    platform::CopyResult copied = platform::copyStream(pdf.get(), STDOUT_FILENO, interruptions);
    switch (copied.end) {
    // Also an empty text, so only the flag tells a cut-short copy from a complete one.
    case platform::CopyEnd::Interrupted: interrupted = true; return std::string();
    case platform::CopyEnd::ReadFailed:
        return std::string("cannot read the PDF for standard output: ") +
               std::strerror(copied.error);
    case platform::CopyEnd::WriteFailed:
        return std::string("cannot write standard output: ") + std::strerror(copied.error);
    case platform::CopyEnd::Done: break;
    }
    return std::string();
}

}  // namespace xps2pdf
