#include "aes_encryption.h"

#include "file_descriptor.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace engine {
namespace {

// The writer, in a module of its own that is loaded the first time a
// document is encrypted or linearized: the library it uses for that, and the libraries that
// one needs, would otherwise be loaded at every start of the program, for
// every document. Its path is fixed relative to the running program, so
// nothing outside the installation can change what is loaded.
using RewriteFunction = bool (*)(int, int, const PdfRewrite *, const std::string *,
                                 std::string *);

std::string program_folder()
{
    std::vector<char> path(4096);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            return std::string();
        if (static_cast<std::size_t>(length) < path.size()) {
            std::string program(path.data(), static_cast<std::size_t>(length));
            return program.substr(0, program.rfind('/'));
        }
        path.resize(path.size() * 2);
    }
}

// The module's function of that name, or null with why set. A module that
// could not be loaded is tried again at the next call.
void *module_function(const char *name, std::string &why)
{
    static void *handle = nullptr;
    std::string module = program_folder() + "/" XPS2PDF_AES_MODULE_FROM_PROGRAM;
    if (handle == nullptr)
        handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *error = dlerror();
        why = "the AES-256 module cannot be loaded (" + std::string(error ? error : module) + ")";
        return nullptr;
    }
    void *function = dlsym(handle, name);
    if (function == nullptr)
        why = "the AES-256 module " + module + " has no " + name;
    return function;
}

RewriteFunction writer(std::string &why)
{
    static RewriteFunction loaded = nullptr;
    if (loaded == nullptr)
        loaded = reinterpret_cast<RewriteFunction>(module_function("xps2pdf_rewrite_pdf", why));
    return loaded;
}

}  // namespace

bool prepare_passwords(Aes256Request &request, std::string &messages)
{
    // The SASLprep form is made by the module, which holds the library
    // that knows it (a library fewer at every start of the program).
    using PrepareFunction = bool (*)(const std::string *, std::string *, std::string *);
    static PrepareFunction prepared = nullptr;
    const std::pair<std::string *, const char *> passwords[] = {
        {&request.owner_password, "owner"}, {&request.user_password, "user"}};
    for (const auto &[password, name] : passwords) {
        if (password->empty())
            continue;
        std::string result, why;
        if (prepared == nullptr)
            prepared = reinterpret_cast<PrepareFunction>(module_function("xps2pdf_prepare_password", why));
        if (prepared == nullptr) {
            messages += "Cannot encrypt with AES-256: " + why + "\n";
            return false;
        }
        if (!prepared(password, &result, &why)) {
            messages += std::string("Cannot encrypt with AES-256: the ") + name +
                        " password cannot be used: " + why + "\n";
            return false;
        }
        *password = result;
    }
    return true;
}

bool rewrite_pdf(int from_fd, int to_fd, const PdfRewrite &request,
                 const std::string &output_name, std::string &messages)
{
    std::string why;
    if (RewriteFunction rewrite = writer(why))
        return rewrite(from_fd, to_fd, &request, &output_name, &messages);
    messages += rewrite_failure(request, output_name, why);
    return false;
}

namespace {

// 1 when the PDF in fd carries the mark, 0 when not, -1 when it cannot be
// read (or the module cannot be loaded).
int read_failed_mark(int fd, const std::vector<std::string> &passwords)
{
    using MarkFunction = int (*)(int, const std::vector<std::string> *);
    static MarkFunction loaded = nullptr;
    std::string why;
    if (loaded == nullptr)
        loaded = reinterpret_cast<MarkFunction>(module_function("xps2pdf_read_failed_mark", why));
    return loaded != nullptr ? loaded(fd, &passwords) : -1;
}

}  // namespace

bool carries_failed_mark(const std::string &path, const std::vector<std::string> &passwords)
{
    platform::FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!file.valid() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return read_failed_mark(file.get(), passwords) == 1;
}

}  // namespace engine
