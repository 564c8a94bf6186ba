#pragma once

#include "CorvaneUI/NewSession/NewSessionChoices.h"
#include "CorvaneUI/NewSession/NewSessionProjects.h"

#include "model/ProviderID.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class NewSessionModel;

// What the New Session form shows for the model's current choices: the rows, their texts and
// notes, and which controls are enabled. Pure, so the form's rules are tested without widgets.
struct NewSessionFormPresentation {
    // One entry of the folder menu.
    struct FolderItem {
        enum class Kind { placeholder, folder, divider, header, empty };
        Kind kind = Kind::folder;
        std::string title;
        // The folder's key text; empty for the other kinds.
        std::string key;
        bool operator==(const FolderItem &) const = default;
    };
    // A note under a row: a spinner for what ends by itself, else the warning triangle.
    struct Note {
        std::string text;
        bool transient = false;
        bool operator==(const Note &) const = default;
    };

    // "Run on:" row: absent without remote computers.
    std::vector<NewSessionMachineChoice> machines;
    int machineIndex = 0;
    std::optional<Note> machineNote;

    std::vector<FolderItem> folderItems;
    // The chosen folder's key text; none while no folder is chosen.
    std::optional<std::string> selectedFolder;
    std::string pickerHelp;
    std::string chooseHelp;
    bool chooseEnabled = true;
    std::string folderLine;
    std::string folderHelp;

    ProviderID provider = ProviderID::claudeCode;
    std::optional<Note> statusNote;
    std::optional<NewSessionHoldNote> holdNote;

    std::optional<NewSessionProjectsField> projectsField;

    bool startEnabled = false;

    static NewSessionFormPresentation present(const NewSessionModel &model);
    static std::vector<FolderItem> folderMenu(const NewSessionProjects &projects,
                                              bool folderChosen);

    bool operator==(const NewSessionFormPresentation &) const = default;
};

} // namespace corvane::ui
