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

    std::string pattern = folder_of(final_path_) + "/.xps2pdf-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        messages += "Cannot create the output file " + final_path_ + ": " +
                    std::strerror(errno) + "\n";
        return false;
    }
    temp_path_ = name.data();
    fchmod(fd_, default_file_mode());

    // The engine reads '%' in an output name as a page-number format, so a
    // folder holding one is reached through the open descriptor instead.
    std::string engine_name = temp_path_;
    if (engine_name.find('%') != std::string::npos)
        engine_name = "/proc/self/fd/" + std::to_string(fd_);
    for_each_output_value(args, [&](const std::string &, auto replace) { replace(engine_name); });
    return true;
}

bool OutputStaging::commit(std::string &messages)
{
    if (!staged())
        return true;
    close(fd_);
    fd_ = -1;
    if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
        messages += "Cannot write the output file " + final_path_ + ": " +
                    std::strerror(errno) + "\n";
        unlink(temp_path_.c_str());
        return false;
    }
    return true;
}

void OutputStaging::discard()
{
    if (!staged())
        return;
    close(fd_);
    fd_ = -1;
    unlink(temp_path_.c_str());
}

}  // namespace engine
