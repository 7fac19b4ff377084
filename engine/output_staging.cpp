#include "output_staging.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

bool is_device_name(const std::string &name)
{
    return name.empty() || name == "-" || name[0] == '|' || name[0] == '%';
}

std::string folder_of(const std::string &path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

mode_t default_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The most symbolic links followed from one output name, as the kernel allows.
constexpr int kMostLinks = 40;

// The file that a direct write to path would reach: path with the symbolic
// links that it names followed (links among its folders are left to the
// kernel). False, with errno set, on a loop.
bool follow_links(const std::string &path, std::string &target)
{
    target = path;
    for (int followed = 0; followed < kMostLinks; ++followed) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::vector<char> text(static_cast<std::size_t>(info.st_size) + 1);
        ssize_t length;
        while ((length = readlink(target.c_str(), text.data(), text.size())) >= 0 &&
               static_cast<std::size_t>(length) == text.size())
            text.resize(text.size() * 2);
        if (length < 0)
            return true;
        std::string link(text.data(), static_cast<std::size_t>(length));
        target = link[0] == '/' ? link : folder_of(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// What stands at the output's place before it is replaced.
struct ExistingFile {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// Whether path may be replaced: it is missing, or it is a regular file that
// someone may write and that this process may write. Fills existing; on
// refusal sets why.
bool may_replace(const std::string &path, ExistingFile &existing, std::string &why)
{
    existing = ExistingFile();
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        why = std::strerror(errno);
        return false;
    }
    existing.exists = true;
    existing.mode = info.st_mode;
    existing.owner = info.st_uid;
    existing.group = info.st_gid;
    if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return false;
    }
    // access() asks for the real user, AT_EACCESS for the effective one.
    if ((info.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0 ||
        faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        why = std::strerror(EACCES);
        return false;
    }
    return true;
}

const char kOutputSwitch[] = "OutputFile=";

// Calls visit(value, replace) for every output-file value in args.
template <typename Visit>
void for_each_output_value(std::vector<std::string> &args, Visit visit)
{
    bool in_switches = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string &arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            in_switches = false;
            continue;
        }
        if ((arg[1] == 's' || arg[1] == 'S') &&
            arg.compare(2, sizeof kOutputSwitch - 1, kOutputSwitch) == 0) {
            std::string value = arg.substr(2 + sizeof kOutputSwitch - 1);
            visit(value, [&arg](const std::string &name) {
                arg = arg.substr(0, 2 + sizeof kOutputSwitch - 1) + name;
            });
        } else if (in_switches && arg[1] == 'o') {
            if (arg.size() > 2) {
                visit(arg.substr(2), [&arg](const std::string &name) { arg = "-o" + name; });
            } else if (i + 1 < args.size()) {
                std::string &next = args[++i];
                visit(next, [&next](const std::string &name) { next = name; });
            }
        }
    }
}

// Gives fd the owner and group of the file it replaces where the process
// may; where it may not, at least the group when it can.
void keep_owner(int fd, const ExistingFile &existing)
{
    if (fchown(fd, existing.owner, existing.group) == 0)
        return;
    if (fchown(fd, static_cast<uid_t>(-1), existing.group) == 0)
        return;
    // The file stays the process's own, as a file it created.
}

}  // namespace

OutputStaging::~OutputStaging()
{
    discard();
}

bool OutputStaging::prepare(std::vector<std::string> &args, std::string &messages)
{
    bool device_output = false;
    for_each_output_value(args, [&](const std::string &value, auto) {
        if (is_device_name(value))
            device_output = true;
        else
            final_path_ = value;
    });
    if (device_output || final_path_.empty())
        return true;

    if (!follow_links(final_path_, target_path_)) {
        messages +=
            "Cannot write the output file " + final_path_ + ": " + std::strerror(errno) + "\n";
        return false;
    }
    ExistingFile existing;
    std::string why;
    if (!may_replace(target_path_, existing, why)) {
        messages += "Cannot replace the output file " + final_path_ + ": " + why + "\n";
        return false;
    }

    fd_ = create_temporary(temp_path_, registration_);
    if (fd_ < 0) {
        messages += "Cannot create the output file " + final_path_ + ": " +
                    std::strerror(errno) + "\n";
        return false;
    }

    // The engine reads '%' in an output name as a page-number format, so a
    // folder holding one is reached through the open descriptor instead.
    std::string engine_name = temp_path_;
    if (engine_name.find('%') != std::string::npos)
        engine_name = "/proc/self/fd/" + std::to_string(fd_);
    for_each_output_value(args, [&](const std::string &, auto replace) { replace(engine_name); });
    return true;
}

int OutputStaging::create_temporary(std::string &path, TemporaryFileRegistration &registration)
{
    std::string pattern = folder_of(target_path_) + "/.xps2pdf-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    InterruptionsHeld held;
    // mkostemp creates the file with mode 0600.
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        path = name.data();
        registration.hold(path);
    }
    return fd;
}

bool OutputStaging::rewrite(const Rewrite &rewrite, std::string &messages)
{
    if (!staged())
        return true;

    std::string new_path;
    TemporaryFileRegistration new_registration;
    int new_fd = create_temporary(new_path, new_registration);
    if (new_fd < 0) {
        messages += "Cannot create the output file " + final_path_ + ": " +
                    std::strerror(errno) + "\n";
        discard();
        return false;
    }
    if (!rewrite(fd_, new_fd, messages)) {
        close(new_fd);
        unlink(new_path.c_str());
        new_registration.release();
        discard();
        return false;
    }

    InterruptionsHeld held;
    close(fd_);
    unlink(temp_path_.c_str());
    registration_.hold(new_path);
    new_registration.release();
    fd_ = new_fd;
    temp_path_ = new_path;
    return true;
}

bool OutputStaging::commit(std::string &messages)
{
    if (!staged())
        return true;

    // Looked at again: the output may have appeared or changed meanwhile.
    ExistingFile existing;
    std::string why;
    bool allowed = may_replace(target_path_, existing, why);
    if (allowed && existing.exists) {
        keep_owner(fd_, existing);
        fchmod(fd_, existing.mode & 0777);
    } else if (allowed) {
        fchmod(fd_, default_file_mode());
    }
    close(fd_);
    fd_ = -1;
    if (!allowed) {
        messages += "Cannot replace the output file " + final_path_ + ": " + why + "\n";
        unlink(temp_path_.c_str());
        registration_.release();
        return false;
    }

    InterruptionsHeld held;
    if (std::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
        messages += "Cannot write the output file " + final_path_ + ": " +
                    std::strerror(errno) + "\n";
        unlink(temp_path_.c_str());
        registration_.release();
        return false;
    }
    registration_.release();
    return true;
}

void OutputStaging::discard()
{
    if (!staged())
        return;
    close(fd_);
    fd_ = -1;
    unlink(temp_path_.c_str());
    registration_.release();
}

}  // namespace engine
