/*
 * Turns a workspace alert into what a dialog shows: title, message, buttons and, for a new file or
 * folder, a prompt for the name. The present function puts these together from separate functions,
 * each of which visits the alert's variant and picks its wording by the kind held. Nothing here
 * keeps state or acts on an alert; a button only carries the answer it stands for. Wording for
 * another computer depends on a name lookup that may be empty or find nothing, so generic words
 * stand ready. The title, message and button of a removal test the same machine field and have to
 * stay in step.
 */
#include "CorvaneUI/Files/Workspace/FileAlertsPresentation.h"

#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <algorithm>

namespace corvane::ui::FileAlertsPresentation {

namespace {

using Alert = WorkspaceFiles::Alert;

std::string quoted(const std::string &text) {
    return "\u201C" + text + "\u201D";
}

// A null buffer gives an empty name, so a title can still be built around it.
std::string nameOf(const std::shared_ptr<EditorBuffer> &buffer) {
    return buffer ? buffer->displayName() : std::string();
}

// The generic words cover a null buffer, a buffer of this computer, an empty lookup function and a
// lookup that finds no name.
std::string computerOf(const std::shared_ptr<EditorBuffer> &buffer,
                       const MachineName &machineName) {
    if (buffer && buffer->machine() && machineName)
        if (std::optional<std::string> name = machineName(*buffer->machine()))
            return *name;
    return "its computer";
}

// A part said already is not said again (an error whose reason is also its advice).
std::string paragraphs(const std::vector<std::optional<std::string>> &parts) {
    std::string text;
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        // The search returns the first equal part; if that is not this one, the text was said
        // before. The parts "A", none, "A" therefore give just "A". The test for none comes first
        // because such a part has no text to add.
        if (!*part || std::find(parts.begin(), part, *part) != part)
            continue;
        // The blank line goes in only once there is text, so skipped parts at the front leave no
        // gap.
        if (!text.empty())
            text += "\n\n";
        text += **part;
    }
    return text;
}

} // namespace

// No names gives none rather than an empty string, which lets paragraphs leave the part out.
std::optional<std::string> unsavedParagraph(const std::vector<std::string> &names) {
    if (names.empty())
        return std::nullopt;
    if (names.size() == 1)
        return quoted(names.front()) + " has unsaved changes, which will be lost.";
    std::string list;
    // The separator goes before every name but the first, so a.txt and b.txt are listed as
    // “a.txt”, “b.txt” after the count 2.
    for (const std::string &name : names)
        list += (list.empty() ? "" : ", ") + quoted(name);
    return std::to_string(names.size()) +
           " files have unsaved changes, which will be lost: " + list + ".";
}

std::string title(const Alert &alert, const MachineName &machineName) {
    // The branch is chosen at compile time for each kind of alert. The return type is spelled out
    // because some branches return plain literals, and std::visit needs one type from all of them.
    // The last branch takes whatever is not named above it, so a new kind without a clash member
    // fails to compile until it gets its own branch.
    return std::visit(
        [&](const auto &value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Alert::CloseUnsaved>) {
                return "Do you want to save the changes you made to " +
                       quoted(nameOf(value.buffer)) + "?";
            } else if constexpr (std::is_same_v<T, Alert::Overwrite>) {
                // Only a buffer on another computer gets the wording that names the computer; a
                // null buffer falls through to the plain sentence.
                if (value.buffer && value.buffer->machine())
                    return MachineWording::changedQuestion(nameOf(value.buffer),
                                                           computerOf(value.buffer, machineName));
                return quoted(nameOf(value.buffer)) + " changed on disk.";
            } else if constexpr (std::is_same_v<T, Alert::SplitHardLink>) {
                return quoted(nameOf(value.buffer)) + " has other hard links.";
            } else if constexpr (std::is_same_v<T, Alert::DropAccessList>) {
                return MachineWording::accessListQuestion(nameOf(value.buffer),
                                                          computerOf(value.buffer, machineName));
            } else if constexpr (std::is_same_v<T, Alert::Failed> ||
                                 std::is_same_v<T, Alert::FailedOnMachine>) {
                return value.error.userMessage();
            } else if constexpr (std::is_same_v<T, Alert::NewFile>) {
                return "New File";
            } else if constexpr (std::is_same_v<T, Alert::NewFolder>) {
                return "New Folder";
            } else if constexpr (std::is_same_v<T, Alert::Remove>) {
                const auto &removal = value.removal;
                // One entry is named, as in “notes.txt”; three become "3 items".
                std::string subject =
                    removal.entries.size() == 1
                        ? quoted(core::FilePathText::name(removal.entries[0].path))
                        : std::to_string(removal.entries.size()) + " items";
                if (!removal.machine)
                    return "Move " + subject + " to the Trash?";
                // The name known now goes first, then the one stored with the removal, then the
                // generic words.
                std::optional<std::string> where =
                    machineName ? machineName(*removal.machine) : std::nullopt;
                if (!where)
                    where = removal.machineName;
                return "Delete " + subject + " on " + where.value_or("its computer") + "?";
            } else {
                const auto &clash = value.clash;
                const std::string folder = quoted(core::FilePathText::name(clash.folder.path));
                // Empty without a machine name, so the sentence closes straight after the folder.
                const std::string tail = clash.machineName ? " on " + *clash.machineName : "";
                if (clash.taken.size() == 1)
                    return "An item named " + clash.subject() + " already exists in " + folder +
                           tail + ".";
                return clash.subject() + " with the same names already exist in " + folder + tail +
                       ".";
            }
        },
        alert.value);
}

// Words a folder for the message: its path below the root where it has one, else just its last
// name. With the root /home/me/proj, the folder /home/me/proj/src/ui reads "src/ui" and the root
// itself reads "proj".
std::string place(const FileLocation &folder, const std::optional<std::filesystem::path> &root,
                  const std::optional<FileLocation> &rootLocation) {
    if (folder.machine) {
        // Paths can be related only on the same computer. The root itself has an empty relative
        // path and is shown by its name instead.
        if (rootLocation && rootLocation->machine == folder.machine)
            if (auto relative = core::FilePathText::relative(folder.path, rootLocation->path);
                relative && !relative->empty())
                return *relative;
        return core::FilePathText::name(folder.path);
    }
    // Normalising works on the text alone and never touches the disk: "." and ".." go away, but
    // links stay unresolved.
    const std::string path = std::filesystem::path(folder.path).lexically_normal().string();
    if (root) {
        const std::string rootPath = root->lexically_normal().string();
        if (path.starts_with(rootPath)) {
            std::string rest = path.substr(rootPath.size());
            // Cutting off the root leaves the separator in front, as in "/src/ui".
            while (!rest.empty() && rest.front() == '/')
                rest.erase(0, 1);
            // Normalising keeps a trailing slash, so it is removed here.
            while (!rest.empty() && rest.back() == '/')
                rest.pop_back();
            // Nothing left means the folder is the root. Its path is trimmed before the name is
            // taken, since it too may end in a slash.
            if (rest.empty())
                return core::FilePathText::name(core::FilePathText::trimmed(rootPath));
            return rest;
        }
    }
    return core::FilePathText::name(core::FilePathText::trimmed(path));
}

std::string message(const Alert &alert, const std::optional<std::filesystem::path> &root,
                    const std::optional<FileLocation> &rootLocation) {
    // Built like the visit in title: the last branch is the clash of a drop, and a new kind needs
    // a branch of its own.
    return std::visit(
        [&](const auto &value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Alert::CloseUnsaved>) {
                return "Your changes will be lost if you don\u2019t save them.";
            } else if constexpr (std::is_same_v<T, Alert::Overwrite>) {
                return "It was changed by something else since you opened it. Saving replaces "
                       "that version with yours.";
            } else if constexpr (std::is_same_v<T, Alert::SplitHardLink>) {
                // The count includes the name being saved. With 2 links one other remains and the
                // text says "name keeps"; with 3 it says "names keep".
                return "It is one of " + std::to_string(value.linkCount) +
                       " names for the same file. Saving gives this name a file of its own; the "
                       "other " +
                       (value.linkCount - 1 == 1 ? "name keeps" : "names keep") +
                       " the old contents.";
            } else if constexpr (std::is_same_v<T, Alert::DropAccessList>) {
                return MachineWording::accessListExplanation();
            } else if constexpr (std::is_same_v<T, Alert::Failed>) {
                return paragraphs(
                    {value.error.underlyingDescription(), value.error.recoverySuggestion()});
            } else if constexpr (std::is_same_v<T, Alert::FailedOnMachine>) {
                // The advice comes from the alert and not from the error, so whoever raises this
                // kind decides what is suggested.
                return paragraphs({value.error.underlyingDescription(), value.recovery});
            } else if constexpr (std::is_same_v<T, Alert::NewFile> ||
                                 std::is_same_v<T, Alert::NewFolder>) {
                return "In " + place(value.folder, root, rootLocation) +
                       ". A name with / in it makes the folders on the way.";
            } else if constexpr (std::is_same_v<T, Alert::Remove>) {
                const auto &removal = value.removal;
                std::optional<std::string> gone;
                // Exactly one of the two texts is set: the permanent deletion for another
                // computer, the Trash for this one. The other stays none and is skipped by
                // paragraphs.
                if (removal.machine)
                    gone =
                        MachineWording::deleteForGood(removal.machineName.value_or("its computer"));
                std::optional<std::string> trash;
                if (!removal.machine)
                    trash = "What goes to the Trash can be put back from there.";
                return paragraphs({gone, unsavedParagraph(removal.unsaved), trash});
            } else {
                const auto &clash = value.clash;
                // Singular or plural follows the number of names already taken, and the same flag
                // steers the question and the Keep Both line so that they agree.
                const bool one = clash.taken.size() == 1;
                const std::string verb = clash.copying ? "copying" : "moving";
                std::string ask =
                    one ? "Do you want to replace it with the one you\u2019re " + verb + "?"
                        : "Do you want to replace them with the ones you\u2019re " + verb + "?";
                // A machine name marks the folder as lying on another computer; without one the
                // replaced items are said to go to the Trash.
                std::string replaced = clash.machineName
                                           ? MachineWording::replacedForGood(*clash.machineName)
                                           : std::string("What is replaced goes to the Trash.");
                std::string both = one ? "Keep Both gives the new one a numbered name."
                                       : "Keep Both gives the new ones numbered names.";
                // The question leads and the explanation of a button ends the text; the unsaved
                // paragraph drops out when no file has edits.
                return paragraphs({ask, replaced, unsavedParagraph(clash.unsaved), both});
            }
        },
        alert.value);
}

// Every kind ends with a button in the cancel role whose answer is to do nothing, so each alert
// can be dismissed without effect. The order matters, because defaultButton returns a position in
// this list.
std::vector<Button> buttons(const Alert &alert) {
    return std::visit(
        [&](const auto &value) -> std::vector<Button> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Alert::CloseUnsaved>) {
                return {{"Save", Role::plain, Answer::saveThenClose},
                        {"Don\u2019t Save", Role::destructive, Answer::discardAndClose},
                        {"Cancel", Role::cancel, Answer::nothing}};
            } else if constexpr (std::is_same_v<T, Alert::Overwrite>) {
                return {{"Save Anyway", Role::destructive, Answer::saveOverwriting},
                        {"Cancel", Role::cancel, Answer::nothing}};
            } else if constexpr (std::is_same_v<T, Alert::SplitHardLink>) {
                return {{"Save", Role::plain, Answer::saveSplittingHardLink},
                        {"Cancel", Role::cancel, Answer::nothing}};
            } else if constexpr (std::is_same_v<T, Alert::DropAccessList>) {
                return {{"Save Anyway", Role::destructive, Answer::saveDroppingAccessList},
                        {"Cancel", Role::cancel, Answer::nothing}};
            } else if constexpr (std::is_same_v<T, Alert::Failed> ||
                                 std::is_same_v<T, Alert::FailedOnMachine>) {
                // The single button takes the cancel role, as there is nothing left to decide.
                return {{"OK", Role::cancel, Answer::nothing}};
            } else if constexpr (std::is_same_v<T, Alert::NewFile>) {
                return {{"Create", Role::plain, Answer::createFile},
                        {"Cancel", Role::cancel, Answer::nothing}};
            } else if constexpr (std::is_same_v<T, Alert::NewFolder>) {
                return {{"Create", Role::plain, Answer::createFolder},
                        {"Cancel", Role::cancel, Answer::nothing}};
            } else if constexpr (std::is_same_v<T, Alert::Remove>) {
                // The label follows the same test as the title and message, while the answer is
                // the same for both.
                return {{value.removal.machine ? "Delete" : "Move to Trash", Role::destructive,
                         Answer::remove},
                        {"Cancel", Role::cancel, Answer::nothing}};
            } else {
                return {{"Replace", Role::destructive, Answer::replaceOnDrop},
                        {"Keep Both", Role::plain, Answer::keepBothOnDrop},
                        {"Stop", Role::cancel, Answer::nothing}};
            }
        },
        alert.value);
}

// Picks the first button that destroys nothing. For unsaved edits that is Save at 0, for an
// overwrite it is Cancel at 1, and for a clash Keep Both at 1. A list with only destructive
// buttons, or an empty one, gives 0, so the caller must check for an empty list before using the
// result as an index.
std::size_t defaultButton(const std::vector<Button> &buttons) {
    const auto plain = std::find_if(buttons.begin(), buttons.end(), [](const Button &button) {
        return button.role != Role::destructive;
    });
    return plain == buttons.end() ? 0 : static_cast<std::size_t>(plain - buttons.begin());
}

// The entry point that joins the parts. The root and its location only affect how the message
// words the folder of a new file or folder.
Presentation present(const Alert &alert, const MachineName &machineName,
                     const std::optional<std::filesystem::path> &root,
                     const std::optional<FileLocation> &rootLocation) {
    Presentation presentation{title(alert, machineName), message(alert, root, rootLocation),
                              buttons(alert), std::nullopt};
    // A prompt is set only for the two kinds that need a name typed in; for the others it stays
    // none.
    if (std::holds_alternative<Alert::NewFile>(alert.value))
        presentation.namePrompt = "File name";
    else if (std::holds_alternative<Alert::NewFolder>(alert.value))
        presentation.namePrompt = "Folder name";
    return presentation;
}

} // namespace corvane::ui::FileAlertsPresentation
