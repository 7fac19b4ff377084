// The documents a job converts, held open while it runs. Folders others may
// write (a scanner's inbox) can have any name swapped for a symbolic link at
// any moment, so a source is opened once: its folder is reached from the
// folder it was found in without following a link on the way, its own name
// is not followed as a link unless the run may follow it, and what -s
// removes afterwards is that name in that opened folder, and only while the
// name still holds the file that was opened. The open file carries an
// exclusive lock (flock) for as long as it is held, so that two processes
// converting the same folder (two watches, a watch and a run) convert each
// document once.
#pragma once

#include "running/opened_folders.h"
#include "settings.h"

#include "file_descriptor.h"
#include "file_system.h"

#include <string>
#include <vector>

namespace xps2pdf {

enum class HoldResult {
    Held,       // open and locked
    Refused,    // not to be converted: why tells the reason
    Locked,     // another process holds the document
    NotOpened,  // could not be opened at all (gone, unreadable): why tells the system's reason
    Gone,       // found in a folder and gone by its turn (another process converted it)
};

class HeldSource {
  public:
    // Opens and locks entry's document, in its folder as folders opened it
    // when they did. A link at its name is followed only outside a watch,
    // and only when the run was given the document by name or the link and
    // the file it leads to belong to the run's user.
    HoldResult hold(const InputEntry &entry, bool watching, std::string &why,
                    const OpenedFolders *folders = nullptr);

    // Removes the document's name, while it is still the opened file (or the
    // link that led to it). Returns why nothing was removed, or an empty text.
    std::string remove() const;

    bool held() const { return file_.valid(); }
    int descriptor() const { return file_.get(); }
    const platform::FileIdentity &file() const { return fileIdentity_; }

  private:
    platform::FileDescriptor folder_;
    platform::FileDescriptor file_;
    std::string name_;
    platform::FileIdentity nameIdentity_;  // what the name held: the file, or the link to it
    platform::FileIdentity fileIdentity_;  // the file opened
    mode_t fileMode_ = 0;
};

// The sources of one job, held together; a file named twice in a job is
// held once.
class HeldJob {
  public:
    // Holds every entry: Held when all are (or could not be opened at all:
    // those are not held), else the first other result, with why and the
    // entry it concerns (the sources held so far are let go).
    HoldResult hold(const std::vector<const InputEntry *> &entries, bool watching,
                    std::string &why, std::string &concerning,
                    const OpenedFolders *folders = nullptr);

    // Removes the name of path, one of the entries held. Returns why nothing
    // was removed, or an empty text.
    std::string remove(const std::string &path) const;

    // The engine's inputs for entries, held: each source held is given as
    // the open file itself (/proc/PID/fd/N, which reopens the file held
    // whatever its name holds by then), with a switch that tells the name it
    // goes by, named (its name as the engine would have been given it); one
    // not held is given as named.
    std::vector<std::string> engineInputs(const std::vector<const InputEntry *> &entries,
                                          const std::vector<std::string> &named);

    // text with each held file that engineInputs gave given back by its name.
    std::string asNamed(std::string text) const;

    void release()
    {
        sources_.clear();
        files_.clear();
        given_.clear();
    }

  private:
    std::vector<std::pair<std::string, HeldSource>> sources_;
    std::vector<std::pair<std::string, int>> files_;  // each path held, and its open file
    std::vector<std::pair<std::string, std::string>> given_;  // /proc name, and the name
};

}  // namespace xps2pdf
