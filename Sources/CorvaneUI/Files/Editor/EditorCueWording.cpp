/*
 * Words the status bar's editor cues: how a save went, a change taken over from outside, and how
 * many files are unsaved. The functions keep no state and work from their arguments, except that
 * the reload texts also look up the undo key. Labels, accessible names and help are separate
 * functions, so a caller must pass the same file name or count to each for them to agree.
 */
#include "CorvaneUI/Files/Editor/EditorCueWording.h"

#include "CorvaneUI/Files/Editor/SaveCueWording.h"
#include "CorvaneUI/Kit/Shortcuts.h"

namespace corvane::ui {

namespace {

// Looked up on each call in the editor's context, so the label, help and announcement name the key
// that works there.
std::string undoKey() {
    return Shortcuts::displayText("undo", Shortcuts::Context::editor);
}

} // namespace

std::optional<std::string> EditorCueWording::saveCue(const EditorBuffer::SaveCue &cue,
                                                     const std::optional<std::string> &computer,
                                                     const MachineWording::State &state) {
    if (!computer)
        return std::nullopt;
    return MachineWording::saveCue(cue, *computer, state);
}

std::string EditorCueWording::saveCueSymbol(EditorBuffer::SaveCue::Kind kind) {
    using Kind = EditorBuffer::SaveCue::Kind;
    switch (kind) {
    case Kind::saved:
        return "checkmark.circle";
    case Kind::checking:
        return "hourglass";
    // These three share one warning symbol, so the symbol alone does not tell them apart.
    case Kind::notSaved:
    case Kind::didNotLand:
    case Kind::changedSince:
        break;
    }
    return "exclamationmark.triangle";
}

std::array<std::string, 3> EditorCueWording::reloadLabels(const std::string &fileName) {
    // The hint brings its own separator, so it can follow either of the wider labels; the
    // narrowest goes without it.
    const std::string undo = " \u00B7 " + undoKey() + " to undo";
    return {fileName + " updated from disk" + undo, "Updated from disk" + undo, "Updated"};
}

std::string EditorCueWording::reloadAccessibleName(const std::string &fileName) {
    return fileName + " updated from disk";
}

std::string EditorCueWording::reloadHelp(const std::string &fileName) {
    return "Something outside Corvane changed \u201C" + fileName +
           "\u201D, and the editor took the change. " + undoKey() +
           " in the editor brings back what was here.";
}

std::string EditorCueWording::reloadAnnouncement(const std::string &fileName) {
    return fileName + " was updated from disk. " + undoKey() + " brings back what was here.";
}

std::string EditorCueWording::unsavedLabel(int count) {
    return std::to_string(count) + " unsaved";
}

std::string EditorCueWording::unsavedAccessibleName(int count) {
    return count == 1 ? "1 unsaved file" : std::to_string(count) + " unsaved files";
}

std::string EditorCueWording::unsavedHelp(int count, bool canOpen) {
    std::string text = count == 1 ? "1 file has unsaved changes."
                                  : std::to_string(count) + " files have unsaved changes.";
    if (!canOpen)
        return text + " A session with a folder in front can open them in its editor.";
    // One file needs no choice, several do: a count of 1 ends in "Click to open it in the
    // editor.", a count of 3 in "Click to choose one to open in the editor."
    return text + (count == 1 ? " Click to open it in the editor."
                              : " Click to choose one to open in the editor.");
}

} // namespace corvane::ui
