#pragma once

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "model/FileLocation.h"
#include "model/MachineID.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// The wording and buttons of the workspace's questions and failures, as plain values; the
// window's alert shows them and hands the pressed button's answer back to the workspace.
namespace FileAlertsPresentation {

using MachineName = std::function<std::optional<std::string>(const MachineID &)>;

enum class Role { plain, destructive, cancel };
// What a button does, carried out by the alert's view.
enum class Answer {
    nothing,
    saveThenClose,
    discardAndClose,
    saveOverwriting,
    saveSplittingHardLink,
    saveDroppingAccessList,
    createFile,
    createFolder,
    remove,
    replaceOnDrop,
    keepBothOnDrop,
};

struct Button {
    std::string title;
    Role role = Role::plain;
    Answer answer = Answer::nothing;
    bool operator==(const Button &) const = default;
};

struct Presentation {
    std::string title;
    std::string message;
    std::vector<Button> buttons;
    // The prompt of the name field of the new file and new folder questions.
    std::optional<std::string> namePrompt;
    bool operator==(const Presentation &) const = default;
};

std::string title(const WorkspaceFiles::Alert &alert, const MachineName &machineName);
std::string message(const WorkspaceFiles::Alert &alert,
                    const std::optional<std::filesystem::path> &root,
                    const std::optional<FileLocation> &rootLocation);
std::vector<Button> buttons(const WorkspaceFiles::Alert &alert);
// The place of the button Return presses: the first that is not destructive, so that a Return
// meant for something else never deletes, replaces or overwrites.
std::size_t defaultButton(const std::vector<Button> &buttons);
Presentation present(const WorkspaceFiles::Alert &alert, const MachineName &machineName,
                     const std::optional<std::filesystem::path> &root,
                     const std::optional<FileLocation> &rootLocation);
// The short name of a folder in the new file and new folder messages.
std::string place(const FileLocation &folder, const std::optional<std::filesystem::path> &root,
                  const std::optional<FileLocation> &rootLocation);
// The paragraph about open files whose unsaved changes an operation loses; none for none.
std::optional<std::string> unsavedParagraph(const std::vector<std::string> &names);

} // namespace FileAlertsPresentation
} // namespace corvane::ui
