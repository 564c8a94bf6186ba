/*
 * Words the question asked before quitting with unsaved files and picks its buttons. Each File
 * settles its line of text when it is made; `make` then chooses by how many files there are and
 * how many of them can't be saved. Saving is offered only if at least one file can be saved, and
 * no files means no question.
 */
#include "CorvaneUI/Files/Buffers/UnsavedFilesPrompt.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Presentation/Quoted.h"

#include <algorithm>

namespace corvane::ui {

namespace {

constexpr std::size_t listedFiles = 8;
constexpr const char *loseUnlessSaved = "Your changes will be lost if you don’t save them.";

std::string bulletList(const std::vector<UnsavedFilesPrompt::File> &files) {
    std::string list;
    const std::size_t shown = std::min(files.size(), listedFiles);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            list += "\n";
        list += "• " + files[i].name;
    }
    // With 10 files the first 8 are named and the last line says "and 2 more"; with exactly 8
    // there is no such line.
    if (files.size() > listedFiles)
        list += "\n• and " + std::to_string(files.size() - listedFiles) + " more";
    return list;
}

} // namespace

UnsavedFilesPrompt::File::File(std::string displayName_, std::optional<std::string> machine_,
                               std::optional<std::string> cantBeSaved_,
                               std::optional<std::string> cantBeSavedSentence_)
    : displayName(std::move(displayName_)), machine(std::move(machine_)),
      cantBeSaved(std::move(cantBeSaved_)), cantBeSavedSentence(std::move(cantBeSavedSentence_)) {
    // The reason a file can't be saved takes the place of the plain wording with its computer, so
    // a line never carries both.
    if (cantBeSaved)
        name = displayName + " " + *cantBeSaved;
    else if (machine)
        name = MachineWording::unsavedFile(displayName, *machine);
    else
        name = displayName;
}

std::optional<UnsavedFilesPrompt> UnsavedFilesPrompt::make(const std::vector<File> &files) {
    const std::size_t count = files.size();
    if (count == 0)
        return std::nullopt;
    const auto unsavable = static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(), [](const File &f) { return !f.canBeSaved(); }));
    // For when nothing can be saved: there is no save button, and Cancel comes first instead of
    // last.
    const std::vector<Button> discardOrStay{{"Cancel", Choice::cancel},
                                            {"Don’t Save", Choice::discard}};
    const File &first = files.front();

    if (count == 1 && first.machine && first.cantBeSaved)
        return UnsavedFilesPrompt{MachineWording::quitTitle(first.displayName, *first.machine),
                                  first.cantBeSavedSentence.value_or(loseUnlessSaved),
                                  discardOrStay};
    // Counts all the files, also those that can't be saved or fall beyond the listed ones.
    const std::string manyTitle = std::to_string(count) + " files have unsaved changes.";
    if (unsavable == count)
        return UnsavedFilesPrompt{manyTitle,
                                  bulletList(files) + "\n\n" + MachineWording::quitNoneCanBeSaved(),
                                  discardOrStay};

    // With 3 files of which 1 can't be saved, the button offers to save the others. A count of 1
    // here means a file that can be saved, since an unsavable one has already returned above.
    const std::string saveTitle = unsavable > 0 ? MachineWording::saveOthers()
                                  : count == 1  ? "Save"
                                                : "Save All";
    const std::vector<Button> buttons{
        {saveTitle, Choice::saveAll}, {"Don’t Save", Choice::discard}, {"Cancel", Choice::cancel}};
    if (count == 1) {
        std::string title = "Save the changes to " + curlyQuoted(first.displayName);
        if (first.machine)
            title += " on " + *first.machine;
        return UnsavedFilesPrompt{title + " before quitting?", loseUnlessSaved, buttons};
    }
    const std::string closing =
        unsavable > 0 ? MachineWording::quitSomeCantBeSaved() : loseUnlessSaved;
    return UnsavedFilesPrompt{manyTitle, bulletList(files) + "\n\n" + closing, buttons};
}

// Bare names carry no computer and no reason against saving, so each counts as a local file that
// can be saved.
std::optional<UnsavedFilesPrompt> UnsavedFilesPrompt::make(const std::vector<std::string> &names) {
    std::vector<File> files;
    for (const std::string &name : names)
        files.emplace_back(name);
    return make(files);
}

} // namespace corvane::ui
