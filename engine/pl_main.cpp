#include "pl_main.h"

#include "aes_encryption.h"
#include "archival/archival.h"
#include "entry/entry.h"
#include "hostile_input/hostile_input.h"
#include "images/images.h"
#include "output_staging.h"
#include "stream_capture.h"
#include "structure/structure.h"
#include "text/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include "plapi.h"
}

namespace engine {
namespace {

// Engine return codes that end a call normally (gserrors.h).
constexpr int kErrorQuit = -101;
constexpr int kErrorInterpreterExit = -102;

// The universal exit sequence of the job language, which ends the job.
constexpr char kEndOfJob[] = "\033%-12345X";

std::string g_messages;
std::string g_output;
std::string g_reason;
std::string g_failed_input;
CommitCheck g_commit_check = nullptr;
KeptWatcher g_kept_watcher = nullptr;
// Whether this process has called the engine before: until then the memos
// are as the program started, empty.
bool g_engine_called = false;

int GSDLLCALL read_nothing(void *, char *, int)
{
    return 0;
}

int GSDLLCALL keep_message(void *handle, const char *text, int length)
{
    static_cast<std::string *>(handle)->append(text, length);
    return length;
}

// One engine instance for one job: set up, read the switches and run the
// inputs, end the job, shut down. Returns the engine's code.
int run_instance(std::vector<char *> &argv, std::string &messages)
{
    void *instance = nullptr;
    if (gsapi_new_instance(&instance, &messages) < 0)
        return -1;
    gsapi_set_stdio(instance, read_nothing, keep_message, keep_message);

    int unused = 0;
    int code = gsapi_init_with_args(instance, static_cast<int>(argv.size()), argv.data());
    if (code >= 0)
        code = gsapi_run_string_begin(instance, 0, &unused);
    if (code >= 0)
        code = gsapi_run_string_continue(instance, kEndOfJob,
                                         static_cast<unsigned>(std::strlen(kEndOfJob)), 0,
                                         &unused);
    if (code >= 0)
        code = gsapi_run_string_end(instance, 0, &unused);
    if (code == kErrorInterpreterExit)
        code = 0;

    int exit_code = gsapi_exit(instance);
    if (code == 0 || code == kErrorQuit)
        code = exit_code;
    gsapi_delete_instance(instance);
    return code == kErrorQuit ? 0 : code;
}

// The first line of text that is not blank, without its newline.
std::string first_line(const std::string &text)
{
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return std::string();
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// Takes the switch flag (such as -wKeepExisting) out of args; true when it
// was there.
bool take_flag(std::vector<std::string> &args, const char *flag)
{
    auto end = std::remove(args.begin(), args.end(), std::string(flag));
    bool found = end != args.end();
    args.erase(end, args.end());
    return found;
}

// Takes the "-w" switches out of args into the document information. They
// are ours, so they reach it directly: a value of any length would not pass
// through the engine's argument reader. False (with the usage message) when
// a switch is not of the form -w<key>=<value>.
bool take_w_switches(std::vector<std::string> &args, std::string &messages)
{
    std::vector<std::string> rest;
    for (std::string &arg : args) {
        if (arg.compare(0, 2, "-w") != 0) {
            rest.push_back(std::move(arg));
            continue;
        }
        int code = docinfo_take_switch(arg.c_str() + 2);
        if (code == -1) {
            messages += "Usage for -w is -w<key>=<value>\n";
            return false;
        }
        if (const char *usage = docinfo_switch_usage(code)) {
            messages += usage;
            return false;
        }
        if (code < 0)
            return false;
    }
    args = std::move(rest);
    return true;
}

// The PDF writer's switches for the PDF/A part that -wPDFA= asked for, ahead
// of the inputs: anything that cannot be made conformant fails the call
// rather than be written into a file that claims PDF/A, and every colour is
// written in RGB, which the output intent describes (or in gray, which any
// output intent allows).
void add_pdfa_switches(std::vector<std::string> &args)
{
    int part = docinfo_pdfa_part();
    if (part == 0)
        return;
    const std::vector<std::string> pdfa = {
        "-dPDFA=" + std::to_string(part), "-dPDFACompatibilityPolicy=2",
        docinfo_gray() ? "-sColorConversionStrategy=Gray" : "-sColorConversionStrategy=RGB"};
    args.insert(args.begin() + 1, pdfa.begin(), pdfa.end());
}

// The PDF writer's switches for -wGray and -wImageDPI=, ahead of the inputs:
// every colour converted to gray, and colour, gray and one-bit images drawn
// at more than the resolution asked for downsampled to it (above
// XPS2PDF_DOWNSAMPLE_THRESHOLD times it).
void add_image_switches(std::vector<std::string> &args)
{
    std::vector<std::string> image;
    if (docinfo_gray() && docinfo_pdfa_part() == 0)
        image.push_back("-sColorConversionStrategy=Gray");
    if (int dpi = docinfo_image_dpi()) {
        const std::string threshold = std::to_string(XPS2PDF_DOWNSAMPLE_THRESHOLD);
        for (const char *kind : {"Color", "Gray", "Mono"}) {
            std::string name(kind);
            image.push_back("-dDownsample" + name + "Images=true");
            image.push_back("-d" + name + "ImageResolution=" + std::to_string(dpi));
            image.push_back("-d" + name + "ImageDownsampleThreshold=" + threshold);
        }
        image.push_back("-sGrayImageDownsampleType=Bicubic");
    }
    args.insert(args.begin() + 1, image.begin(), image.end());
}

// The password that opens a document the PDF writer encrypts itself, so
// that a rewrite keeps its encryption: the owner password, as the
// -sOwnerPassword= switch gives it.
std::string writer_password(const std::vector<std::string> &args)
{
    static const char kOwner[] = "-sOwnerPassword=";
    std::string password;
    for (const std::string &arg : args) {
        if (arg.compare(0, sizeof kOwner - 1, kOwner) == 0)
            password = arg.substr(sizeof kOwner - 1);
    }
    return password;
}

// The switches that ask for AES-256 encryption of the finished document
// instead of the PDF writer's own: -wAESOwnerPassword=, -wAESUserPassword=
// and -wAESPermissions= with the /P value. Any of them turns it on. They are
// taken out of args, before the document information switches are read.
std::optional<Aes256Request> take_aes_switches(std::vector<std::string> &args)
{
    static const char kOwner[] = "-wAESOwnerPassword=";
    static const char kUser[] = "-wAESUserPassword=";
    static const char kPermissions[] = "-wAESPermissions=";
    auto value_of = [](const std::string &arg, const char *prefix, std::size_t length,
                       std::string &value) {
        if (arg.compare(0, length, prefix) != 0)
            return false;
        value = arg.substr(length);
        return true;
    };

    std::optional<Aes256Request> request;
    auto requested = [&request]() -> Aes256Request & {
        return request ? *request : request.emplace();
    };
    std::vector<std::string> rest;
    for (std::string &arg : args) {
        std::string value;
        if (value_of(arg, kOwner, sizeof kOwner - 1, value)) {
            requested().owner_password = value;
        } else if (value_of(arg, kUser, sizeof kUser - 1, value)) {
            requested().user_password = value;
        } else if (value_of(arg, kPermissions, sizeof kPermissions - 1, value)) {
            requested().permissions =
                static_cast<std::int32_t>(std::strtoll(value.c_str(), nullptr, 10));
        } else {
            rest.push_back(std::move(arg));
        }
    }
    args = std::move(rest);
    return request;
}

// Encrypts or linearizes the staged document before it takes its name, so
// that the unencrypted one only ever exists as a temporary file that only
// this user may read. On failure nothing stays staged.
bool rewrite_output(OutputStaging &output, const PdfRewrite &request, std::string &messages)
{
    const std::string &name = output.final_name();
    return output.rewrite(
        [&](int from_fd, int to_fd, std::string &rewrite_messages) {
            return rewrite_pdf(from_fd, to_fd, request, name, rewrite_messages);
        },
        messages);
}

}  // namespace

const std::string &last_messages()
{
    return g_messages;
}

const std::string &last_output()
{
    return g_output;
}

const std::string &last_reason()
{
    return g_reason;
}

const std::string &last_failed_input()
{
    return g_failed_input;
}

long last_pages()
{
    return docinfo_complete_pages();
}

void set_commit_check(CommitCheck check)
{
    g_commit_check = check;
}

void set_kept_watcher(KeptWatcher watcher)
{
    g_kept_watcher = watcher;
}

}  // namespace engine

int pl_main(int argc, char **argv)
{
    using namespace engine;

    docinfo_reset();
    docfault_reset();
    xps2pdf_reset_limits();
    xps2pdf_structure_reset();
    xps2pdf_archival_reset();
    // Every memo that names the engine's objects by address is forgotten:
    // none of those objects outlives the call that made them, whatever way
    // that call ended. Before the first call there is nothing to forget, and
    // clearing the memos would only bring their untouched pages into memory.
    if (g_engine_called) {
        xps2pdf_forget_all_fonts();
        xps2pdf_forget_images();
    }
    g_engine_called = true;
    g_messages.clear();
    g_output.clear();
    g_reason.clear();
    g_failed_input.clear();
    if (argc < 2 || argv == nullptr)
        return -1;

    std::vector<std::string> args(argv, argv + argc);
    bool keep_existing = take_flag(args, "-wKeepExisting");
    docinfo_set_gray(take_flag(args, "-wGray"));
    PdfRewrite rewrite;
    rewrite.linearize = take_flag(args, "-wLinearize");
    rewrite.aes = take_aes_switches(args);
    if (rewrite.aes && !prepare_passwords(*rewrite.aes, g_messages))
        return -1;
    if (!take_w_switches(args, g_messages))
        return -1;
    add_pdfa_switches(args);
    add_image_switches(args);
    rewrite.archival = docinfo_pdfa_part() > 0;
    if (!rewrite.aes)
        rewrite.password = writer_password(args);
    OutputStaging output;
    if (!output.prepare(args, !keep_existing, g_messages))
        return -1;
    if (rewrite.aes && !output.staged()) {
        g_messages += "AES-256 encryption needs an output file\n";
        return -1;
    }
    if (rewrite.linearize && !output.staged()) {
        g_messages += "Linearization needs an output file\n";
        return -1;
    }
    bool rewritten = rewrite.aes || rewrite.linearize;

    std::vector<char *> engine_argv;
    for (std::string &arg : args)
        engine_argv.push_back(&arg[0]);

    int code;
    {
        StandardStreamCapture capture(g_messages);
        code = run_instance(engine_argv, g_messages);
    }

    // A document is kept when the engine finished it and it has pages, even
    // when an input could not be interpreted or our limits refused some of
    // its content; such a call still fails, its document never replaces a
    // file (but the leftover of an earlier failure), and it is marked and
    // dated as unfinished. A document that could not be written whole is
    // never kept. A document that ended without a fault and without a page
    // has none.
    if (code >= 0 && docfault_count() == 0 && docinfo_interpreter_errors() == 0 &&
        docinfo_complete_pages() == 0 && docinfo_write_failure() == 0)
        docfault_fail("The document has no page");
    bool staged = output.staged();
    bool failed = code < 0 || docinfo_interpreter_errors() > 0 || docfault_count() > 0;
    bool kept = false;
    // What kept the document from its name, when nothing else failed it.
    std::string unwritten;
    if (int error = docinfo_write_failure()) {
        unwritten = "Cannot write the output file " + output.final_name() + ": " +
                    std::strerror(error);
        g_messages += unwritten + "\n";
        // The document was written beside the file it was to replace.
        struct stat existing;
        if (staged && lstat(output.final_name().c_str(), &existing) == 0)
            unwritten += "; the existing file " + output.final_name() + " was kept";
        output.discard();
        failed = true;
    } else if (g_commit_check != nullptr && !g_commit_check()) {
        output.discard();
        failed = true;
    } else if (code >= 0 && docinfo_complete_pages() > 0) {
        using Existing = OutputStaging::Existing;
        Existing existing = failed          ? Existing::Keep
                            : keep_existing ? Existing::NumberNext
                                            : Existing::Replace;
        // A PDF that an earlier failed conversion left there is the
        // program's own leftover, and this document's to replace.
        std::vector<std::string> passwords = {rewrite.password};
        if (rewrite.aes)
            passwords.push_back(rewrite.aes->owner_password);
        if (existing != Existing::Replace &&
            carries_failed_mark(output.final_name(), passwords))
            existing = Existing::Replace;
        std::size_t before = g_messages.size();
        kept = (!rewritten || rewrite_output(output, rewrite, g_messages)) &&
               (!failed || output.date_as_unfinished(g_messages)) &&
               output.commit(existing, g_messages);
        if (!kept)
            unwritten = first_line(g_messages.substr(before));
    } else {
        output.discard();
    }
    if (kept) {
        g_output = output.final_name();
        if (g_kept_watcher != nullptr)
            g_kept_watcher(g_output);
    }

    // What our limits refused, or content that could not be used, fails the
    // call as an interpreter error does.
    g_messages += docfault_text();
    if (failed || (staged && !kept)) {
        g_reason = docfault_reason();
        if (g_reason.empty())
            g_reason = unwritten;
        else if (unwritten.rfind(kExistingFileKept, 0) == 0)
            g_reason += "; the existing file " + unwritten.substr(sizeof kExistingFileKept - 1);
        g_failed_input = docinfo_failed_input();
        return -1;
    }
    return 0;
}
