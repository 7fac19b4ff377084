// The libqpdf writer, built as a module that the program loads only when a
// document is to be encrypted with AES-256 or linearized
// (aes_encryption.cpp): it rewrites a finished PDF with libqpdf. It also
// reads the failed-conversion mark of a PDF, for the runs that look for one.
#include "aes_encryption.h"
#include "entry/entry.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>
#include <stringprep.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>
#include <vector>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using engine::Aes256Request;
using engine::PdfRewrite;

bool is_set(std::int32_t permissions, int bit)
{
    return (static_cast<std::uint32_t>(permissions) >> (bit - 1)) & 1u;
}

// A stdio stream over a duplicate of fd, closed with the stream.
struct StreamCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

Stream open_stream(int fd, const char *mode)
{
    int copy = dup(fd);
    if (copy < 0)
        return nullptr;
    std::FILE *file = fdopen(copy, mode);
    if (file == nullptr)
        close(copy);
    return Stream(file);
}

// A whole file mapped into memory for reading. The PDF is read from memory:
// through a stdio stream, libqpdf seeks before every read, which makes a
// document of many small objects several times slower to read.
class MappedFile {
public:
    explicit MappedFile(int fd)
    {
        struct stat info;
        if (fstat(fd, &info) != 0)
            throw std::system_error(errno, std::generic_category());
        if (info.st_size == 0)
            throw std::runtime_error("the document is empty");
        size_ = static_cast<std::size_t>(info.st_size);
        void *data = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED)
            throw std::system_error(errno, std::generic_category());
        data_ = static_cast<const char *>(data);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    ~MappedFile() { munmap(const_cast<char *>(data_), size_); }

    const char *data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const char *data_ = nullptr;
    std::size_t size_ = 0;
};

void set_aes256(QPDFWriter &writer, const Aes256Request &request)
{
    std::int32_t p = request.permissions;
    qpdf_r3_print_e print = !is_set(p, 3) ? qpdf_r3p_none
                            : is_set(p, 12) ? qpdf_r3p_full
                                            : qpdf_r3p_low;
    writer.setR6EncryptionParameters(request.user_password.c_str(),
                                     request.owner_password.c_str(),
                                     is_set(p, 10),  // extract for accessibility
                                     is_set(p, 5),   // copy and extract
                                     is_set(p, 11),  // assemble: insert, rotate, delete pages
                                     is_set(p, 6),   // annotations and forms
                                     is_set(p, 9),   // fill in forms
                                     is_set(p, 4),   // modify other content
                                     print,
                                     true);  // encrypt metadata too
}

// Reads the whole number that starts at data[at], after blanks; advances at
// past it. -1 when there is none.
long long read_number(const char *data, std::size_t size, std::size_t &at)
{
    while (at < size && (data[at] == ' ' || data[at] == '\n' || data[at] == '\r'))
        ++at;
    long long number = -1;
    for (; at < size && data[at] >= '0' && data[at] <= '9' && number < (1LL << 50); ++at)
        number = (number < 0 ? 0 : number * 10) + (data[at] - '0');
    return number;
}

// libqpdf ends the hint stream of a linearized file with no end of line of
// its own when the stream's data happens to end in one, whatever
// setNewlineBeforeEndstream says; PDF/A asks for one beyond /Length. True
// when the file written, as libqpdf writes it, has its hint stream so: the
// linearization dictionary (the first object) gives the stream's offset in
// /H, and the byte after the /Length bytes of its data is no end of line.
bool hint_stream_lacks_end_of_line(const char *data, std::size_t size)
{
    std::string head(data, std::min<std::size_t>(size, 1024));
    std::size_t h = head.find("/H [");
    if (h == std::string::npos)
        return false;
    std::size_t at = h + 4;
    long long offset = read_number(data, size, at);
    if (offset < 0 || static_cast<std::size_t>(offset) >= size)
        return false;
    std::string object(data + offset, std::min<std::size_t>(size - offset, 512));
    std::size_t length_key = object.find("/Length ");
    std::size_t stream = object.find("stream\n");
    if (length_key == std::string::npos || stream == std::string::npos)
        return false;
    at = offset + length_key + 8;
    long long length = read_number(data, size, at);
    std::size_t after = offset + stream + 7 + static_cast<std::size_t>(length < 0 ? 0 : length);
    return length >= 0 && after < size && data[after] != '\n' && data[after] != '\r';
}

// Writes pdf to to_fd (from its start, the file cut to what is written).
// shift: the length of an extra comment line after the header, which moves
// every object and thereby changes the hint stream's data.
void write_pdf(QPDF &pdf, int to_fd, const PdfRewrite &request, const std::string &output_name,
               std::size_t shift)
{
    if (ftruncate(to_fd, 0) != 0 || lseek(to_fd, 0, SEEK_SET) != 0)
        throw std::system_error(errno, std::generic_category());
    Stream to = open_stream(to_fd, "wb");
    if (!to)
        throw std::system_error(errno, std::generic_category());
    QPDFWriter writer(pdf, output_name.c_str(), to.get(), false);
    // The streams are copied as the PDF writer compressed them; only
    // their data is encrypted. Without AES-256 the writer's own
    // encryption, if any, is kept.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    if (request.aes)
        set_aes256(writer, *request.aes);
    writer.setNewlineBeforeEndstream(request.archival);
    writer.setLinearization(request.linearize);
    if (shift > 0)
        writer.setExtraHeaderText("%" + std::string(shift - 1, '-'));
    writer.write();
    if (std::fflush(to.get()) != 0 || std::ferror(to.get()))
        throw std::system_error(errno, std::generic_category());
}

bool rewrite(int from_fd, int to_fd, const PdfRewrite &request, const std::string &output_name,
             std::string &messages)
{
    std::string failure;
    try {
        MappedFile from(from_fd);
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile(output_name.c_str(), from.data(), from.size(),
                              request.password.empty() ? nullptr : request.password.c_str());
        write_pdf(pdf, to_fd, request, output_name, 0);
        // Written again, the objects moved, until the hint stream ends as
        // PDF/A asks (almost always the first time).
        for (std::size_t shift = 1; request.archival && request.linearize; ++shift) {
            MappedFile written(to_fd);
            if (!hint_stream_lacks_end_of_line(written.data(), written.size()))
                break;
            if (shift > 16)
                throw std::runtime_error("the hint stream ends without an end of line");
            write_pdf(pdf, to_fd, request, output_name, shift);
        }
        return true;
    } catch (const std::exception &error) {
        failure = error.what();
    }
    messages += engine::rewrite_failure(request, output_name, failure);
    return false;
}

// 1 when the PDF in fd carries the mark, 0 when it does not, -1 when it
// cannot be read with any of the passwords (the empty one first). The file
// is read through a stream, not mapped: it may be another program's, and
// cut short while it is read.
int read_failed_mark(int fd, const std::vector<std::string> &passwords)
{
    std::vector<std::string> tried = {std::string()};
    tried.insert(tried.end(), passwords.begin(), passwords.end());
    for (const std::string &password : tried) {
        Stream from = open_stream(fd, "rb");
        if (!from)
            return -1;
        std::rewind(from.get());
        try {
            QPDF pdf;
            pdf.setSuppressWarnings(true);
            pdf.processFile("PDF", from.get(), false, password.empty() ? nullptr : password.c_str());
            QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
            if (!info.isDictionary())
                return 0;
            QPDFObjectHandle mark = info.getKey(XPS2PDF_FAILED_MARK_KEY);
            return mark.isBool() && mark.getBoolValue() ? 1 : 0;
        } catch (const QPDFExc &error) {
            if (error.getErrorCode() != qpdf_e_password)
                return -1;
        } catch (const std::exception &) {
            return -1;
        }
    }
    return -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int
xps2pdf_read_failed_mark(int fd, const std::vector<std::string> *passwords)
{
    try {
        return read_failed_mark(fd, *passwords);
    } catch (...) {
        return -1;
    }
}

// The SASLprep form of a password that is not empty (true), or why it has
// none (false). Unassigned code points are allowed, as they are in what a
// reader prepares: the tables know Unicode 3.2 only.
extern "C" __attribute__((visibility("default"))) bool
xps2pdf_prepare_password(const std::string *password, std::string *result, std::string *why)
{
    char *out = nullptr;
    int code = stringprep_profile(password->c_str(), &out, "SASLprep",
                                  static_cast<Stringprep_profile_flags>(0));
    if (code != STRINGPREP_OK) {
        *why = code == STRINGPREP_ICONV_ERROR ? "it is not UTF-8"
                                              : stringprep_strerror(static_cast<Stringprep_rc>(code));
        std::free(out);
        return false;
    }
    try {
        *result = out;
    } catch (...) {
        std::free(out);
        *why = "there is no memory for it";
        return false;
    }
    std::free(out);
    return true;
}

// The entry the program looks up; nothing thrown leaves it.
extern "C" __attribute__((visibility("default"))) bool
xps2pdf_rewrite_pdf(int from_fd, int to_fd, const PdfRewrite *request,
                    const std::string *output_name, std::string *messages)
{
    try {
        return rewrite(from_fd, to_fd, *request, *output_name, *messages);
    } catch (...) {
        return false;
    }
}
