// Notifications of what happens in folders (Linux inotify): a file closed
// after writing or moved in, a folder made or moved in, a file removed or
// moved away, and a watched folder that has itself gone. Each folder is
// watched on its own; a tree is watched by watching each of its folders.
#pragma once

#include "file_descriptor.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

struct FolderEvent {
    enum class Kind {
        FileWritten,   // closed after writing, or moved into the folder
        FileRemoved,   // deleted, or moved out of the folder
        FolderAdded,   // a folder made in, or moved into, a watched folder
        FolderGone,    // a watched folder was deleted, moved or unmounted
        EventsLost,    // the kernel's queue overflowed: look at everything again
    };
    Kind kind;
    std::string path;  // the file or folder; empty for EventsLost
};

class FolderEvents {
  public:
    // Nothing is watched when the kernel refuses (descriptor() is then -1).
    FolderEvents();

    // Readable when events wait.
    int descriptor() const { return fd_.get(); }

    // Starts watching folder (a path ending in '/'); watching it again is
    // harmless. Returns 0, or the errno of the failure (ENOSPC when the
    // user's limit of watches is reached).
    int watch(const std::string &folder);

    // The events that wait, in the order they came; none when none wait.
    std::vector<FolderEvent> take();

  private:
    FileDescriptor fd_;
    std::map<int, std::string> folders_;  // watch descriptor to folder path
};

}  // namespace platform
