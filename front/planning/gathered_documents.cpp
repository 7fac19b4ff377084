/*
 * Turns the -i values into the run's queue and reports what could not be used. gatherDocuments
 * first has checkInputs judge the values, then gathers them all into one queue, then reports the
 * links passed over and last an empty result. A bad value does not stop the gathering: the verdict
 * of checkInputs only decides whether an empty queue still needs a message of its own.
 */
#include "planning/gathered_documents.h"

#include "planning/input_gathering.h"

namespace xps2pdf {

namespace {

// The first argument that names a document, for a command line that named
// no input with -i.
std::string strayDocumentName(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments) {
        if (!argument.empty() && argument[0] != '-' && hasDocumentName(argument))
            return argument;
    }
    return std::string();
}

}  // namespace

bool checkInputs(const ConversionSettings &settings, Report &report)
{
    bool allUsable = true;
    for (const std::string &value : settings.inputValues) {
        switch (inputProblem(value)) {
        // This continue belongs to the loop, not the switch, so a usable value skips the line
        // below that clears allUsable; the problem cases break out of the switch and reach it.
        case InputProblem::None: continue;
        case InputProblem::Missing: report.inputMissing(value); break;
        case InputProblem::NotADocument: report.notADocument(value); break;
        case InputProblem::Unreadable: report.inputUnreadable(value); break;
        case InputProblem::NotRegular: report.notARegularFile(value); break;
        }
        allUsable = false;
    }
    return allUsable;
}

InputQueue gatherDocuments(const ConversionSettings &settings, bool helpShown,
                           const std::vector<std::string> &arguments, Report &report)
{
    bool inputsUsable = checkInputs(settings, report);
    InputQueue queue;
    std::vector<PassedOver> passedOver;
    for (const std::string &value : settings.inputValues)
        gather(value, settings.includeSubfolders, queue, &passedOver);
    for (const PassedOver &link : passedOver)
        report.passedOver(link.path, link.why);
    // Asking for the help document alone is no request to convert.
    bool helpOnly = helpShown && settings.inputValues.empty();
    if (queue.empty() && inputsUsable && !helpOnly)
        report.noDocuments(settings.inputValues.empty(), strayDocumentName(arguments));
    return queue;
}

}  // namespace xps2pdf
