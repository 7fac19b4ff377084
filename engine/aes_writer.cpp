// The libqpdf writer, built as a module that the program loads only when a
// document is to be encrypted with AES-256 or linearized
// (aes_encryption.cpp): it rewrites a finished PDF with libqpdf.
#include "aes_encryption.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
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

bool rewrite(int from_fd, int to_fd, const PdfRewrite &request, const std::string &output_name,
             std::string &messages)
{
    std::string failure;
    try {
        MappedFile from(from_fd);
        Stream to = open_stream(to_fd, "wb");
        if (!to)
            throw std::system_error(errno, std::generic_category());

        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile(output_name.c_str(), from.data(), from.size(),
                              request.password.empty() ? nullptr : request.password.c_str());

        QPDFWriter writer(pdf, output_name.c_str(), to.get(), false);
        // The streams are copied as the PDF writer compressed them; only
        // their data is encrypted. Without AES-256 the writer's own
        // encryption, if any, is kept.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        if (request.aes)
            set_aes256(writer, *request.aes);
        writer.setLinearization(request.linearize);
        writer.write();
        if (std::fflush(to.get()) != 0 || std::ferror(to.get()))
            throw std::system_error(errno, std::generic_category());
        return true;
    } catch (const std::exception &error) {
        failure = error.what();
    }
    messages += engine::rewrite_failure(request, output_name, failure);
    return false;
}

}  // namespace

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
