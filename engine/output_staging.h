// The output of one engine call goes to a temporary file beside the named
// output and takes the output's name only once the call has written a
// complete document, so a failed call never leaves a truncated file behind and
// never destroys a file that was already there.
//
// Committing never changes more than writing the output directly could: an
// existing output that this user may not write (checked as access(2) does,
// with the real user), or that no one may write, is left as it is and the
// call fails. The output's folder is opened once, and every step after that
// (the checks, the temporary file, the commit, the cleanup) is taken in it,
// so that a folder renamed or swapped for a link meanwhile cannot lead the
// document or its temporary file elsewhere. A link at the output's name, or
// anything else that is no regular file, is never written through: the name
// counts as taken and the document takes the next free numbered name. A
// replaced file keeps its permission bits (and its owner and group where the
// process may keep them); a new file gets 0666 less the umask; neither gets
// a permission bit that one of the inputs lacks, nor group bits for a group
// that is not the group of every input. While the temporary file exists it
// is registered for removal should an interrupting signal end the process
// (temporary_files.h).
//
// The commit is durable: the document is on the disk (fsync) before it takes
// its name, and the name is in its folder (fsync of the folder) before the
// commit reports success, so that a source deleted after it cannot outlive
// its PDF through a power cut. A file that stands at the output's name is
// replaced only when the caller says so; otherwise the document takes the
// next free numbered name ("report001.pdf"), checked and taken in one step,
// or is dropped. An output that is the same file as one of the inputs
// (through links) is refused before anything is written.
//
// A file that is replaced is written in place, once the document is whole
// in a temporary file, where its name cannot be given to a new file: where
// it has more hard links (which then keep it, as cp keeps them), and where
// no temporary file can be made beside it (a folder this user may not
// change), in which case the temporary file is made in $TMPDIR. Room for the
// whole document is taken before the first byte of the file changes.
#pragma once

#include "file_descriptor.h"
#include "temporary_files.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {

class OutputStaging {
public:
    OutputStaging() = default;
    OutputStaging(const OutputStaging &) = delete;
    OutputStaging &operator=(const OutputStaging &) = delete;
    ~OutputStaging();

    // Rewrites every output-file switch in args ("-sOutputFile=NAME", "-o
    // NAME", "-oNAME") to name the temporary file. Names that the engine
    // treats as devices ("-", "|command", "%device%") are left alone and
    // nothing is staged. replace: the commit is to replace a file at the
    // output's name. Returns false, with a message, when the output may not
    // be replaced or the temporary file cannot be created (the output's
    // folder is missing, or read-only with nothing there to write in place).
    bool prepare(std::vector<std::string> &args, bool replace, std::string &messages);

    // Rewrites the staged document before it is committed: rewrite reads it
    // from from_fd and writes the new document to to_fd, a second temporary
    // file beside the output (mode 0600 and registered, as the first is),
    // which then takes the first one's place. The first file is removed in
    // every case. Returns false, with a message, when the second file cannot
    // be created or rewrite fails; nothing is staged then.
    using Rewrite = std::function<bool(int from_fd, int to_fd, std::string &messages)>;
    bool rewrite(const Rewrite &rewrite, std::string &messages);

    // What the commit does with a file that stands at the output's name.
    enum class Existing {
        Replace,     // replaces it, as writing the output directly would
        NumberNext,  // keeps it; the document takes the next free numbered name
        Keep,        // keeps it; the document is dropped
    };

    // Gives the temporary file the output's name (final_name() then names the
    // file written). Returns false, with a message, when that fails or the
    // output may not be replaced (the temporary file is then removed).
    bool commit(Existing existing, std::string &messages);

    // Dates the staged document at the start of 1970, as the document of a
    // call that failed: a PDF that is kept with what could be converted is
    // never newer than its source, so a later run that converts only what
    // is out of date converts its source again. Returns false, with a
    // message, when the date cannot be set (the temporary file is then
    // removed).
    bool date_as_unfinished(std::string &messages);

    // Removes the temporary file.
    void discard();

    bool staged() const { return fd_ >= 0; }
    const std::string &final_name() const { return final_path_; }

private:
    // Limits the PDF's mode to what every input in args grants.
    void take_limits_of_inputs(const std::vector<std::string> &args);
    // Gives the staged file mode, within the inputs' limits.
    void give_mode(mode_t mode);
    bool replace_existing(std::string &messages);
    bool write_in_place(std::string &messages);
    bool place_beside_existing(Existing existing, std::string &messages);
    // Ends a commit that failed: the message line, and the temporary file
    // removed.
    bool fail(const std::string &line, std::string &messages);

    // Creates an empty temporary file (mode 0600) in folder, registered in
    // registration, and tells its name there. Returns its descriptor, or -1
    // with errno set.
    int create_temporary(int folder, std::string &name, TemporaryFileRegistration &registration);
    // The folder that holds the temporary file, and the path of a name in it.
    int temporary_folder_fd() const;
    std::string temporary_path(const std::string &name) const;

    std::string final_path_;   // the output name as given, or as numbered
    std::string folder_path_;  // the folder of the output name
    std::string name_;         // the output's name in that folder
    platform::FileDescriptor folder_;       // that folder, opened once
    platform::FileDescriptor temp_folder_;  // $TMPDIR when written in place; else none
    std::string temp_name_;    // the temporary file's name in its folder
    bool in_place_ = false;    // the document is written into the existing file
    bool number_instead_ = false;  // the name holds no regular file: numbered
    mode_t source_mode_ = 0777;    // the permission bits every input grants
    bool group_limited_ = false;   // there are inputs, so their group counts
    bool group_allowed_ = true;    // every input has the group source_group_
    gid_t source_group_ = 0;
    int fd_ = -1;
    TemporaryFileRegistration registration_;
};

// The start of the message line that says a commit left the file at the
// output's name as it was: "The existing file NAME was kept".
constexpr char kExistingFileKept[] = "The existing file ";

// True when a commit that replaces may write a document at name: nothing is
// there, or a regular file (not a link) that someone may write and that this
// process may write. Planning asks this, so that it never plans a name
// the commit would refuse.
bool output_may_be_replaced(const std::string &name);

// Why not ("Permission denied", "not a regular file"), or empty when it may.
std::string why_output_may_not_be_replaced(const std::string &name);

// The name that path takes as the n-th of its numbered names: "a001.pdf" for
// "a.pdf" and 1, the number at least three digits long, before the extension.
std::string numbered_name(const std::string &path, unsigned long long n);

}  // namespace engine
