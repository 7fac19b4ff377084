/*
 * Turns raw inotify records into FolderEvent values. watch() adds one folder and records its path
 * under the watch descriptor; take() drains the queue, looks up a record's descriptor in that map
 * and joins the folder path with the name. An entry leaves the map when the kernel's closing
 * IN_IGNORED arrives, and records without an entry are dropped.
 */
#include "folder_events.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                      IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                                      IN_ONLYDIR;

}  // namespace

FolderEvents::FolderEvents() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

int FolderEvents::watch(const std::string &folder)
{
    if (!fd_.valid())
        return EBADF;
    int wd = inotify_add_watch(fd_.get(), folder.c_str(), kFolderMask);
    if (wd < 0)
        return errno;
    // The kernel returns the same watch descriptor for a directory already watched, so this
    // replaces the entry instead of adding one.
    folders_[wd] = folder;
    return 0;
}

std::vector<FolderEvent> FolderEvents::take()
{
    std::vector<FolderEvent> events;
    if (!fd_.valid())
        return events;
    // Large enough for many events at once; an event is never split between reads.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t length = read(fd_.get(), buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking: an empty queue fails with EAGAIN and ends the loop.
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const inotify_event *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Advances before the tests, so that a continue below cannot read the same record
            // again.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                events.push_back({FolderEvent::Kind::EventsLost, std::string()});
                continue;
            }
            auto folder = folders_.find(event->wd);
            if (folder == folders_.end())
                continue;
            // Removing the watch after a move makes the kernel send IN_IGNORED, so FolderGone is
            // reported from that one branch, once per watch.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                // IN_IGNORED follows the others, and is all a removed watch sends.
                if (event->mask & IN_IGNORED) {
                    events.push_back({FolderEvent::Kind::FolderGone, folder->second});
                    folders_.erase(folder);
                } else if (event->mask & IN_MOVE_SELF) {
                    // The folder still exists under another name: no longer
                    // where it was watched.
                    inotify_rm_watch(fd_.get(), event->wd);
                }
                continue;
            }
            if (event->len == 0)
                continue;
            // The name is padded with null bytes up to len, so its real length is measured.
            std::string path = folder->second + std::string(event->name, strnlen(event->name, event->len));
            bool isFolder = event->mask & IN_ISDIR;
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                if (!isFolder)
                    events.push_back({FolderEvent::Kind::FileRemoved, path});
            } else if (isFolder && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                events.push_back({FolderEvent::Kind::FolderAdded, path + '/'});
            } else if (!isFolder && (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) {
                // IN_CREATE alone reports nothing for a file, which may still be being written.
                events.push_back({FolderEvent::Kind::FileWritten, path});
            }
        }
    }
    return events;
}

}  // namespace platform
