/*
 * Builds the engine's argument list from the settings and runs the engine once per job, with one
 * input in singleJob or the whole queue in mergeJob. Both jobs log their inputs and output before
 * the run, take a return value of 0 as success, and only then delete the sources, so a failed run
 * leaves them in place. The engine is passed in as a callable, and defaultEngine supplies the one
 * that calls pl_main.
 */
#include "conversion_jobs.h"

#include "build_settings.h"
#include "pdf_text.h"

#include "file_system.h"
#include "pl_main.h"

namespace xps2pdf {

namespace {

// The PDF permission bits of permissionCode (1 print, 2 copy, 4 modify):
// print is bit 3 (4), modify bit 4 (8), copy and extract bit 5 (16).
int permissionValue(int permissionCode)
{
    // The two numberings differ in order, so each bit is mapped by itself. Code 5 (print and
    // modify) gives 4 | 8 = 12, and code 2 gives 16.
    int value = 0;
    if (permissionCode & 1)
        value |= 4;
    if (permissionCode & 2)
        value |= 16;
    if (permissionCode & 4)
        value |= 8;
    return value;
}

void addTextSwitch(std::vector<std::string> &arguments, const char *key, const std::string &text)
{
    // An empty text adds no switch at all. The parentheses delimit a PDF string, so the text goes
    // through pdfLiteralText before it is placed between them.
    if (!text.empty())
        arguments.push_back(std::string("-w") + key + "=(" + pdfLiteralText(text) + ")");
}

bool runEngine(const ConversionSettings &settings, const std::string &finalName,
               const std::vector<std::string> &inputs, const EngineCall &engine)
{
    std::vector<std::string> arguments = engineArguments(settings, finalName, inputs);
    return engine(arguments) == 0;
}

}  // namespace

EngineCall defaultEngine()
{
    return [](std::vector<std::string> &arguments) {
        // These pointers refer to the characters inside arguments, so the strings must stay alive
        // and unchanged until pl_main returns.
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(&argument[0]);
        return pl_main(static_cast<int>(argv.size()), argv.data());
    };
}

std::vector<std::string> engineArguments(const ConversionSettings &settings,
                                         const std::string &finalName,
                                         const std::vector<std::string> &inputs)
{
    // The first element takes the place of the program name in argv, and the switches start after
    // it.
    std::vector<std::string> arguments = {
        "xps",
        "-dNOPAUSE",
        "-sDEVICE=pdfwrite",
        "-sOutputFile=" + finalName,
        "-r" + std::to_string(settings.resolutionX) + "x" + std::to_string(settings.resolutionY),
    };
    // Without encrypt, the passwords, key length and permissions in the settings have no effect on
    // the run.
    if (settings.encrypt) {
        std::string owner =
            settings.ownerPassword.empty() ? kDefaultOwnerPassword : settings.ownerPassword;
        arguments.push_back("-sOwnerPassword=" + owner);
        arguments.push_back("-sUserPassword=" + settings.userPassword);
        arguments.push_back("-dEncryptionR=3");
        arguments.push_back("-dKeyLength=" + std::to_string(settings.keyLength));
        arguments.push_back("-dPermissions=" +
                            std::to_string(permissionValue(settings.permissionCode)));
    }
    addTextSwitch(arguments, "Title", settings.title);
    addTextSwitch(arguments, "Creator", settings.creator);
    addTextSwitch(arguments, "Author", settings.author);
    addTextSwitch(arguments, "Subject", settings.subject);
    addTextSwitch(arguments, "Keywords", settings.keywords);
    addTextSwitch(arguments, "Producer",
                  settings.producer.empty() ? kDefaultProducer : settings.producer);
    // A rotation of zero or less leaves the switch out.
    if (settings.rotation > 0)
        arguments.push_back("-wRotate=" + std::to_string(settings.rotation));
    // The inputs come last because the engine applies switches to the files that follow them.
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    return arguments;
}

bool singleJob(const std::string &path, const std::string &finalName,
               const ConversionSettings &settings, RunLog &log, const EngineCall &engine)
{
    log.appendLine("Input=" + path);
    log.appendLine("Output=" + finalName);
    if (!runEngine(settings, finalName, {path}, engine)) {
        log.appendLine("Status=Failed");
        return false;
    }
    if (settings.deleteSources)
        platform::deleteFile(path);
    log.appendLine("Status=Succeed");
    return true;
}

bool mergeJob(const std::string &finalName, const InputQueue &queue,
              const ConversionSettings &settings, RunLog &log, const EngineCall &engine)
{
    // The queue's order becomes the order of the inputs. The same list serves the engine call and
    // the later deletion.
    std::vector<std::string> inputs;
    for (const InputEntry &entry : queue) {
        inputs.push_back(entry.path);
        log.appendLine("Input=" + entry.path);
    }
    log.appendLine("Output=" + finalName);
    if (!runEngine(settings, finalName, inputs, engine)) {
        log.appendLine("Status=Merge Failed");
        return false;
    }
    if (settings.deleteSources) {
        for (const std::string &input : inputs)
            platform::deleteFile(input);
    }
    log.appendLine("Status=Merge Succeed");
    return true;
}

}  // namespace xps2pdf
