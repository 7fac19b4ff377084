/*
 * Copies standard input into a new file and then makes the settings name that file in place of
 * "-". The settings change only after both the copy and the close have succeeded. An interruption
 * also returns an empty text, so a caller must look at interrupted before it takes that for
 * success.
 */
#include "planning/standard_input.h"

#include "file_descriptor.h"
#include "stream_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace xps2pdf {

std::string spoolStandardInput(ConversionSettings &settings, const std::string &path,
                               int interruptions, bool &interrupted)
{
    interrupted = false;
    // O_EXCL turns a path that already exists into an error, so no file is overwritten.
    platform::FileDescriptor file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid())
        return std::string("cannot create a file for standard input: ") + std::strerror(errno);
    platform::CopyResult copied = platform::copyStream(STDIN_FILENO, file.get(), interruptions);
    switch (copied.end) {
    case platform::CopyEnd::Interrupted: interrupted = true; return std::string();
    case platform::CopyEnd::ReadFailed:
        return std::string("cannot read standard input: ") + std::strerror(copied.error);
    case platform::CopyEnd::WriteFailed:
        return std::string("cannot keep standard input in ") + path + ": " +
               std::strerror(copied.error);
    case platform::CopyEnd::Done: break;
    }
    // Closed by hand because a late write error may show only here; release gives up ownership
    // first, so the descriptor is not closed twice.
    if (close(file.release()) != 0)
        return std::string("cannot keep standard input in ") + path + ": " + std::strerror(errno);
    std::replace(settings.inputValues.begin(), settings.inputValues.end(), std::string("-"), path);
    settings.standardInputFile = path;
    return std::string();
}

}  // namespace xps2pdf
