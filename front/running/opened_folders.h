// The folders a run reads from and writes into, each opened once, before any
// job starts. The engine is given each input and output through its opened
// folder (/proc/PID/fd/N/name, PID this process, which its workers may
// read), the run holds each source and looks for each PDF the same way
// afterwards, and -s removes a source in that folder: a folder renamed, or
// swapped for a link, while the run goes on changes neither what is read,
// nor where a PDF goes, nor what is removed.
#pragma once

#include "file_descriptor.h"

#include <map>
#include <optional>
#include <string>

namespace xps2pdf {

class OpenedFolders {
  public:
    // The name through which path is reached in its opened folder: below
    // root when one is given (a document found in a folder named with -i),
    // without following a link on the way, else in the folder path names.
    // path itself when it names no file in a folder that can be opened (the
    // folder is missing, or path is standard output), or when the run holds
    // 256 folders open already.
    std::string throughFolder(const std::string &path,
                              const std::optional<std::string> &root = std::nullopt);

    // The descriptor of the folder through which throughFolder gave path,
    // or -1 when it gave path itself.
    int folderOf(const std::string &path, const std::optional<std::string> &root = std::nullopt) const;

    // text with every name through an opened folder given back as it was
    // named.
    std::string asNamed(std::string text) const;

  private:
    struct Opened {
        platform::FileDescriptor folder;
        std::string prefix;   // the path's text up to its last '/'
        std::string through;  // "/proc/PID/fd/N/"
    };
    static std::string keyOf(const std::string &prefix, const std::optional<std::string> &root);
    std::map<std::string, Opened> opened_;  // by the root and the prefix
};

}  // namespace xps2pdf
