#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"

#include "model/SessionSummary.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What the menu bar of one window shows: which commands are enabled, checked and how they are
// titled. Its equality decides when the menu bar hears of a change, so the front session counts
// only through the few fields that the menus show.
struct MenuState {
    struct Files {
        bool hasFolder = false;
        bool panelVisible = false;
        bool showsHiddenFiles = true;
        WorkspacePlacement placement = WorkspacePlacement::below;
        bool hasEditor = false;
        bool hasText = false;
        bool canPreview = false;
        bool showsPreview = false;
        bool canSave = false;
        bool isDirty = false;
        bool editorHasKeyboard = false;
        bool sessionTakesMentions = false;
        bool canMention = false;
        bool operator==(const Files &) const = default;
    };

    struct Shells {
        bool canOpen = false;
        bool canToggle = false;
        bool showing = false;
        WorkspacePlacement placement = WorkspacePlacement::below;
        bool operator==(const Shells &) const = default;
    };

    struct Overview {
        bool canShow = false;
        bool showing = false;
        bool asked = false;
        bool canGoBack = false;
        bool canLeave = false;
        bool operator==(const Overview &) const = default;
    };

    bool hasRunner = false;
    bool sidebarVisible = true;
    bool canGrowTerminalFont = false;
    bool canShrinkTerminalFont = false;
    bool isDefaultTerminalFontSize = true;
    std::vector<std::string> recentNames;
    std::optional<SessionSummary> openSession;
    bool openSessionIsLive = false;
    bool canStopOpenSession = false;
    bool canRestartOpenSession = false;
    bool canCopyAttachCommand = false;
    bool hasSessionWaitingForPerson = false;
    int gridTargetCount = 0;
    Files files;
    Shells shells;
    Overview overview;

    bool operator==(const MenuState &other) const;
};

} // namespace corvane::ui
