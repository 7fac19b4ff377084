/*
 * Runs one loop that notices documents, waits until they settle and converts them in batches.
 * watchFolders checks the settings, FolderWatch::begin records the roots and looks through them
 * once, and run then repeats: look for changes, convert what has settled, sleep until the next
 * deadline, event or signal. Change events and periodic passes both feed documents_ through take,
 * and convertSettled moves paths from there to performRun. Conversion happens inside the loop, so
 * events that arrive during a run are handled after it.
 */
#include "watch/watch.h"

#include "planning/input_gathering.h"
#include "planning/output_planning.h"
#include "planning/up_to_date.h"
#include "planning/work_estimate.h"
#include "running/run.h"
#include "watch/arriving_documents.h"

#include "file_system.h"
#include "folder_events.h"
#include "folder_steps.h"
#include "interruptions.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <unordered_set>

namespace xps2pdf {

namespace {

using Clock = ArrivingDocuments::Clock;

// A document that stays unchanged this long is converted even when it does
// not end as a whole package, so that a damaged one fails where it can be
// seen instead of waiting for ever.
constexpr std::chrono::seconds kIncompleteLimit{60};
// How often a folder that is gone is looked for again.
constexpr std::chrono::seconds kGoneFolderLook{1};

// An empty handler, not SIG_IGN: a program started with exec gets the default action for SIGHUP
// back, while an ignored signal would stay ignored there.
void ignoreHangUp(int) {}

// The slash makes a prefix test stop at a folder boundary: "/in/" is no prefix of "/in2/a.xps",
// but "/in" would be. rootOf relies on this.
std::string withTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string fileNameOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isInterruption(int signal)
{
    return signal == SIGINT || signal == SIGTERM;
}

// begin must have returned true before run is called. What is held by reference must outlive the
// object.
class FolderWatch {
  public:
    // The limit for incomplete documents is never shorter than the settle time: a settle time of
    // 90 s makes it 90 s, not 60 s.
    FolderWatch(ConversionSettings &settings, OutputMode mode, const WatchSettings &watch,
                const RunEngine &engine, const WorkerSettings &workerSettings, Report &report)
        : settings_(settings), mode_(mode), watch_(watch), engine_(engine), workerSettings_(workerSettings),
          report_(report), documents_(watch.settle, std::max<Clock::duration>(watch.settle, kIncompleteLimit))
    {
        if (notifications())
            events_.emplace();
    }

    // False when a folder cannot be watched.
    bool begin();
    // Returns only when waiting fails, which ends the watch.
    ExitStatus run();

  private:
    struct Root {
        std::string folder;  // absolute, ending in '/'
        bool present = true;
    };

    bool notifications() const { return watch_.poll.count() == 0; }
    void lookThrough(const std::string &folder, Clock::time_point changed,
                     std::vector<platform::FolderIdentity> &walk,
                     std::unordered_set<std::string> *found);
    void lookThroughAll(Clock::time_point changed);
    void take(const std::string &path, Clock::time_point changed);
    void takeEvents();
    void lookForRoots(Clock::time_point now);
    const Root *rootOf(const std::string &path) const;
    void convertSettled(Clock::time_point now);
    Clock::time_point nextWake(Clock::time_point now) const;

    ConversionSettings &settings_;
    OutputMode mode_;
    WatchSettings watch_;
    const RunEngine &engine_;
    const WorkerSettings &workerSettings_;
    Report &report_;
    ArrivingDocuments documents_;
    std::vector<Root> roots_;
    std::optional<platform::FolderEvents> events_;  // none when polling
    platform::InterruptionWatch interruptions_{false};
    Clock::time_point nextPoll_;
    Clock::time_point nextRootLook_;
    // Read only by begin: when a folder cannot be watched later on, that is reported but the watch
    // continues.
    bool watchFailed_ = false;
};

bool FolderWatch::begin()
{
    for (const std::string &value : settings_.inputValues)
        roots_.push_back({withTrailingSlash(platform::makeAbsolute(value))});
    if (events_ && events_->descriptor() < 0) {
        report_.notWatched(roots_.front().folder, std::string(std::strerror(errno)) + " (try --poll)");
        return false;
    }
    // What is there already has settled: it is taken as soon as it is whole.
    Clock::time_point now = Clock::now();
    lookThroughAll(now - watch_.settle);
    nextPoll_ = now + watch_.poll;
    nextRootLook_ = now + kGoneFolderLook;
    return !watchFailed_;
}

// Watches folder (with notifications) and takes the documents in it, then
// does the same for its subfolders when the tree is watched. Hidden folders
// and links are left out, as are folders already on walk.
void FolderWatch::lookThrough(const std::string &folder, Clock::time_point changed,
                              std::vector<platform::FolderIdentity> &walk,
                              std::unordered_set<std::string> *found)
{
    // walk holds the folders from the starting one down to this one, so meeting one of them again
    // means a loop, and the recursion ends there.
    platform::FolderIdentity identity;
    if (!platform::folderIdentity(folder, identity) ||
        std::find(walk.begin(), walk.end(), identity) != walk.end())
        return;
    // Watched before it is read, so that nothing written in between is missed.
    if (events_) {
        if (int error = events_->watch(folder)) {
            report_.notWatched(folder, std::string(std::strerror(error)) +
                                           (error == ENOSPC ? " (the limit of watches is reached: raise "
                                                              "fs.inotify.max_user_watches, or use --poll)"
                                                            : ""));
            watchFailed_ = true;
            return;
        }
    }
    std::vector<platform::FolderEntry> entries;
    if (!platform::listFolder(folder, entries))
        return;
    walk.push_back(identity);
    for (const platform::FolderEntry &entry : entries) {
        std::string path = folder + entry.name;
        // A watch follows no link: what one leads to is not the folder's.
        if (entry.isSpecialFile || entry.isLink)
            continue;
        if (!entry.isDirectory) {
            take(path, changed);
            // Plain files count as found whatever their names, since the set is only asked about
            // paths in documents_. It is null when a single folder is looked through and nothing
            // is to be forgotten.
            if (found)
                found->insert(path);
        } else if (settings_.includeSubfolders && entry.name[0] != '.') {
            lookThrough(path + '/', changed, walk, found);
        }
    }
    walk.pop_back();
}

void FolderWatch::lookThroughAll(Clock::time_point changed)
{
    std::unordered_set<std::string> found;
    for (const Root &root : roots_) {
        std::vector<platform::FolderIdentity> walk;
        if (root.present)
            lookThrough(root.folder, changed, walk, &found);
    }
    // A document that is no longer there is new when it comes back.
    for (const std::string &path : documents_.known()) {
        // A root that is away keeps its documents, so that versions already handed over are still
        // known when it returns.
        const Root *root = rootOf(path);
        if (found.count(path) == 0 && root && root->present)
            documents_.forget(path);
    }
}

// A file that was written, moved in or found: a document unless its name says
// it is not (yet) one.
void FolderWatch::take(const std::string &path, Clock::time_point changed)
{
    // Paths from events have not passed the link test in lookThrough, so it is made here for both
    // routes.
    if (!hasDocumentName(path) || unfinishedName(fileNameOf(path)) || platform::isLink(path))
        return;
    platform::FileVersion version;
    if (platform::regularFileVersion(path, version))
        documents_.seen(path, version, changed);
}

void FolderWatch::takeEvents()
{
    Clock::time_point now = Clock::now();
    for (const platform::FolderEvent &event : events_->take()) {
        switch (event.kind) {
        case platform::FolderEvent::Kind::FileWritten:
            take(event.path, now);
            break;
        case platform::FolderEvent::Kind::FileRemoved:
            documents_.forget(event.path);
            break;
        case platform::FolderEvent::Kind::FolderAdded:
            // The path of an added folder ends in '/': "/in/new/" is cut to "/in/new" so that the
            // name is "new", not empty.
            if (settings_.includeSubfolders &&
                fileNameOf(event.path.substr(0, event.path.size() - 1))[0] != '.') {
                // Files may have been put into the folder before it was watched, so it is looked
                // through at once.
                std::vector<platform::FolderIdentity> walk;
                lookThrough(event.path, now, walk, nullptr);
            }
            break;
        case platform::FolderEvent::Kind::FolderGone:
            for (Root &root : roots_) {
                if (root.folder == event.path && root.present) {
                    root.present = false;
                    report_.watchedFolderGone(root.folder);
                }
            }
            break;
        case platform::FolderEvent::Kind::EventsLost:
            // Removals may be among the lost events, so this takes the full pass, which also
            // forgets paths no longer found.
            lookThroughAll(now);
            break;
        }
    }
}

// Looks whether the watched folders are (still) there; one that is back is
// watched and looked through again.
void FolderWatch::lookForRoots(Clock::time_point now)
{
    for (Root &root : roots_) {
        bool there = platform::isFolder(root.folder);
        // With notifications a loss is left to the FolderGone event; only polling finds it here. A
        // return is looked for in both modes.
        if (root.present && !there && !notifications()) {
            root.present = false;
            report_.watchedFolderGone(root.folder);
        } else if (!root.present && there) {
            root.present = true;
            report_.watchedFolderBack(root.folder);
            std::vector<platform::FolderIdentity> walk;
            lookThrough(root.folder, now, walk, nullptr);
        }
    }
}

// The innermost root wins where watched folders are nested: with "/in/" and "/in/a/", the path
// "/in/a/x.xps" belongs to "/in/a/". Null when no root holds the path. The pointer stays valid
// because roots_ does not grow after begin.
const FolderWatch::Root *FolderWatch::rootOf(const std::string &path) const
{
    const Root *best = nullptr;
    for (const Root &root : roots_) {
        if (path.compare(0, root.folder.size(), root.folder) == 0 &&
            (!best || root.folder.size() > best->folder.size()))
            best = &root;
    }
    return best;
}

void FolderWatch::convertSettled(Clock::time_point now)
{
    std::vector<std::string> settled = documents_.takeSettled(
        now, [](const std::string &path, platform::FileVersion &version) {
            return platform::regularFileVersion(path, version);
        },
        wholePackage);
    if (settled.empty())
        return;
    InputQueue queue;
    for (const std::string &path : settled) {
        const Root *root = rootOf(path);
        InputEntry entry{path, root ? std::optional<std::string>(root->folder) : std::nullopt};
        // A document with an up-to-date result drops out only after takeSettled has handed it
        // over, so it is not offered again in this version.
        if (!convertedBefore(entry, mode_, settings_))
            queue.push_back(entry);
    }
    if (queue.empty())
        return;
    RunLog log;
    RunResult result = performRun(settings_, queue, log, engine_, workerSettings_, report_);
    // A signal that cuts a run short ends the process just as one received while waiting does.
    if (result.interruption != 0)
        platform::endBySignal(result.interruption);
}

Clock::time_point FolderWatch::nextWake(Clock::time_point now) const
{
    // The hour bounds the wait when nothing is due and keeps it, at 3,600,000 ms, well within the
    // int that poll takes.
    Clock::time_point wake = now + std::chrono::hours(1);
    if (std::optional<Clock::time_point> look = documents_.nextLook())
        wake = std::min(wake, *look);
    // With notifications nextPoll_ stays at its starting value, in the past; counting it would
    // keep run spinning without sleep.
    if (!notifications())
        wake = std::min(wake, nextPoll_);
    bool anyGone = std::any_of(roots_.begin(), roots_.end(), [](const Root &root) { return !root.present; });
    // When every root is present and notifications are on, this deadline is left out, or the
    // process would wake every second for nothing.
    if (anyGone || !notifications())
        wake = std::min(wake, nextRootLook_);
    return wake;
}

ExitStatus FolderWatch::run()
{
    for (;;) {
        Clock::time_point now = Clock::now();
        if (!notifications() && now >= nextPoll_) {
            lookThroughAll(now);
            nextPoll_ = now + watch_.poll;
        }
        if (now >= nextRootLook_) {
            lookForRoots(now);
            nextRootLook_ = now + kGoneFolderLook;
        }
        convertSettled(now);

        // Read again because a conversion may have taken long, and the wait must be measured from
        // the present.
        now = Clock::now();
        // The cast drops fractions: 1.7 ms becomes 1, and the 1 added below makes it 2, so poll
        // does not return just before the deadline. A deadline already past is raised to 0,
        // because a negative timeout would wait for ever.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextWake(now) - now);
        // poll ignores an entry whose descriptor is -1, which switches the second one off when
        // there are no events.
        pollfd waits[2] = {{interruptions_.descriptor(), POLLIN, 0},
                           {events_ ? events_->descriptor() : -1, POLLIN, 0}};
        int ready = ::poll(waits, 2,
                           static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count() + 1, 0)));
        // SA_RESTART does not apply to poll, so a SIGHUP ends the wait with EINTR, and the loop
        // goes round again.
        if (ready < 0 && errno != EINTR) {
            report_.notWatched(roots_.front().folder, std::strerror(errno));
            return report_.status();
        }
        int signal = interruptions_.received();
        if (isInterruption(signal))
            platform::endBySignal(signal);
        if (events_ && ready > 0 && (waits[1].revents & POLLIN))
            takeEvents();
    }
}

}  // namespace

ExitStatus watchFolders(ConversionSettings &settings, const WatchSettings &watch,
                        const RunEngine &engine, const WorkerSettings &workerSettings, Report &report)
{
    for (const std::string &value : settings.inputValues) {
        if (!platform::isFolder(platform::makeAbsolute(value))) {
            report.usageError("--watch watches folders: '" + value + "' is not one");
            return report.status();
        }
    }
    // The mode is worked out on a copy, which goes into settings only once the mode has been
    // accepted.
    std::string outputPath = settings.outputPath;
    std::string problem;
    OutputMode mode = classify(outputPath, problem);
    if (mode == OutputMode::Invalid) {
        report.outputRefused(problem);
        return report.status();
    }
    if (mode == OutputMode::MergeIntoFile) {
        report.usageError("--watch cannot be used with a merge into one PDF");
        return report.status();
    }
    settings.watching = true;
    settings.openResult = false;

    // Installed before the first folder is looked through, since the default action of SIGHUP
    // would end the process.
    struct sigaction hangUp {};
    hangUp.sa_handler = ignoreHangUp;
    sigemptyset(&hangUp.sa_mask);
    hangUp.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &hangUp, nullptr);

    settings.outputPath = outputPath;
    FolderWatch folders(settings, mode, watch, engine, workerSettings, report);
    if (!folders.begin())
        return report.status();
    return folders.run();
}

}  // namespace xps2pdf
