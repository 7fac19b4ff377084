#include "output_staging.h"

#include "file_descriptor.h"

#include <algorithm>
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
    nlink_t links = 0;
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
    existing.links = info.st_nlink;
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

// Why target (shown as name) may not be replaced, or empty when it may; looked
// at again just before it is, since it may have changed meanwhile.
std::string refusal_to_replace(const std::string &target, const std::string &name,
                               ExistingFile &existing)
{
    std::string why;
    if (may_replace(target, existing, why))
        return std::string();
    return "Cannot replace the output file " + name + ": " + why;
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

// Gives fd the mode of the file it replaces (and its owner and group where
// the process may), or a new file's mode when nothing is replaced.
void take_mode_of(int fd, const ExistingFile &existing)
{
    if (existing.exists) {
        keep_owner(fd, existing);
        fchmod(fd, existing.mode & 0777);
    } else {
        fchmod(fd, default_file_mode());
    }
}

// The input among args (the arguments that are no switch, nor the name that
// "-o" takes) that is the same file as target, or nothing.
const std::string *input_that_is(const std::string &target, const std::vector<std::string> &args)
{
    struct stat output;
    if (stat(target.c_str(), &output) != 0)
        return nullptr;
    bool in_switches = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg.size() >= 2 && arg[0] == '-') {
            if (in_switches && arg == "-o")
                ++i;
            continue;
        }
        in_switches = false;
        struct stat input;
        if (stat(arg.c_str(), &input) == 0 && input.st_dev == output.st_dev &&
            input.st_ino == output.st_ino)
            return &arg;
    }
    return nullptr;
}

// Flushes the folder that holds path to the disk, so that a name just given
// in it stays. False, with errno set, when that fails.
bool sync_folder_of(const std::string &path)
{
    platform::FileDescriptor folder(open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && fsync(folder.get()) == 0;
}

// Gives from the name to, unless something stands there (errno EEXIST).
bool rename_without_replacing(const std::string &from, const std::string &to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second link fails where a name is
    // taken, and the temporary one then goes.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

// The folder for temporary files: $TMPDIR, or /tmp.
std::string temporary_folder()
{
    const char *folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

std::string cannot_write(const std::string &name, const std::string &why)
{
    return "Cannot write the output file " + name + ": " + why;
}

// The most numbered names tried before giving up.
constexpr unsigned long long kMostNumberedNames = 1000000;

}  // namespace

bool output_may_be_replaced(const std::string &name)
{
    std::string target;
    ExistingFile existing;
    std::string why;
    return follow_links(name, target) && may_replace(target, existing, why);
}

std::string numbered_name(const std::string &path, unsigned long long n)
{
    std::string::size_type name_start = path.rfind('/');
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_start)
        dot = path.size();
    std::string digits = std::to_string(n);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return path.substr(0, dot) + digits + path.substr(dot);
}

OutputStaging::~OutputStaging()
{
    discard();
}

bool OutputStaging::prepare(std::vector<std::string> &args, bool replace, std::string &messages)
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
    if (const std::string *input = input_that_is(target_path_, args)) {
        messages += "The output file " + final_path_ + " is the input " + *input + "\n";
        return false;
    }
    ExistingFile existing;
    std::string refused = replace ? refusal_to_replace(target_path_, final_path_, existing) : "";
    if (!refused.empty()) {
        messages += refused + "\n";
        return false;
    }

    in_place_ = replace && existing.exists && existing.links > 1;
    temp_folder_ = folder_of(target_path_);
    fd_ = create_temporary(temp_path_, registration_);
    if (fd_ < 0 && replace && existing.exists &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
        in_place_ = true;
        temp_folder_ = temporary_folder();
        fd_ = create_temporary(temp_path_, registration_);
    }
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
    std::string pattern = temp_folder_ + "/.xps2pdf-XXXXXX";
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

bool OutputStaging::commit(Existing existing, std::string &messages)
{
    if (!staged())
        return true;
    // The document reaches the disk before it takes a name.
    if (fsync(fd_) != 0)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    // A document to be written in place goes only into the file it is to
    // replace.
    if (in_place_ && existing != Existing::Replace)
        return fail(kExistingFileKept + final_path_ + " was kept", messages);
    bool placed;
    if (existing == Existing::Replace) {
        ExistingFile there;
        std::string refused = refusal_to_replace(target_path_, final_path_, there);
        if (!refused.empty())
            return fail(refused, messages);
        if (!in_place_)
            take_mode_of(fd_, there);
        placed = in_place_ ? write_in_place(messages) : replace_existing(messages);
    } else {
        placed = place_beside_existing(existing, messages);
    }
    if (!placed)
        return false;
    if (!sync_folder_of(target_path_)) {
        messages += cannot_write(final_path_, std::strerror(errno)) + "\n";
        return false;
    }
    return true;
}

bool OutputStaging::date_as_unfinished(std::string &messages)
{
    if (!staged())
        return true;
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    if (futimens(fd_, epoch) != 0)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    return true;
}

bool OutputStaging::replace_existing(std::string &messages)
{
    close(fd_);
    fd_ = -1;

    InterruptionsHeld held;
    if (std::rename(temp_path_.c_str(), target_path_.c_str()) != 0)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    registration_.release();
    return true;
}

bool OutputStaging::write_in_place(std::string &messages)
{
    struct stat staged;
    if (fstat(fd_, &staged) != 0)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    platform::FileDescriptor out(open(target_path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid())
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    // Room for the whole document first: a full disk stops the write before
    // the first byte of the file changes.
    off_t size = staged.st_size;
    if (size > 0 && fallocate(out.get(), 0, 0, size) != 0 && errno != EOPNOTSUPP)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);

    // The file is written from its start, piece by piece as the staged
    // document is read.
    InterruptionsHeld held;
    std::string piece;
    for (off_t at = 0; at < size;) {
        piece.resize(static_cast<std::size_t>(std::min<off_t>(size - at, 1 << 16)));
        ssize_t got = pread(fd_, &piece[0], piece.size(), at);
        if (got <= 0)
            return fail(cannot_write(final_path_, got < 0 ? std::strerror(errno) : "cut short"),
                        messages);
        piece.resize(static_cast<std::size_t>(got));
        errno = 0;
        if (!platform::writeAll(out.get(), piece))
            return fail(cannot_write(final_path_, std::strerror(errno != 0 ? errno : EIO)),
                        messages);
        at += got;
    }
    if (ftruncate(out.get(), size) != 0 || fsync(out.get()) != 0 || close(out.release()) != 0)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    close(fd_);
    fd_ = -1;
    unlink(temp_path_.c_str());
    registration_.release();
    return true;
}

bool OutputStaging::place_beside_existing(Existing existing, std::string &messages)
{
    fchmod(fd_, default_file_mode());
    close(fd_);
    fd_ = -1;

    InterruptionsHeld held;
    if (rename_without_replacing(temp_path_, target_path_)) {
        registration_.release();
        return true;
    }
    if (errno != EEXIST)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    if (existing == Existing::Keep)
        return fail(kExistingFileKept + final_path_ + " was kept", messages);
    // Taken since it was planned: the next free name, as planning numbers
    // names, taken in the same step as it is checked.
    for (unsigned long long n = 1; n <= kMostNumberedNames; ++n) {
        std::string candidate = numbered_name(final_path_, n);
        if (rename_without_replacing(temp_path_, candidate)) {
            registration_.release();
            final_path_ = target_path_ = candidate;
            return true;
        }
        if (errno != EEXIST)
            return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    }
    return fail(cannot_write(final_path_, "no free name"), messages);
}

bool OutputStaging::fail(const std::string &line, std::string &messages)
{
    messages += line + "\n";
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    unlink(temp_path_.c_str());
    registration_.release();
    return false;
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
