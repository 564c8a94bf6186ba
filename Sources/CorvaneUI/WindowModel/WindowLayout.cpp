/*
 * Holds the window's layout settings, works out how much width its panes need, and carries frame
 * requests to whoever places the window. Setters store values through assign with a change signal,
 * and most changes made in the window then ask for a save through the saveState callback. Changes
 * to the sidebar width, card size and folds also set touched marks, which make applySettings skip
 * the saved value. minimumWindowWidth is the shared measure: the sidebar's width and the choice of
 * panes in arrange both rest on it. Frame requests carry serials, and the arrangement notice
 * expires through a cancellable coroutine.
 */
#include "CorvaneUI/WindowModel/WindowLayout.h"

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

// Widths that minimumWindowWidth reserves: the first for the file panel, the second once for an
// editor beside and once more for shells beside.
constexpr double filePanelWidth = 160;
constexpr double besidePaneWidth = 280;

double clampedSidebarWidth(double width) {
    return std::clamp(width, WindowLayout::minimumSidebarWidth, WindowLayout::maximumSidebarWidth);
}

// Calling an empty std::function throws, so a question that nobody has set yet counts as no.
bool answers(const std::function<bool()> &question) {
    return question && question();
}

std::vector<std::string> sortedTexts(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

WindowLayout::WindowLayout(Services services, WorkspaceFiles &files)
    : services_(services), files_(files) {}

void WindowLayout::askForSave() {
    // The callback is set after construction; until then a change is kept without a save.
    if (saveState)
        saveState();
}

// Sets the mark only. The filter itself is not kept here, and no save is asked for.
void WindowLayout::markFilterTouched() {
    assign(filterTouched_, true, &WindowLayout::touchedChanged);
}

void WindowLayout::markFontSizeTouched() {
    assign(fontSizeTouched_, true, &WindowLayout::touchedChanged);
}

void WindowLayout::setSidebarShown(bool visible) {
    if (assign(sidebarVisible_, visible, &WindowLayout::sidebarVisibleChanged))
        askForSave();
}

void WindowLayout::setSidebarVisible(bool visible) {
    setSidebarShown(visible);
}

void WindowLayout::setOverviewCardSize(OverviewCardSize size) {
    // Choosing the size already in use does not count as a change, so a saved size can still be
    // applied later.
    if (size == overviewCardSize_)
        return;
    assign(overviewCardSizeTouched_, true, &WindowLayout::touchedChanged);
    assign(overviewCardSize_, size, &WindowLayout::overviewCardSizeChanged);
    askForSave();
}

void WindowLayout::setGroupFold(const ProjectKey &group, bool expanded) {
    // Marked even when the fold already has this value: the user has made a choice, and a saved
    // state applied later must not replace it.
    assign(foldsTouched_, true, &WindowLayout::touchedChanged);
    auto folds = groupFolds_;
    // An expanded group is stored as true rather than removed, which keeps it apart from a group
    // without an entry; the two are saved differently.
    folds.insert_or_assign(group, expanded);
    if (assign(groupFolds_, std::move(folds), &WindowLayout::groupFoldsChanged))
        askForSave();
}

void WindowLayout::setEarlierOpen(const ProjectKey &group, bool open) {
    // This mark is shared with setEarlierProjectsOpen, so changing either setting keeps
    // applySettings from restoring both.
    assign(earlierFoldsTouched_, true, &WindowLayout::touchedChanged);
    auto groups = openEarlier_;
    if (open)
        groups.insert(group);
    else
        groups.erase(group);
    if (assign(openEarlier_, std::move(groups), &WindowLayout::openEarlierChanged))
        askForSave();
}

void WindowLayout::setEarlierProjectsOpen(bool open) {
    assign(earlierFoldsTouched_, true, &WindowLayout::touchedChanged);
    if (assign(earlierProjectsOpen_, std::optional<bool>(open),
               &WindowLayout::earlierProjectsOpenChanged))
        askForSave();
}

void WindowLayout::setShellPlacement(WorkspacePlacement placement) {
    if (assign(shellPlacement_, placement, &WindowLayout::shellPlacementChanged))
        askForSave();
}

void WindowLayout::setShellFraction(double fraction) {
    if (assign(shellFraction_, fraction, &WindowLayout::shellFractionChanged))
        askForSave();
}

std::optional<ProjectKey> WindowLayout::groupKey(const std::string &text) {
    return ProjectGroup::savedID(text);
}

// Uses assign directly instead of the setters, so restoring neither sets touched marks nor asks
// for a save. A setting absent from the state keeps its present value.
void WindowLayout::applySettings(const WindowState &state) {
    assign(sidebarVisible_, state.sidebarVisible, &WindowLayout::sidebarVisibleChanged);
    if (state.sidebarWidth && !sidebarWidthTouched_)
        assign(sidebarWidth_, clampedSidebarWidth(*state.sidebarWidth),
               &WindowLayout::sidebarWidthChanged);
    if (state.overviewCardSize && !overviewCardSizeTouched_) {
        // The qualifier is needed because the member of the same name hides the namespace
        // function. A saved size it cannot read leaves the current one in place.
        if (auto size = ui::overviewCardSize(*state.overviewCardSize))
            assign(overviewCardSize_, *size, &WindowLayout::overviewCardSizeChanged);
    }
    // One list is enough to replace the whole fold map; with neither present the folds stay as
    // they are. Texts that give no key are dropped. The expanded list is read last, so a group
    // found in both ends up expanded.
    if (!foldsTouched_ && (state.collapsedGroups || state.expandedGroups)) {
        std::map<ProjectKey, bool> folds;
        for (const std::string &text : state.collapsedGroups.value_or(std::vector<std::string>{}))
            if (auto key = groupKey(text))
                folds.insert_or_assign(*key, false);
        for (const std::string &text : state.expandedGroups.value_or(std::vector<std::string>{}))
            if (auto key = groupKey(text))
                folds.insert_or_assign(*key, true);
        assign(groupFolds_, std::move(folds), &WindowLayout::groupFoldsChanged);
    }
    if (!earlierFoldsTouched_) {
        if (state.openEarlier) {
            std::set<ProjectKey> groups;
            for (const std::string &text : *state.openEarlier)
                if (auto key = groupKey(text))
                    groups.insert(*key);
            assign(openEarlier_, std::move(groups), &WindowLayout::openEarlierChanged);
        }
        if (state.earlierProjectsOpen)
            assign(earlierProjectsOpen_, state.earlierProjectsOpen,
                   &WindowLayout::earlierProjectsOpenChanged);
    }
    restoreShellLayout(state.shells);
}

void WindowLayout::restoreShellLayout(const std::optional<WindowState::ShellLayout> &shells) {
    if (!shells)
        return;
    if (shells->placement)
        assign(shellPlacement_, *shells->placement, &WindowLayout::shellPlacementChanged);
    // A stored fraction out of range (an older build, a hand-edited state) is kept in range here,
    // not only where it is drawn, so that the next save writes the value in use.
    if (shells->fraction && std::isfinite(*shells->fraction))
        assign(shellFraction_,
               std::clamp(*shells->fraction, minimumShellFraction, maximumShellFraction),
               &WindowLayout::shellFractionChanged);
}

void WindowLayout::windowFrameChanged(const std::string &frame) {
    // A repeated report of the same frame asks for no save.
    if (frame_ && *frame_ == frame)
        return;
    assign(frame_, std::optional<std::string>(frame), &WindowLayout::frameChanged);
    askForSave();
}

void WindowLayout::setFrameToRestore(const std::optional<std::string> &frame) {
    assign(frameToRestore_, frame, &WindowLayout::frameToRestoreChanged);
    // The frame counts as current at once, so frame() answers it before the window reports one,
    // and a report of that same frame causes no save. Passing nothing withdraws the request but
    // keeps the known frame.
    if (frame)
        assign(frame_, frame, &WindowLayout::frameChanged);
}

void WindowLayout::frameRestored() {
    assign(frameToRestore_, std::optional<std::string>(), &WindowLayout::frameToRestoreChanged);
}

void WindowLayout::setPlacementKnown(bool known) {
    assign(placementKnown_, known, &WindowLayout::placementKnownChanged);
}

PaneLayout WindowLayout::paneLayout() const {
    return PaneLayout{sidebarVisible(), files_.isPanelVisible(), files_.placement(),
                      shellPlacement()};
}

// The placement alone takes no room; an editor must be in front as well.
bool WindowLayout::editorOpenBeside() const {
    return files_.placement() == WorkspacePlacement::beside &&
           files_.editorTabs().frontEditor() != nullptr;
}

// Counts the sidebar at its minimum of 220, not at its present width. With the sidebar alone this
// gives 480 + 220 = 700; the file panel makes it 860, an editor beside 1140, and shells beside
// 1420.
double WindowLayout::minimumWindowWidth() const {
    double width =
        sidebarVisible() ? workspaceMinimumWidth + minimumSidebarWidth : workspaceMinimumWidth;
    if (files_.isPanelVisible())
        width += filePanelWidth;
    if (editorOpenBeside())
        width += besidePaneWidth;
    if (shellPlacement() == WorkspacePlacement::beside && answers(frontShellsShowing))
        width += besidePaneWidth;
    return width;
}

// Limits only the drawn width; the stored one is kept and returns when the window grows. With no
// other pane shown, a window of 800 leaves 800 - 480 = 320, so a stored 400 is drawn at 320.
double WindowLayout::sidebarWidth(double windowWidth) const {
    double others = minimumWindowWidth() - (sidebarVisible() ? minimumSidebarWidth : 0);
    double room = std::max(windowWidth - others, minimumSidebarWidth);
    return std::min(room, sidebarWidth());
}

void WindowLayout::setSidebarWidth(double asked, double windowWidth) {
    double others = minimumWindowWidth() - (sidebarVisible_ ? minimumSidebarWidth : 0);
    double room = windowWidth - others;
    // The range is applied after the room, so the minimum wins in a narrow window: at 600 with no
    // other pane the room is 120, and the result is still 220. At 800 a request for 500 gives 320.
    double width = clampedSidebarWidth(std::min(room, asked));
    // A drag that ends at the stored width leaves the setting untouched.
    if (width == sidebarWidth_)
        return;
    assign(sidebarWidthTouched_, true, &WindowLayout::touchedChanged);
    assign(sidebarWidth_, width, &WindowLayout::sidebarWidthChanged);
    askForSave();
}

void WindowLayout::arrange(const FrameRect &frame, std::optional<bool> showingList,
                           const std::optional<PaneLayout> &restoring) {
    // An undo puts all four pane settings back as they were and ignores showingList and the width
    // of the frame.
    if (restoring) {
        setSidebarShown(restoring->showsList);
        files_.setPanelVisible(restoring->showsFilePanel);
        files_.setPlacement(restoring->editorPlacement);
        setShellPlacement(restoring->shellPlacement);
    } else {
        // The file panel is hidden first, so its 160 no longer counts in the width tests that
        // follow.
        files_.setPanelVisible(false);
        // Without an explicit wish the sidebar stays only if it is visible now and everything
        // fits; a hidden one is not brought out.
        bool showList =
            showingList.value_or(sidebarVisible_ && frame.width >= minimumWindowWidth());
        setSidebarShown(showList);
        // The minimum is worked out anew after each step, so panes give way only as far as needed:
        // sidebar, then editor, then shells. With all three shown, a frame of 800 is tested
        // against 1260; hiding the sidebar leaves 1040, moving the editor below leaves 760, and
        // the shells stay beside.
        if (frame.width < minimumWindowWidth() && editorOpenBeside())
            files_.setPlacement(WorkspacePlacement::below);
        if (frame.width < minimumWindowWidth() && shellPlacement_ == WorkspacePlacement::beside &&
            answers(frontShellsShowing))
            setShellPlacement(WorkspacePlacement::below);
    }
    // The serial is part of a request's equality, so asking for the same rectangle twice still
    // yields a different request.
    frameRequests_ += 1;
    assign(frameToArrange_, std::optional<FrameRequest>(FrameRequest{frame, frameRequests_}),
           &WindowLayout::frameToArrangeChanged);
}

void WindowLayout::frameArranged(int serial) {
    // A late confirmation must not clear a newer request: serial 3 arriving while 4 is pending
    // changes nothing.
    if (frameToArrange_ && frameToArrange_->serial == serial)
        assign(frameToArrange_, std::optional<FrameRequest>(),
               &WindowLayout::frameToArrangeChanged);
}

void WindowLayout::showArrangementNotice(const std::optional<std::string> &notice) {
    // The earlier expiry is cancelled before the new text is set, so its remaining time cannot cut
    // the new notice short.
    noticeExpiry_.cancel();
    assign(arrangementNotice_, notice, &WindowLayout::arrangementNoticeChanged);
    if (!notice)
        return;
    std::string text = *notice;
    Token token = noticeExpiry_.begin();
    detach(expireNotice(std::move(text), std::move(token)), "arrangement notice expiry");
}

QCoro::Task<> WindowLayout::expireNotice(std::string notice, Token token) {
    Sleeper *sleeper = services_.sleeper;
    // With no sleeper to time it, the notice stays until it is replaced or dismissed.
    if (!sleeper)
        co_return;
    bool slept = co_await sleeper->sleep(noticeDuration, token);
    // Members are touched again only once the sleep has run its course and the token is still
    // alive.
    if (!slept || !token.alive())
        co_return;
    // Clears the notice only if it is still the text this wait was started for.
    if (arrangementNotice_ == notice)
        assign(arrangementNotice_, std::optional<std::string>(),
               &WindowLayout::arrangementNoticeChanged);
}

// A group without a fold entry appears in neither this list nor the expanded one, so it comes back
// without an entry when applySettings reads them.
std::vector<std::string> WindowLayout::collapsedGroupTexts() const {
    std::vector<std::string> texts;
    for (const auto &[key, expanded] : groupFolds_)
        if (!expanded)
            texts.push_back(key.rawValue());
    return sortedTexts(std::move(texts));
}

std::vector<std::string> WindowLayout::expandedGroupTexts() const {
    std::vector<std::string> texts;
    for (const auto &[key, expanded] : groupFolds_)
        if (expanded)
            texts.push_back(key.rawValue());
    return sortedTexts(std::move(texts));
}

// Only open groups are listed, since setEarlierOpen erases a group when it is closed.
std::vector<std::string> WindowLayout::openEarlierTexts() const {
    std::vector<std::string> texts;
    for (const ProjectKey &key : openEarlier_)
        texts.push_back(key.rawValue());
    return sortedTexts(std::move(texts));
}

} // namespace corvane::ui
