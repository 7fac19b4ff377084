// The output folders of a run, each opened once, before any job starts. The
// engine is given each output through its opened folder
// (/proc/PID/fd/N/name, PID this process, which its workers may read), and
// the run looks for the PDF the same way afterwards: a folder renamed, or a
// link on the output path re-pointed while the run goes on, changes neither
// where a PDF goes nor where the run finds it.
#pragma once

#include "file_descriptor.h"

#include <map>
#include <string>

namespace xps2pdf {

class OutputFolders {
  public:
    // The name through which output is reached in its opened folder; output
    // itself when it names no file in a folder that can be opened (the
    // folder is missing, or the output is standard output), or when the run
    // holds 256 folders open already.
    std::string throughFolder(const std::string &output);

    // text with every name through an opened folder given back as the
    // output's own name.
    std::string asNamed(std::string text) const;

  private:
    struct Opened {
        platform::FileDescriptor folder;
        std::string through;  // "/proc/PID/fd/N/"
    };
    std::map<std::string, Opened> opened_;  // by the output's text up to its last '/'
};

}  // namespace xps2pdf
