// xps2pdf-misbehaving: the whole program, for the tests of its worker
// processes, with an engine that misbehaves on purpose for documents whose
// names say so, and converts every other document as the program does. It is
// built with the tests only and never installed.
//
// When an input's name asks for it, the misbehaving engine first does what
// the engine does before it writes: it creates the temporary file beside the
// output (registered, so that the worker reports it) and a scratch file in
// TMPDIR, as the engine makes one (first asking for its scratch folder).
// Then, by the start of that input's name:
//   crash  raises SIGSEGV
//   abort  calls abort()
//   hang   sleeps without end
//   hog    takes memory, 64 MiB at a time, up to 4 GiB; should it get all of
//          it, no limit was in force, and the document converts
// A subject (-j, or the service's subject option) that starts with one of
// those words asks for the same, and so does "slow", which waits three seconds
// and then converts as usual: the service's uploads have names of the
// service's own.
// An input whose name starts with "linger" is converted as usual, and the
// call then takes three seconds more before it returns, as an engine freeing
// what a long document took.
// An input whose name starts with "taken" is converted as usual, but another
// program first puts a file holding "taken" at the output's name, as if it
// had taken the name since the run planned it. One whose name starts with
// "swapped" is converted as usual once its name has been made a symbolic
// link to "decoy.xps" beside it, as another user of its folder could do
// once the run holds it.
// An input goes by the name a switch "-wInputName=<input>=<name>" gives it,
// where one does (the run gives the engine the open file it holds).
#include "files/files.h"
#include "pl_main.h"
#include "process_memory.h"
#include "process/process.h"
#include "temporary_files.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

std::string folderOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWith(const std::string &text, const char *start)
{
    return text.compare(0, std::strlen(start), start) == 0;
}

// A file made from pattern (ending in XXXXXX) that stays; its path.
std::string leaveFile(const std::string &pattern)
{
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd >= 0) {
        (void)!write(fd, "partial", 7);
        close(fd);
    }
    return name.data();
}

// A temporary file beside the output, registered while it exists, as the
// engine's output staging keeps one; removed when the call ends normally or
// by an exception, left behind when the worker dies.
class StagedOutput {
  public:
    explicit StagedOutput(const std::string &output)
        : path_(leaveFile(folderOf(output) + "/.xps2pdf-XXXXXX"))
    {
        registration_.hold(path_);
    }
    ~StagedOutput()
    {
        unlink(path_.c_str());
        registration_.release();
    }

  private:
    std::string path_;
    engine::TemporaryFileRegistration registration_;
};

void takeMemoryWithoutEnd()
{
    const std::size_t block = 64 << 20;
    std::vector<std::unique_ptr<char[]>> taken;
    for (int i = 0; i < 64; ++i) {
        taken.emplace_back(new char[block]);
        std::memset(taken.back().get(), 1, block);
    }
}

int misbehave(std::vector<std::string> &arguments)
{
    std::string output;
    std::string name;  // of the first input that asks for misbehaviour
    std::map<std::string, std::string> given;  // the names inputs go by
    for (const std::string &argument : arguments) {
        if (startsWith(argument, "-wInputName=")) {
            std::string value = argument.substr(std::strlen("-wInputName="));
            std::size_t equals = value.find('=');
            given[value.substr(0, equals)] = value.substr(equals + 1);
        }
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        std::string named = given.count(argument) ? given[argument] : argument;
        std::string inputName = nameOf(named);
        if (argument[0] != '-' && startsWith(inputName, "swapped")) {
            if (unlink(named.c_str()) != 0 || symlink("decoy.xps", named.c_str()) != 0)
                std::perror("swapping the input's name for a link");
        }
        if (startsWith(argument, "-sOutputFile="))
            output = argument.substr(std::strlen("-sOutputFile="));
        else if (argument[0] != '-' && name.empty() &&
                 (startsWith(inputName, "crash") || startsWith(inputName, "abort") ||
                  startsWith(inputName, "hang") || startsWith(inputName, "hog") ||
                  startsWith(inputName, "taken") || startsWith(inputName, "linger")))
            name = inputName;
        else if (startsWith(argument, "-wSubject=(") && name.empty()) {
            std::string subject = argument.substr(std::strlen("-wSubject=("));
            for (const char *word : {"crash", "abort", "hang", "hog", "slow"}) {
                if (startsWith(subject, word))
                    name = word;
            }
        }
    }
    if (name == "slow") {
        sleep(3);
        name.clear();
    }
    if (startsWith(name, "taken")) {
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!write(fd, "taken", 5);
            close(fd);
        }
        name.clear();
    }
    if (startsWith(name, "linger")) {
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(&argument[0]);
        int code = pl_main(static_cast<int>(argv.size()), argv.data());
        sleep(3);
        return code;
    }
    bool misbehaves = !name.empty();
    if (!misbehaves || output.empty()) {
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(&argument[0]);
        return pl_main(static_cast<int>(argv.size()), argv.data());
    }

    auto staged = std::make_unique<StagedOutput>(output);
    xps2pdf_scratch_file_coming();
    const char *scratch = std::getenv("TMPDIR");
    leaveFile(std::string(scratch != nullptr ? scratch : "/tmp") + "/gs_XXXXXX");

    // No core files from the crashes asked for.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (startsWith(name, "crash"))
        raise(SIGSEGV);
    if (startsWith(name, "abort"))
        abort();
    if (startsWith(name, "hang")) {
        for (;;)
            pause();
    }
    takeMemoryWithoutEnd();
    staged.reset();
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    return pl_main(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

int main(int argc, char **argv)
{
    engine::keepFreedMemoryForReuse();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    xps2pdf::RunEngine engine{misbehave, [] { return engine::last_messages(); },
                              [] { return engine::last_pages(); },
                              [] { return engine::last_reason(); },
                              [] { return engine::last_failed_input(); }};
    return static_cast<int>(xps2pdf::runProcess(arguments, engine));
}
