/*
 * Finds out whether a document already has a finished PDF. convertedBefore goes through the
 * planned name and its numbered variants, and upToDate judges each by its time, by the structure
 * at its end and by the failed mark. The file times are compared first, so a PDF older than its
 * document is rejected without being opened.
 */
#include "planning/up_to_date.h"

#include "planning/output_planning.h"

#include "aes_encryption.h"
#include "build_settings.h"
#include "file_system.h"
#include "output_staging.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace xps2pdf {

namespace {

// The last kilobyte holds the trailer of any PDF we write.
constexpr std::uint64_t kTail = 1024;

bool notEarlier(const struct stat &a, const struct stat &b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    // Equal times count as not earlier, so a PDF stamped with the same time as its document
    // passes.
    return a.st_mtim.tv_nsec >= b.st_mtim.tv_nsec;
}

}  // namespace

bool completePdf(const std::string &path)
{
    std::optional<platform::RegularFile> file = platform::RegularFile::open(path);
    if (!file)
        return false;
    std::uint64_t size = file->size();
    // A file of kTail bytes or fewer is read from its beginning; the unsigned subtraction would
    // wrap for a shorter one.
    std::uint64_t start = size > kTail ? size - kTail : 0;
    std::string tail;
    if (!file->read(start, static_cast<std::size_t>(size - start), tail))
        return false;
    // The end: "startxref", the offset, "%%EOF", and at most a line break.
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
        tail.pop_back();
    if (tail.size() < 5 || tail.compare(tail.size() - 5, 5, "%%EOF") != 0)
        return false;
    // The last keyword counts, since a PDF with an incremental update appended holds an older one
    // further up.
    std::size_t keyword = tail.rfind("startxref");
    if (keyword == std::string::npos)
        return false;
    // Skips the 9 letters of "startxref". The text ends in a NUL, which stops both the loop and
    // strtoll.
    const char *digits = tail.c_str() + keyword + 9;
    while (*digits == '\r' || *digits == '\n' || *digits == ' ')
        ++digits;
    char *end = nullptr;
    long long offset = std::strtoll(digits, &end, 10);
    if (end == digits || offset <= 0 || static_cast<std::uint64_t>(offset) >= size)
        return false;
    // There: a table ("xref") or a stream object ("12 0 obj").
    std::string at;
    std::uint64_t from = static_cast<std::uint64_t>(offset);
    if (!file->read(from, static_cast<std::size_t>(std::min<std::uint64_t>(32, size - from)), at))
        return false;
    if (at.compare(0, 4, "xref") == 0)
        return true;
    std::size_t object = at.find(" obj");
    // Only digits and blanks may stand before "obj": in "12 0 obj" the find gives 4, and the first
    // other character is the "o" at 5.
    return object != std::string::npos && object > 0 &&
           at.find_first_not_of("0123456789 ") == object + 1;
}

std::vector<std::string> passwordsOf(const ConversionSettings &settings)
{
    std::vector<std::string> passwords = {settings.ownerPassword, settings.userPassword};
    if (settings.encrypt && settings.ownerPassword.empty())
        passwords.push_back(kDefaultOwnerPassword);
    return passwords;
}

bool failedBefore(const std::string &path, const std::vector<std::string> &passwords)
{
    return engine::carries_failed_mark(path, passwords);
}

bool upToDate(const std::string &pdf, const std::string &source,
              const ConversionSettings &settings)
{
    struct stat pdfStatus, sourceStatus;
    return stat(pdf.c_str(), &pdfStatus) == 0 && stat(source.c_str(), &sourceStatus) == 0 &&
           notEarlier(pdfStatus, sourceStatus) && completePdf(pdf) &&
           !failedBefore(pdf, passwordsOf(settings));
}

bool convertedBefore(const InputEntry &entry, OutputMode mode, const ConversionSettings &settings)
{
    // In IntoFolder mode this may create the folders of a mirrored path, even if nothing is
    // converted afterwards.
    std::string planned = plannedPath(entry, mode, settings);
    // Tries the names in the order finalName does, and the first name at which nothing exists ends
    // the search.
    for (unsigned long long n = 0;; ++n) {
        std::string name = n == 0 ? planned : engine::numbered_name(planned, n);
        if (!platform::pathExists(name))
            return false;
        if (upToDate(name, entry.path, settings))
            return true;
    }
}

}  // namespace xps2pdf
