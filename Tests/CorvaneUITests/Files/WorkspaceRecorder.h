#pragma once

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "model/MachineID.h"
#include "model/ProviderID.h"

#include <QObject>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// What a file workspace asks of the window around it and tells it, recorded: give `hooks()` to
// the workspace at its making, then `hear` it. While `frontSession` holds a session, mentions are
// typed into it and land in `typed`; without one no session takes them. What is opened or revealed
// on the desktop is recorded, and taken while `desktopTakes`.
struct WorkspaceRecorder {
    struct FrontSession {
        ProviderID provider = ProviderID::claudeCode;
        std::filesystem::path workingDirectory = "/w";
        // None on this computer.
        std::optional<MachineID> machine;
    };
    std::optional<FrontSession> frontSession;
    std::vector<std::string> typed;
    std::vector<std::string> copied;
    // Whether the desktop has an application that takes what is opened or revealed.
    bool desktopTakes = true;
    std::vector<std::filesystem::path> openedOutside;
    std::vector<std::filesystem::path> revealedOutside;
    int beeps = 0;
    int terminalFocused = 0;
    int stateChanges = 0;

    WorkspaceFiles::Hooks hooks() {
        WorkspaceFiles::Hooks hooks;
        hooks.copyToPasteboard = [this](const std::string &text) { copied.push_back(text); };
        hooks.beep = [this] { ++beeps; };
        hooks.openExternally = [this](const std::filesystem::path &file) {
            openedOutside.push_back(file);
            return desktopTakes;
        };
        hooks.revealExternally = [this](const std::filesystem::path &file) {
            revealedOutside.push_back(file);
            return desktopTakes;
        };
        hooks.mentionTarget = [this]() -> std::optional<WorkspaceFiles::MentionTarget> {
            if (!frontSession)
                return std::nullopt;
            auto type = [this](const std::string &text) {
                typed.push_back(text);
                return true;
            };
            return WorkspaceFiles::MentionTarget{frontSession->provider,
                                                 frontSession->workingDirectory,
                                                 frontSession->machine, type};
        };
        return hooks;
    }

    void hear(WorkspaceFiles &files) {
        QObject::connect(&files, &WorkspaceFiles::terminalFocusRequested,
                         [this] { ++terminalFocused; });
        QObject::connect(&files, &WorkspaceFiles::savedStateChanged, [this] { ++stateChanges; });
    }
};

} // namespace corvane::ui::testing
