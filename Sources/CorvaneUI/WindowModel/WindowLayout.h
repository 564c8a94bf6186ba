#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/WindowModel/OverviewCardSize.h"
#include "CorvaneUI/WindowModel/WindowState.h"

#include "model/ProjectKey.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace corvane::ui {

class Sleeper;
class WorkspaceFiles;

// A rectangle in screen points, as the grid arrangement of windows gives it.
struct FrameRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const FrameRect &) const = default;
};

// A frame the window should take; the serial tells a newer request from an older one.
struct FrameRequest {
    FrameRect frame;
    int serial = 0;
    bool operator==(const FrameRequest &) const = default;
};

// The pane settings an arrangement of windows may change, kept so that its undo restores them.
struct PaneLayout {
    bool showsList = true;
    bool showsFilePanel = false;
    WorkspacePlacement editorPlacement = WorkspacePlacement::below;
    WorkspacePlacement shellPlacement = WorkspacePlacement::below;
    bool operator==(const PaneLayout &) const = default;
};

// How the window is laid out: the sidebar, the overview card size, the folds of the project
// groups, the shell pane and the window frame, with the marks of what the user changed in this
// window (a saved state applied later never overrides those). The file panel and the editor
// belong to the window's file workspace: the layout reads them for the window's width and
// changes them only for an arrangement of windows.
class WindowLayout : public ObservableObject {
    Q_OBJECT
public:
    // The sleeper that times the arrangement notice.
    struct Services {
        Sleeper *sleeper = nullptr;
    };

    static constexpr double defaultSidebarWidth = 320;
    static constexpr double minimumSidebarWidth = 220;
    static constexpr double maximumSidebarWidth = 720;
    static constexpr double workspaceMinimumWidth = 480;
    static constexpr double windowMinimumHeight = 400;
    // The share of the workspace the shell pane may take.
    static constexpr double minimumShellFraction = 0.15;
    static constexpr double maximumShellFraction = 0.85;
    static constexpr std::chrono::seconds noticeDuration{12};
    // The key text of the group of sessions that have no project.
    static constexpr std::string_view noProjectGroup = "corvane:no-project";

    WindowLayout(Services services, WorkspaceFiles &files);

    bool sidebarVisible() const {
        return track(sidebarVisible_, &WindowLayout::sidebarVisibleChanged);
    }
    double sidebarWidth() const { return track(sidebarWidth_, &WindowLayout::sidebarWidthChanged); }
    OverviewCardSize overviewCardSize() const {
        return track(overviewCardSize_, &WindowLayout::overviewCardSizeChanged);
    }
    const std::map<ProjectKey, bool> &groupFolds() const {
        return track(groupFolds_, &WindowLayout::groupFoldsChanged);
    }
    const std::set<ProjectKey> &openEarlier() const {
        return track(openEarlier_, &WindowLayout::openEarlierChanged);
    }
    const std::optional<bool> &earlierProjectsOpen() const {
        return track(earlierProjectsOpen_, &WindowLayout::earlierProjectsOpenChanged);
    }
    WorkspacePlacement shellPlacement() const {
        return track(shellPlacement_, &WindowLayout::shellPlacementChanged);
    }
    double shellFraction() const {
        return track(shellFraction_, &WindowLayout::shellFractionChanged);
    }

    const std::optional<std::string> &frame() const {
        return track(frame_, &WindowLayout::frameChanged);
    }
    const std::optional<std::string> &frameToRestore() const {
        return track(frameToRestore_, &WindowLayout::frameToRestoreChanged);
    }
    bool placementKnown() const {
        return track(placementKnown_, &WindowLayout::placementKnownChanged);
    }
    const std::optional<FrameRequest> &frameToArrange() const {
        return track(frameToArrange_, &WindowLayout::frameToArrangeChanged);
    }
    const std::optional<std::string> &arrangementNotice() const {
        return track(arrangementNotice_, &WindowLayout::arrangementNoticeChanged);
    }
    // The saved window whose place this window took at start-up; its state is restored here.
    const std::optional<WindowID> &placeTaken() const { return placeTaken_; }
    void setPlaceTaken(std::optional<WindowID> window) { placeTaken_ = std::move(window); }

    // What the user changed in this window since it opened.
    bool sidebarWidthTouched() const {
        return track(sidebarWidthTouched_, &WindowLayout::touchedChanged);
    }
    bool foldsTouched() const { return track(foldsTouched_, &WindowLayout::touchedChanged); }
    bool earlierFoldsTouched() const {
        return track(earlierFoldsTouched_, &WindowLayout::touchedChanged);
    }
    bool filterTouched() const { return track(filterTouched_, &WindowLayout::touchedChanged); }
    bool fontSizeTouched() const { return track(fontSizeTouched_, &WindowLayout::touchedChanged); }
    void markFilterTouched();
    void markFontSizeTouched();

    // The user's own changes: each marks its setting as touched and asks for a save.
    void setSidebarVisible(bool visible);
    void setOverviewCardSize(OverviewCardSize size);
    void setGroupFold(const ProjectKey &group, bool expanded);
    void setEarlierOpen(const ProjectKey &group, bool open);
    void setEarlierProjectsOpen(bool open);
    void setShellPlacement(WorkspacePlacement placement);
    void setShellFraction(double fraction);

    // Puts the saved settings back, skipping each one the user already changed in this window.
    // The list filter, the file workspace and the shell pane are applied by their owners.
    void applySettings(const WindowState &state);
    // Sets placement and fraction from the values present.
    void restoreShellLayout(const std::optional<WindowState::ShellLayout> &shells);
    // A saved group text as a project key: the no-project group, a file URL of a folder on this
    // computer, or a key text; nothing for anything else.
    static std::optional<ProjectKey> groupKey(const std::string &text);

    // The window's side of the frame exchange with its frame keeper.
    void windowFrameChanged(const std::string &frame);
    void setFrameToRestore(const std::optional<std::string> &frame);
    void frameRestored();
    void setPlacementKnown(bool known);
    PaneLayout paneLayout() const;
    // How narrow the window's frame may become with the panes it shows now.
    double minimumWindowWidth() const;
    // The width at which the sidebar is drawn in a window of the given width.
    double sidebarWidth(double windowWidth) const;
    // The resize handle's request, clamped to the room the other panes leave and to the range.
    void setSidebarWidth(double asked, double windowWidth);

    // Whether the front session's shells show, told by the shell facet (made after the layout);
    // a window without it answers false.
    std::function<bool()> frontShellsShowing;
    // Asks for a save of the window's state after a change of the layout (set by the window to
    // its saving facet, which is made after the layout and reads it).
    std::function<void()> saveState;
    void arrange(const FrameRect &frame, std::optional<bool> showingList,
                 const std::optional<PaneLayout> &restoring);
    void frameArranged(int serial);
    // Shows the notice for twelve seconds, or clears it when there is none.
    void showArrangementNotice(const std::optional<std::string> &notice);
    void dismissArrangementNotice() { showArrangementNotice(std::nullopt); }

    // For the saved state: the folded groups split by direction, each list sorted.
    std::vector<std::string> collapsedGroupTexts() const;
    std::vector<std::string> expandedGroupTexts() const;
    std::vector<std::string> openEarlierTexts() const;

Q_SIGNALS:
    void sidebarVisibleChanged();
    void sidebarWidthChanged();
    void overviewCardSizeChanged();
    void groupFoldsChanged();
    void openEarlierChanged();
    void earlierProjectsOpenChanged();
    void shellPlacementChanged();
    void shellFractionChanged();
    void frameChanged();
    void frameToRestoreChanged();
    void placementKnownChanged();
    void frameToArrangeChanged();
    void arrangementNoticeChanged();
    void touchedChanged();

private:
    QCoro::Task<> expireNotice(std::string notice, Token token);
    void setSidebarShown(bool visible);
    void askForSave();
    bool editorOpenBeside() const;

    Services services_;
    WorkspaceFiles &files_;
    bool sidebarVisible_ = true;
    double sidebarWidth_ = 320;
    OverviewCardSize overviewCardSize_ = OverviewCardSize::medium;
    std::map<ProjectKey, bool> groupFolds_;
    std::set<ProjectKey> openEarlier_;
    std::optional<bool> earlierProjectsOpen_;
    WorkspacePlacement shellPlacement_ = WorkspacePlacement::below;
    double shellFraction_ = 0.4;
    std::optional<std::string> frame_;
    std::optional<std::string> frameToRestore_;
    bool placementKnown_ = false;
    std::optional<FrameRequest> frameToArrange_;
    int frameRequests_ = 0;
    std::optional<std::string> arrangementNotice_;
    TaskSlot noticeExpiry_{this};
    std::optional<WindowID> placeTaken_;
    bool sidebarWidthTouched_ = false;
    bool overviewCardSizeTouched_ = false;
    bool foldsTouched_ = false;
    bool earlierFoldsTouched_ = false;
    bool filterTouched_ = false;
    bool fontSizeTouched_ = false;
};

} // namespace corvane::ui
