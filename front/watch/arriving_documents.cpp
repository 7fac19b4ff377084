/*
 * Holds back documents in watched folders until they stop changing. seen() records a path's
 * version and when to look at it, nextLook() gives the earliest such time, and takeSettled() looks
 * at those that are due and hands over the ones that are ready. A document handed over stays in
 * the map, no longer waiting, so that the same version is not taken twice; forget() or a failed
 * look removes it.
 */
#include "watch/arriving_documents.h"

#include <algorithm>
#include <cctype>

namespace xps2pdf {

namespace {

bool endsWithCaseless(const std::string &text, const std::string &ending)
{
    // Without this check the start iterator below would lie before the text.
    if (text.size() < ending.size())
        return false;
    return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

bool unfinishedName(const std::string &fileName)
{
    if (fileName.empty() || fileName[0] == '.' || fileName.compare(0, 2, "~$") == 0)
        return true;
    for (const char *ending : {".part", ".partial", ".tmp", ".crdownload", ".download"}) {
        if (endsWithCaseless(fileName, ending))
            return true;
    }
    return false;
}

// The limit is never shorter than the settling time: 10 seconds and 5 give a limit of 10.
ArrivingDocuments::ArrivingDocuments(Clock::duration settle, Clock::duration incompleteLimit)
    : settle_(settle), incompleteLimit_(std::max(settle, incompleteLimit))
{
}

void ArrivingDocuments::seen(const std::string &path, const platform::FileVersion &version,
                             Clock::time_point changed)
{
    auto found = documents_.find(path);
    // Repeated notices of one version must not push nextLook back, or a document noticed often
    // would never settle.
    if (found != documents_.end() && found->second.version == version)
        return;  // waiting since its last change, or this version handed over
    Document &document = documents_[path];
    document.version = version;
    document.changed = changed;
    // The wait counts from the change, not from this call, so a file left alone for long enough is
    // due at once.
    document.nextLook = changed + settle_;
    document.waiting = true;
}

void ArrivingDocuments::forget(const std::string &path)
{
    documents_.erase(path);
}

std::vector<std::string> ArrivingDocuments::takeSettled(Clock::time_point now, const LookAt &lookAt,
                                                        const Whole &whole)
{
    std::vector<std::string> taken;
    // The loop head does not advance, because erase already returns the next entry.
    for (auto it = documents_.begin(); it != documents_.end();) {
        Document &document = it->second;
        if (!document.waiting || document.nextLook > now) {
            ++it;
            continue;
        }
        platform::FileVersion version;
        if (!lookAt(it->first, version)) {
            it = documents_.erase(it);
            continue;
        }
        // A version that differs from the noted one starts the wait afresh, from now.
        if (version != document.version) {
            document.version = version;
            document.changed = now;
            document.nextLook = now + settle_;
        } else if (whole(it->first) || now - document.changed >= incompleteLimit_) {
            // Reached when the document is whole or has stayed unchanged up to the limit. With 2
            // seconds to settle and a limit of 10, an incomplete file looked at on time is tried
            // at 2, 4, 6 and 8 and taken at 10.
            document.waiting = false;
            taken.push_back(it->first);
        } else {
            // Unchanged but not whole yet: its writer may only have paused.
            document.nextLook = now + settle_;
        }
        ++it;
    }
    // Sorting by path makes the order independent of how the map is walked.
    std::sort(taken.begin(), taken.end());
    return taken;
}

std::optional<ArrivingDocuments::Clock::time_point> ArrivingDocuments::nextLook() const
{
    // Stays empty when nothing waits; otherwise the time may already have passed.
    std::optional<Clock::time_point> next;
    for (const auto &entry : documents_) {
        if (entry.second.waiting && (!next || entry.second.nextLook < *next))
            next = entry.second.nextLook;
    }
    return next;
}

std::vector<std::string> ArrivingDocuments::known() const
{
    // Documents already handed over are listed too, not just the waiting ones.
    std::vector<std::string> paths;
    paths.reserve(documents_.size());
    for (const auto &entry : documents_)
        paths.push_back(entry.first);
    return paths;
}

}  // namespace xps2pdf
