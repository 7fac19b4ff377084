/*
 * Decides where each PDF goes before a job starts. classify picks the mode and rewrites the output
 * path to absolute form, with a slash at the end of a folder; the later steps need that form in
 * the settings, since plannedPath appends names to it directly. Outside a merge, planJobs asks
 * plannedPath for each document's wished name and finalName for the one to use, and carries the
 * names given out from job to job. Folders are created on the way, so planning changes the disk.
 */
#include "planning/output_planning.h"

#include "file_system.h"
#include "folder_steps.h"
#include "planning/up_to_date.h"
#include "output_staging.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace xps2pdf {

namespace {

bool endsWithPdfInAnyCase(const std::string &path)
{
    if (path.size() < 4)
        return false;
    std::string ending = path.substr(path.size() - 4);
    // The lambda takes an unsigned char because tolower is undefined for the negative values that
    // bytes above 127 have where char is signed.
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending == ".pdf";
}

// A path taken apart into its folder (ending in '/', or empty), its file
// name without extension, and the extension (from the name's last dot on, or
// empty when the name has no dot).
struct PathParts {
    std::string folder;
    std::string name;
    std::string extension;
};

PathParts splitPath(const std::string &path)
{
    std::size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    std::size_t dot = path.rfind('.');
    // A dot in a folder's name starts no extension: in "/a.b/c" it stands before the name, so the
    // name is "c" and the extension empty.
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();

    PathParts parts;
    parts.folder = path.substr(0, nameStart);
    parts.name = path.substr(nameStart, dot - nameStart);
    parts.extension = path.substr(dot);
    return parts;
}

// Creates the folders of path; false, with the message, when one cannot be.
bool foldersMade(const std::string &path, std::string &problem)
{
    int error = platform::createFolderChain(path);
    if (error == 0)
        return true;
    problem = "cannot create the output folder " + path.substr(0, path.rfind('/') + 1) + ": " +
              std::strerror(error);
    return false;
}

}  // namespace

OutputMode classify(std::string &outputPath, std::string &problem)
{
    if (outputPath.empty())
        return OutputMode::BesideInput;

    outputPath = platform::makeAbsolute(outputPath);

    if (endsWithPdfInAnyCase(outputPath)) {
        // The shortest merge file is the root slash, one name character and ".pdf".
        if (outputPath.size() >= 6 && outputPath.front() == '/')
            return foldersMade(outputPath, problem) ? OutputMode::MergeIntoFile
                                                    : OutputMode::Invalid;
        problem = "Invalid output path, please check it!";
        return OutputMode::Invalid;
    }

    if (outputPath.back() != '/')
        outputPath += '/';
    return foldersMade(outputPath, problem) ? OutputMode::IntoFolder : OutputMode::Invalid;
}

std::string plannedPath(const InputEntry &entry, OutputMode mode,
                        const ConversionSettings &settings)
{
    PathParts parts = splitPath(entry.path);
    // The old extension is dropped, so a.xps and a.oxps in one folder both plan a.pdf; without
    // overwrite, finalName gives the second a number.
    std::string besideInput = parts.folder + parts.name + ".pdf";
    if (mode != OutputMode::IntoFolder)
        return besideInput;

    if (settings.includeSubfolders && settings.mirrorFolders && entry.scanRoot) {
        const std::string &root = *entry.scanRoot;
        // Every document found below a scan root has a path that begins with it.
        if (besideInput.compare(0, root.size(), root) == 0) {
            // The scan root ends in a slash, so the rest is a relative path: with root "/in/" and
            // output "/out/", "/in/x/a.xps" becomes "/out/x/a.pdf".
            std::string mirrored = settings.outputPath + besideInput.substr(root.size());
            platform::createFolderChain(mirrored);
            return mirrored;
        }
    }
    return settings.outputPath + parts.name + ".pdf";
}

std::string finalName(const std::string &planned, bool overwrite,
                      const std::set<std::string> &taken, const std::vector<std::string> &passwords,
                      std::string *notReplaced)
{
    if (overwrite && notReplaced != nullptr)
        *notReplaced = engine::why_output_may_not_be_replaced(planned);
    auto isFree = [&](const std::string &name) {
        if (overwrite)
            return engine::output_may_be_replaced(name);
        // The order saves work: a PDF is examined for the failed mark only when its name is
        // occupied on disk and not already planned for an earlier job.
        return taken.count(name) == 0 &&
               (!platform::nameTaken(name) || failedBefore(name, passwords));
    };
    if (isFree(planned))
        return planned;

    // The engine numbers a name taken at commit time the same way.
    for (unsigned long long n = 1;; ++n) {
        std::string candidate = engine::numbered_name(planned, n);
        if (isFree(candidate))
            return candidate;
    }
}

std::vector<PlannedJob> planJobs(OutputMode mode, const InputQueue &queue,
                                 const ConversionSettings &settings)
{
    std::vector<PlannedJob> plan;
    if (mode == OutputMode::MergeIntoFile) {
        PlannedJob merge;
        for (const InputEntry &entry : queue)
            merge.inputs.push_back(entry.path);
        merge.planned = settings.outputPath;
        // A merge is the only job of its run, so there are no earlier names to pass as taken.
        merge.output = finalName(merge.planned, settings.overwrite, {}, passwordsOf(settings),
                                 &merge.notReplaced);
        merge.shownName = merge.output;
        plan.push_back(merge);
        return plan;
    }
    std::set<std::string> taken;
    std::vector<std::string> passwords = passwordsOf(settings);
    for (const InputEntry &entry : queue) {
        PlannedJob job;
        job.inputs = {entry.path};
        job.planned = plannedPath(entry, mode, settings);
        job.output = finalName(job.planned, settings.overwrite, taken, passwords, &job.notReplaced);
        job.shownName = entry.path;
        // Must happen before the next document is planned. The earlier job has written nothing
        // yet, so the disk alone would still show its name as free.
        taken.insert(job.output);
        plan.push_back(job);
    }
    return plan;
}

}  // namespace xps2pdf
