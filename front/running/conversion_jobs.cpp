#include "running/conversion_jobs.h"

#include "build_settings.h"
#include "reporting/control_characters.h"
#include "reporting/pdf_text.h"
#include "reporting/stream_names.h"

#include "file_system.h"
#include "pl_main.h"

#include <cstdint>

namespace xps2pdf {

namespace {

// The PDF permission value (/P) of permissionCode (1 print, 2 copy, 4
// modify), as the PDF standard numbers its bits from 1. The bits it reserves
// (7, 8 and 13 to 32) are set. Each permission also sets the bit that
// revision 3 split off from it, so that it keeps its whole meaning: printing
// (bit 3) at full quality (bit 12), copying and extracting (bit 5) also for
// accessibility (bit 10), modifying (bit 4) also the page order (bit 11).
// Annotations and form fields (bits 6 and 9) stay forbidden. The value is a
// 32-bit signed integer, negative because bit 32 is set.
std::int32_t permissionValue(int permissionCode)
{
    auto bit = [](int number) { return std::uint32_t(1) << (number - 1); };
    std::uint32_t value = bit(7) | bit(8);
    for (int number = 13; number <= 32; ++number)
        value |= bit(number);
    if (permissionCode & 1)
        value |= bit(3) | bit(12);
    if (permissionCode & 2)
        value |= bit(5) | bit(10);
    if (permissionCode & 4)
        value |= bit(4) | bit(11);
    return static_cast<std::int32_t>(value);
}

void addTextSwitch(std::vector<std::string> &arguments, const char *key, const std::string &text)
{
    if (!text.empty())
        arguments.push_back(std::string("-w") + key + "=(" + pdfLiteralText(text) + ")");
}

// A source goes only once its PDF stands at the name the log gives.
bool written(const std::string &output)
{
    platform::FileIdentity identity;
    return platform::regularFileIdentity(output, identity);
}

void deleteSource(const std::string &path, std::vector<SourceKept> *kept, const SourceRemoval &remove)
{
    std::string reason = remove ? remove(path) : platform::deleteFile(path);
    if (!reason.empty() && kept != nullptr)
        kept->push_back({path, reason});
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
    std::vector<std::string> arguments = {
        "xps",
        "-dNOPAUSE",
        "-sDEVICE=pdfwrite",
        "-sOutputFile=" + finalName,
        "-r" + std::to_string(settings.resolutionX) + "x" + std::to_string(settings.resolutionY),
    };
    // A file that took the planned name since it was planned is kept.
    if (!settings.overwrite)
        arguments.push_back("-wKeepExisting");
    if (settings.encrypt) {
        std::string owner =
            settings.ownerPassword.empty() ? kDefaultOwnerPassword : settings.ownerPassword;
        std::string permissions = std::to_string(permissionValue(settings.permissionCode));
        if (settings.keyLength == 256) {
            // The PDF writer knows only RC4: the engine encrypts the
            // finished document with AES-256 itself.
            arguments.push_back("-wAESOwnerPassword=" + owner);
            arguments.push_back("-wAESUserPassword=" + settings.userPassword);
            arguments.push_back("-wAESPermissions=" + permissions);
        } else {
            arguments.push_back("-sOwnerPassword=" + owner);
            arguments.push_back("-sUserPassword=" + settings.userPassword);
            arguments.push_back("-dEncryptionR=3");
            arguments.push_back("-dKeyLength=" + std::to_string(settings.keyLength));
            arguments.push_back("-dPermissions=" + permissions);
        }
    }
    addTextSwitch(arguments, "Title", settings.title);
    addTextSwitch(arguments, "Creator", settings.creator);
    addTextSwitch(arguments, "Author", settings.author);
    addTextSwitch(arguments, "Subject", settings.subject);
    addTextSwitch(arguments, "Keywords", settings.keywords);
    addTextSwitch(arguments, "Producer",
                  settings.producer.empty() ? kDefaultProducer : settings.producer);
    if (settings.rotation > 0)
        arguments.push_back("-wRotate=" + std::to_string(settings.rotation));
    if (!settings.pdfaLevel.empty())
        arguments.push_back("-wPDFA=" + settings.pdfaLevel);
    if (!settings.pageList.empty())
        arguments.push_back("-wPages=" + settings.pageList);
    if (settings.document > 0)
        arguments.push_back("-wDocument=" + std::to_string(settings.document));
    if (settings.paperWidth > 0) {
        arguments.push_back("-wPaper=" + std::to_string(settings.paperWidth) + "," +
                            std::to_string(settings.paperHeight));
        if (!settings.fit.empty())
            arguments.push_back("-wFit=" + settings.fit);
    }
    if (settings.gray)
        arguments.push_back("-wGray");
    if (settings.imageDpi > 0)
        arguments.push_back("-wImageDPI=" + std::to_string(settings.imageDpi));
    if (settings.jpegQuality > 0)
        arguments.push_back("-wJPEGQuality=" + std::to_string(settings.jpegQuality));
    if (settings.maxPixels > 0)
        arguments.push_back("-wMaxPixels=" + std::to_string(settings.maxPixels));
    if (settings.maxPathMiB > 0)
        arguments.push_back("-wMaxPathSize=" + std::to_string(settings.maxPathMiB));
    if (settings.maxPartMiB > 0)
        arguments.push_back("-wMaxPartSize=" + std::to_string(settings.maxPartMiB));
    if (settings.linearize)
        arguments.push_back("-wLinearize");
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    return arguments;
}

bool singleJob(const std::string &path, const std::string &finalName,
               const ConversionSettings &settings, RunLog &log, const EngineCall &engine,
               std::vector<SourceKept> *kept, const SourceRemoval &remove,
               const std::string &writtenAt)
{
    log.appendLine("Input=" + escapeControlCharacters(withStreamsNamed(path, settings)));
    log.appendLine("Output=" + escapeControlCharacters(withStreamsNamed(finalName, settings)));
    const std::string &target = writtenAt.empty() ? finalName : writtenAt;
    if (!runEngine(settings, target, {path}, engine) || !written(target)) {
        log.appendLine("Status=Failed");
        return false;
    }
    if (settings.deleteSources)
        deleteSource(path, kept, remove);
    log.appendLine("Status=Succeed");
    return true;
}

bool mergeJob(const std::string &finalName, const InputQueue &queue,
              const ConversionSettings &settings, RunLog &log, const EngineCall &engine,
              std::vector<SourceKept> *kept, const SourceRemoval &remove,
              const std::string &writtenAt)
{
    std::vector<std::string> inputs;
    for (const InputEntry &entry : queue) {
        inputs.push_back(entry.path);
        log.appendLine("Input=" + escapeControlCharacters(withStreamsNamed(entry.path, settings)));
    }
    log.appendLine("Output=" + escapeControlCharacters(withStreamsNamed(finalName, settings)));
    const std::string &target = writtenAt.empty() ? finalName : writtenAt;
    if (!runEngine(settings, target, inputs, engine) || !written(target)) {
        log.appendLine("Status=Merge Failed");
        return false;
    }
    if (settings.deleteSources) {
        for (const std::string &input : inputs)
            deleteSource(input, kept, remove);
    }
    log.appendLine("Status=Merge Succeed");
    return true;
}

}  // namespace xps2pdf
