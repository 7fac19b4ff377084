#include "output_staging.h"

#include "file_descriptor.h"
#include "folder_steps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

bool is_device_name(const std::string &name)
{
    return name.empty() || name == "-" || name[0] == '|' || name[0] == '%';
}

mode_t default_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// What stands at the output's place before it is replaced.
struct ExistingFile {
    bool exists = false;
    bool regular = false;
    nlink_t links = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// Looks at name inside folder without following a link there. False, with
// errno set, when it cannot be looked at for another reason than that
// nothing is there.
bool look_at(int folder, const std::string &name, ExistingFile &existing)
{
    existing = ExistingFile();
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    existing.exists = true;
    existing.regular = S_ISREG(info.st_mode);
    existing.links = info.st_nlink;
    existing.mode = info.st_mode;
    existing.owner = info.st_uid;
    existing.group = info.st_gid;
    return true;
}

// Whether name inside folder may be replaced: nothing is there, or a
// regular file (not a link) that someone may write and that this process
// may write. Fills existing; on refusal sets why.
bool may_replace(int folder, const std::string &name, ExistingFile &existing, std::string &why)
{
    if (!look_at(folder, name, existing)) {
        why = std::strerror(errno);
        return false;
    }
    if (!existing.exists)
        return true;
    if (!existing.regular) {
        why = S_ISLNK(existing.mode) ? "a symbolic link" : "not a regular file";
        return false;
    }
    // Without AT_EACCESS for the real user, with it for the effective one.
    if ((existing.mode & 0222) == 0 ||
        faccessat(folder, name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0 ||
        faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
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

// Calls visit(input) for every input among args: the arguments that are no
// switch, nor the name that "-o" takes.
template <typename Visit>
void for_each_input(const std::vector<std::string> &args, Visit visit)
{
    bool in_switches = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg.size() >= 2 && arg[0] == '-') {
            if (in_switches && arg == "-o")
                ++i;
            continue;
        }
        in_switches = false;
        visit(arg);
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

// The input among args that is the same file as name inside folder (a
// regular file, not followed as a link), or nothing.
const std::string *input_that_is(int folder, const std::string &name,
                                 const std::vector<std::string> &args)
{
    struct stat output;
    if (fstatat(folder, name.c_str(), &output, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(output.st_mode))
        return nullptr;
    const std::string *same = nullptr;
    for_each_input(args, [&](const std::string &arg) {
        struct stat input;
        if (same == nullptr && stat(arg.c_str(), &input) == 0 &&
            input.st_dev == output.st_dev && input.st_ino == output.st_ino)
            same = &arg;
    });
    return same;
}

// Gives from the name to inside folder, unless something stands there
// (errno EEXIST).
bool rename_without_replacing(int folder, const std::string &from, const std::string &to)
{
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second link fails where a name is
    // taken, and the temporary one then goes.
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return false;
    unlinkat(folder, from.c_str(), 0);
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

// A name no one is likely to have chosen: ".xps2pdf-" and six random
// letters or digits.
std::string random_temporary_name()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = ".xps2pdf-";
    for (int i = 0; i < 6; ++i)
        name += letters[pick(generator)];
    return name;
}

// The most names tried for one temporary file.
constexpr int kMostTemporaryNames = 100;

// The most numbered names tried before giving up.
constexpr unsigned long long kMostNumberedNames = 1000000;

}  // namespace

std::string why_output_may_not_be_replaced(const std::string &name)
{
    std::string folder_path, file_name;
    platform::splitFolderAndName(name, folder_path, file_name);
    platform::FileDescriptor folder = platform::openFolder(folder_path);
    if (!folder.valid())
        return std::strerror(errno);
    ExistingFile existing;
    std::string why;
    if (may_replace(folder.get(), file_name, existing, why))
        return std::string();
    return why.empty() ? std::strerror(EACCES) : why;
}

bool output_may_be_replaced(const std::string &name)
{
    return why_output_may_not_be_replaced(name).empty();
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

    // The output's folder is opened once; every later step is taken in it.
    platform::splitFolderAndName(final_path_, folder_path_, name_);
    folder_ = platform::openFolder(folder_path_);
    if (!folder_.valid() || name_.empty()) {
        messages += "Cannot create the output file " + final_path_ + ": " +
                    std::strerror(name_.empty() ? EISDIR : errno) + "\n";
        return false;
    }
    if (const std::string *input = input_that_is(folder_.get(), name_, args)) {
        messages += "The output file " + final_path_ + " is the input " + *input + "\n";
        return false;
    }
    take_limits_of_inputs(args);

    ExistingFile existing;
    std::string why;
    if (replace && !may_replace(folder_.get(), name_, existing, why)) {
        // A link or anything else that is no regular file is a taken name:
        // the document goes to the next free one. A file this user may not
        // write is refused.
        if (existing.exists && !existing.regular) {
            number_instead_ = true;
        } else {
            messages += "Cannot replace the output file " + final_path_ + ": " + why + "\n";
            return false;
        }
    }

    bool replaces_file = replace && !number_instead_ && existing.exists;
    in_place_ = replaces_file && existing.links > 1;
    fd_ = create_temporary(folder_.get(), temp_name_, registration_);
    if (fd_ < 0 && replaces_file && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        in_place_ = true;
        temp_folder_ = platform::openFolder(temporary_folder());
        if (temp_folder_.valid())
            fd_ = create_temporary(temp_folder_.get(), temp_name_, registration_);
    }
    if (fd_ < 0) {
        messages += "Cannot create the output file " + final_path_ + ": " +
                    std::strerror(errno) + "\n";
        return false;
    }

    // The engine is given the open file, not its name: a folder renamed or
    // swapped for a link on the way cannot lead it elsewhere (and a '%' in
    // the folder's name, which the engine reads as a page-number format,
    // never reaches it).
    std::string engine_name = "/proc/self/fd/" + std::to_string(fd_);
    for_each_output_value(args, [&](const std::string &, auto replace) { replace(engine_name); });
    return true;
}

void OutputStaging::take_limits_of_inputs(const std::vector<std::string> &args)
{
    for_each_input(args, [&](const std::string &input) {
        struct stat info;
        if (stat(input.c_str(), &info) != 0)
            return;
        source_mode_ &= info.st_mode & 0777;
        if (!group_limited_)
            source_group_ = info.st_gid;
        else if (source_group_ != info.st_gid)
            group_allowed_ = false;
        group_limited_ = true;
    });
}

void OutputStaging::give_mode(mode_t mode)
{
    mode &= source_mode_;
    // The group may read only where it is the group of every source.
    struct stat staged;
    if (group_limited_ &&
        (!group_allowed_ || fstat(fd_, &staged) != 0 || staged.st_gid != source_group_))
        mode &= ~static_cast<mode_t>(070);
    fchmod(fd_, mode);
}

int OutputStaging::temporary_folder_fd() const
{
    return temp_folder_.valid() ? temp_folder_.get() : folder_.get();
}

std::string OutputStaging::temporary_path(const std::string &name) const
{
    std::string folder = temp_folder_.valid() ? temporary_folder() : folder_path_;
    // The folder's own path, with no link on it, as it is now: the name a
    // signal handler or the process that started this one removes may not
    // lead through a link that is re-pointed meanwhile, nor through a
    // descriptor of a process that may be gone by then.
    std::string own;
    if (!temp_folder_.valid() && platform::pathOfOpenFile(folder_.get(), own))
        folder = own;
    return (folder.empty() || folder.back() != '/' ? folder + "/" : folder) + name;
}

int OutputStaging::create_temporary(int folder, std::string &name,
                                    TemporaryFileRegistration &registration)
{
    InterruptionsHeld held;
    for (int attempt = 0; attempt < kMostTemporaryNames; ++attempt) {
        std::string candidate = random_temporary_name();
        int fd = openat(folder, candidate.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            registration.hold(temporary_path(candidate));
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool OutputStaging::rewrite(const Rewrite &rewrite, std::string &messages)
{
    if (!staged())
        return true;

    std::string new_name;
    TemporaryFileRegistration new_registration;
    int new_fd = create_temporary(temporary_folder_fd(), new_name, new_registration);
    if (new_fd < 0) {
        messages += "Cannot create the output file " + final_path_ + ": " +
                    std::strerror(errno) + "\n";
        discard();
        return false;
    }
    if (!rewrite(fd_, new_fd, messages)) {
        close(new_fd);
        unlinkat(temporary_folder_fd(), new_name.c_str(), 0);
        new_registration.release();
        discard();
        return false;
    }

    InterruptionsHeld held;
    close(fd_);
    unlinkat(temporary_folder_fd(), temp_name_.c_str(), 0);
    registration_.hold(temporary_path(new_name));
    new_registration.release();
    fd_ = new_fd;
    temp_name_ = new_name;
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
    ExistingFile there;
    std::string why;
    if (existing == Existing::Replace && !in_place_ && !number_instead_) {
        if (!look_at(folder_.get(), name_, there))
            return fail(cannot_write(final_path_, std::strerror(errno)), messages);
        // A link, or anything else that is no regular file, took the name
        // since it was planned.
        number_instead_ = there.exists && !there.regular;
    }
    bool placed;
    if (existing == Existing::Replace && number_instead_) {
        placed = place_beside_existing(Existing::NumberNext, messages);
    } else if (existing == Existing::Replace) {
        if (!may_replace(folder_.get(), name_, there, why))
            return fail("Cannot replace the output file " + final_path_ + ": " + why, messages);
        if (!in_place_) {
            if (there.exists)
                keep_owner(fd_, there);
            give_mode(there.exists ? there.mode & 0777 : default_file_mode());
        }
        placed = in_place_ ? write_in_place(messages) : replace_existing(messages);
    } else {
        placed = place_beside_existing(existing, messages);
    }
    if (!placed)
        return false;
    if (fsync(folder_.get()) != 0) {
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
    if (renameat(folder_.get(), temp_name_.c_str(), folder_.get(), name_.c_str()) != 0)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    registration_.release();
    temp_name_.clear();
    return true;
}

bool OutputStaging::write_in_place(std::string &messages)
{
    struct stat staged;
    if (fstat(fd_, &staged) != 0)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    platform::FileDescriptor out(
        openat(folder_.get(), name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat target;
    if (!out.valid() || fstat(out.get(), &target) != 0)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    if (!S_ISREG(target.st_mode))
        return fail(cannot_write(final_path_, "not a regular file"), messages);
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
    unlinkat(temporary_folder_fd(), temp_name_.c_str(), 0);
    registration_.release();
    temp_name_.clear();
    return true;
}

bool OutputStaging::place_beside_existing(Existing existing, std::string &messages)
{
    give_mode(default_file_mode());
    close(fd_);
    fd_ = -1;

    InterruptionsHeld held;
    if (rename_without_replacing(folder_.get(), temp_name_, name_)) {
        registration_.release();
        temp_name_.clear();
        return true;
    }
    if (errno != EEXIST)
        return fail(cannot_write(final_path_, std::strerror(errno)), messages);
    if (existing == Existing::Keep)
        return fail(kExistingFileKept + final_path_ + " was kept", messages);
    // Taken since it was planned: the next free name, as planning numbers
    // names, taken in the same step as it is checked.
    for (unsigned long long n = 1; n <= kMostNumberedNames; ++n) {
        std::string candidate = numbered_name(name_, n);
        if (rename_without_replacing(folder_.get(), temp_name_, candidate)) {
            registration_.release();
            temp_name_.clear();
            final_path_ = numbered_name(final_path_, n);
            name_ = candidate;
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
    discard();
    return false;
}

void OutputStaging::discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temp_name_.empty())
        unlinkat(temporary_folder_fd(), temp_name_.c_str(), 0);
    temp_name_.clear();
    registration_.release();
}

}  // namespace engine
