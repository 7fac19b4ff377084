/*
 * Decides whether a PDF already on disk can stand for its source. upToDate compares the
 * modification times first and has completePdf read the file only when they allow it. completePdf
 * does not parse the document: it checks the end marker and that the offset before it leads to
 * something like a cross-reference section.
 */
#include "up_to_date.h"

#include "file_descriptor.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xps2pdf {

namespace {

// The last kilobyte holds the trailer of any PDF we write.
constexpr off_t kTail = 1024;

bool readAt(int fd, off_t at, std::string &bytes, std::size_t count)
{
    bytes.assign(count, '\0');
    ssize_t got = pread(fd, &bytes[0], count, at);
    if (got < 0)
        return false;
    // pread may return fewer bytes than asked near the end of the file, so the text is cut to what
    // came.
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

bool notEarlier(const struct stat &a, const struct stat &b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    // Equal times count as not earlier.
    return a.st_mtim.tv_nsec >= b.st_mtim.tv_nsec;
}

}  // namespace

bool completePdf(const std::string &path)
{
    platform::FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (!file.valid() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    off_t size = status.st_size;
    // A file of 5000 bytes is read from 3976, one of 1024 or less from its start.
    off_t start = size > kTail ? size - kTail : 0;
    std::string tail;
    if (!readAt(file.get(), start, tail, static_cast<std::size_t>(size - start)))
        return false;
    // The end: "startxref", the offset, "%%EOF", and at most a line break.
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
        tail.pop_back();
    if (tail.size() < 5 || tail.compare(tail.size() - 5, 5, "%%EOF") != 0)
        return false;
    // The last keyword counts, since a PDF updated by appending holds an earlier one too.
    std::size_t keyword = tail.rfind("startxref");
    if (keyword == std::string::npos)
        return false;
    const char *digits = tail.c_str() + keyword + 9;
    while (*digits == '\r' || *digits == '\n' || *digits == ' ')
        ++digits;
    char *end = nullptr;
    long long offset = std::strtoll(digits, &end, 10);
    // No digits leave end at digits. A number too large for strtoll comes back as the largest long
    // long, which the size check refuses.
    if (end == digits || offset <= 0 || offset >= size)
        return false;
    // There: a table ("xref") or a stream object ("12 0 obj").
    std::string at;
    if (!readAt(file.get(), static_cast<off_t>(offset), at, 32))
        return false;
    if (at.compare(0, 4, "xref") == 0)
        return true;
    // In "12 0 obj" the text " obj" is found at 4, and the first character that is neither digit
    // nor space is the "o" at 5, so only numbers and spaces may stand before it.
    std::size_t object = at.find(" obj");
    return object != std::string::npos && object > 0 &&
           at.find_first_not_of("0123456789 ") == object + 1;
}

bool upToDate(const std::string &pdf, const std::string &source)
{
    struct stat pdfStatus, sourceStatus;
    // A missing PDF or source fails its stat, which gives false.
    return stat(pdf.c_str(), &pdfStatus) == 0 && stat(source.c_str(), &sourceStatus) == 0 &&
           notEarlier(pdfStatus, sourceStatus) && completePdf(pdf);
}

}  // namespace xps2pdf
