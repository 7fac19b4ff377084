// The documents that arrive in watched folders, from the moment each is seen
// until it is handed over for conversion: a document is taken only once it
// has stayed unchanged for the settle time and is whole, and each version of
// it (its size and modification time) is handed over once, whether its
// conversion then succeeds or fails.
#pragma once

#include "file_system.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace xps2pdf {

// True for names that are not documents yet, or never: hidden files (a
// leading '.', as rsync and many copy tools write them before renaming), an
// office program's lock files ("~$…"), and the names of downloads and copies
// in progress (".part", ".partial", ".tmp", ".crdownload", ".download").
bool unfinishedName(const std::string &fileName);

class ArrivingDocuments {
  public:
    using Clock = std::chrono::steady_clock;
    // Looks at the file again: false when it is gone, else its version now.
    using LookAt = std::function<bool(const std::string &path, platform::FileVersion &version)>;
    // Whether the file holds a whole package.
    using Whole = std::function<bool(const std::string &path)>;

    // settle: how long a document stays unchanged before it is taken. One that
    // is unchanged but never becomes whole is taken after incompleteLimit all
    // the same, so that a damaged document fails visibly instead of waiting
    // for ever.
    ArrivingDocuments(Clock::duration settle, Clock::duration incompleteLimit);

    // path was written, moved in or found, in version; changed: when it last
    // changed as far as the caller knows (the time it was seen, or earlier for
    // a document found as the watch begins). A version already handed over is
    // not taken again.
    void seen(const std::string &path, const platform::FileVersion &version, Clock::time_point changed);

    // path is gone: a document of that name that comes later is new.
    void forget(const std::string &path);

    // The documents to convert now, in the order of their names: each looked
    // at again, and taken when unchanged since the settle time and whole.
    std::vector<std::string> takeSettled(Clock::time_point now, const LookAt &lookAt, const Whole &whole);

    // When takeSettled may next take a document; nothing when none waits.
    std::optional<Clock::time_point> nextLook() const;

    // Every path known, waiting or handed over.
    std::vector<std::string> known() const;

  private:
    struct Document {
        platform::FileVersion version;
        Clock::time_point changed;   // when the version was last seen to change
        Clock::time_point nextLook;  // when to look again
        bool waiting = true;         // false once this version is handed over
    };

    Clock::duration settle_;
    Clock::duration incompleteLimit_;
    std::unordered_map<std::string, Document> documents_;
};

}  // namespace xps2pdf
