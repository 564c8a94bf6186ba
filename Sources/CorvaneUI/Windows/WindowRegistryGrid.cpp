// The registry's grid arrangement of windows: opening sessions in a grid, arranging the display's
// windows, the undo of an arrangement and closing the other windows.
#include "CorvaneUI/Windows/WindowRegistry.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/TabSelection.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"
#include "CorvaneUI/Windows/WindowGrid.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <tuple>

namespace corvane::ui {

namespace {

constexpr double minimumWidth = 480;
constexpr double minimumContentHeight = 400;
// The minimum height when the source window is not known: a title bar over the content's minimum.
constexpr double fallbackMinimumHeight = 452;

bool isFullScreen(const QWindow &window) {
    return window.windowStates().testFlag(Qt::WindowFullScreen);
}

bool isMinimized(const QWindow &window) {
    return window.windowStates().testFlag(Qt::WindowMinimized);
}

// The source window's title bar above the larger of the content's own minimum and 400 points.
QSizeF minimumSize(const QWindow *source) {
    if (!source)
        return {minimumWidth, fallbackMinimumHeight};
    // Frame height minus content height, so borders count too: a frame of 832 around a content of
    // 800 gives 32, and with a window minimum of 300 the result is 32 + 400 = 432.
    const double titleBar =
        std::max(0, source->frameGeometry().height() - source->geometry().height());
    const double content = std::max<double>(minimumContentHeight, source->minimumHeight());
    return {minimumWidth, titleBar + content};
}

// A window on another workspace still counts here: the desktop offers no portable way to tell.
bool isUsable(const QWindow *window) {
    // Minimized windows pass, as openInGrid() brings them back to normal. A full-screen one does
    // not, so its session gets a new window instead.
    return window && !isFullScreen(*window);
}

using Rank = std::tuple<std::size_t, int, std::string>;

} // namespace

std::string WindowRegistry::gridNotice(int placed, int notOpened, int left) {
    std::vector<std::string> parts;
    if (notOpened > 0)
        parts.push_back(notOpened == 1 ? "1 session was not opened"
                                       : std::to_string(notOpened) + " sessions were not opened");
    if (left > 0)
        parts.push_back(left == 1 ? "1 window was left where it was"
                                  : std::to_string(left) + " windows were left where they were");
    if (parts.empty())
        return {};
    std::string joined = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        joined += " and " + parts[i];
    return "Only " + std::to_string(placed) + " windows fit on this display: " + joined + ".";
}

void WindowRegistry::attach(QWindow *window, const WindowID &identity) {
    QPointer<QWindow> &handle = handles_[identity];
    if (handle != window)
        handle = window;
}

// A destroyed window's QPointer reads as null, so an entry can outlast its window and callers have
// to test the result.
QWindow *WindowRegistry::window(const WindowID &identity) const {
    const auto found = handles_.find(identity);
    return found == handles_.end() ? nullptr : found->second.data();
}

// Called by model() right after it makes a model. Each entry is erased as it is used, so a frame
// or notice is delivered once and a later model for the same identity does not get it again.
void WindowRegistry::takePending(const WindowID &window, AppModel &made) {
    const auto frame = pendingFrames_.find(window);
    const auto notice = pendingNotices_.find(window);
    if (frame != pendingFrames_.end()) {
        const QRectF cell = frame->second;
        pendingFrames_.erase(frame);
        made.layout().arrange({cell.x(), cell.y(), cell.width(), cell.height()}, std::nullopt,
                              std::nullopt);
    }
    if (notice != pendingNotices_.end()) {
        std::string text = std::move(notice->second);
        pendingNotices_.erase(notice);
        made.layout().showArrangementNotice(text);
    }
}

// Falls back to the primary screen when the window is missing or has no screen; the result is
// absent only when there is no primary screen either.
std::optional<WindowRegistry::Display> WindowRegistry::displayOf(QWindow *window) const {
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QRectF area = usableArea ? usableArea(*screen) : QRectF(screen->availableGeometry());
    return Display{screen, area};
}

// The order of the result comes from an unordered map and means nothing; lay() sorts it.
std::vector<WindowID> WindowRegistry::arrangeableWindows(const QScreen &screen) const {
    std::vector<WindowID> windows;
    for (const auto &[identity, handle] : handles_) {
        const QWindow *window = handle.data();
        if (!models_.count(identity) || !window || !window->isVisible() || isMinimized(*window) ||
            isFullScreen(*window))
            continue;
        // Screens are matched by geometry, not by pointer, so mirrored displays that cover the
        // same rectangle count as one.
        if (window->screen() && window->screen()->geometry() == screen.geometry())
            windows.push_back(identity);
    }
    return windows;
}

WindowRegistry::GridPlacement
WindowRegistry::openInGrid(const std::vector<SessionSummary> &sessions, AppModel &from,
                           const OpenWindow &open) {
    QWindow *source = window(from.windowID());
    const std::optional<Display> display = displayOf(source);
    if (!display || sessions.empty())
        return {};
    const QSizeF minimum = source ? minimumSize(source) : minimumSize(nullptr);
    const std::vector<WindowID> others = arrangeableWindows(*display->screen);

    std::vector<Slot> wanted;
    std::vector<GivingUp> givingUp;
    // A session shown in a usable window brings that window, even from another display or
    // minimized; otherwise it asks for a new one. When the window showing it is full screen or has
    // no live handle, that window is also noted as giving the session up.
    for (const SessionSummary &session : sessions) {
        const SessionKey key = session.key();
        const AppModel *showing = modelShowing(key);
        if (!showing) {
            wanted.emplace_back(key);
        } else if (isUsable(window(showing->windowID()))) {
            wanted.emplace_back(showing->windowID());
        } else {
            wanted.emplace_back(key);
            givingUp.push_back({showing->windowID(), key});
        }
    }
    GridPlacement placement =
        lay(std::move(wanted), others, givingUp, from, display->area, minimum, open);
    // Newly opened windows are not in `laid`, so only existing ones are restored and raised here;
    // lay() has asked for their frames by now.
    for (const WindowID &identity : placement.laid)
        if (QWindow *laid = window(identity)) {
            if (isMinimized(*laid))
                laid->showNormal();
            laid->raise();
        }
    return placement;
}

void WindowRegistry::arrangeWindows(AppModel &from, UndoManager *undo) {
    QWindow *source = window(from.windowID());
    if (!source)
        return;
    const std::optional<Display> display = displayOf(source);
    if (!display)
        return;
    const std::vector<WindowID> others = arrangeableWindows(*display->screen);
    // Taken before lay(), which replaces the frame requests that snapshot() reads.
    std::vector<SnapshotEntry> before = snapshot(others);
    const GridPlacement placement =
        lay({}, others, {}, from, display->area, minimumSize(source), nullptr);
    if (placement.laid.empty())
        return;
    for (const WindowID &identity : placement.laid)
        if (QWindow *laid = window(identity); laid && laid != source)
            laid->raise();
    // Raised after the others, so the source window ends up on top.
    source->raise();
    source->requestActivate();
    if (undo && !before.empty())
        registerUndo(std::move(before), undo, arrangeActionName);
}

// Chooses the slots that get a cell, then orders them. When space runs out, the other windows lose
// their place before any wanted slot does: 2 wanted slots and 5 others with room for 6 leave out
// the last-ranked other window. With no wanted slots, as from arrangeWindows(), it only moves
// existing windows and never calls `open`.
WindowRegistry::GridPlacement WindowRegistry::lay(std::vector<Slot> wanted,
                                                  const std::vector<WindowID> &others,
                                                  const std::vector<GivingUp> &givingUp,
                                                  AppModel &from, const QRectF &area,
                                                  const QSizeF &minimum, const OpenWindow &open) {
    std::unordered_map<SessionKey, std::size_t> tabIndex;
    if (const OpenSessions *openSessions = from.context().openSessions) {
        const auto &tabs = openSessions->sessions();
        for (std::size_t i = 0; i < tabs.size(); ++i)
            tabIndex.emplace(tabs[i].key(), i);
    }
    // The largest index, so slots whose session is not among the open ones sort after those whose
    // session is.
    constexpr std::size_t unlisted = std::numeric_limits<std::size_t>::max();
    auto indexOf = [&](const SessionKey &key) {
        const auto found = tabIndex.find(key);
        return found == tabIndex.end() ? unlisted : found->second;
    };
    // Compares the position among the open sessions, then puts the primary first, then goes by
    // text, so the result does not depend on map order. A new window for the session at position 2
    // ranks {2, 1, key}; a primary with no open session ranks {unlisted, 0, id} and leads the
    // unlisted slots.
    auto rank = [&](const Slot &slot) -> Rank {
        if (const auto *key = std::get_if<SessionKey>(&slot))
            return {indexOf(*key), 1, key->rawValue()};
        const WindowID &identity = std::get<WindowID>(slot);
        std::size_t index = unlisted;
        if (const AppModel *model = existingModel(identity))
            if (const auto &front = model->tabs().openSession())
                index = indexOf(front->key());
        return {index, identity.isPrimary() ? 0 : 1, identity.id.uppercaseText()};
    };
    auto byRank = [&](const Slot &a, const Slot &b) { return rank(a) < rank(b); };

    std::vector<Slot> otherSlots;
    // Windows already wanted are skipped, or they would take two cells.
    for (const WindowID &identity : others)
        if (models_.count(identity) &&
            std::find(wanted.begin(), wanted.end(), Slot(identity)) == wanted.end())
            otherSlots.emplace_back(identity);
    std::stable_sort(wanted.begin(), wanted.end(), byRank);
    std::stable_sort(otherSlots.begin(), otherSlots.end(), byRank);
    std::vector<Slot> all = std::move(wanted);
    all.insert(all.end(), otherSlots.begin(), otherSlots.end());

    // Wanted slots take the cells first; the screen order then follows the open sessions.
    const std::size_t fit =
        WindowGrid::layout(static_cast<int>(all.size()), area, minimum).cells.size();
    // layout() never returns more cells than the count it is given, so this prefix stays within
    // `all`. The second layout gets a count known to fit and yields one cell for each placed slot.
    std::vector<Slot> placed(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(fit));
    std::stable_sort(placed.begin(), placed.end(), byRank);
    const WindowGrid grid = WindowGrid::layout(static_cast<int>(placed.size()), area, minimum);

    // Sessions are given up before their new windows open, and only those that got a cell; one
    // without a cell is not in `newKeys` and stays with the window that shows it.
    WindowTabs::KeySet newKeys;
    for (const Slot &slot : placed)
        if (const auto *key = std::get_if<SessionKey>(&slot))
            newKeys.insert(*key);
    for (const GivingUp &pair : givingUp)
        if (newKeys.count(pair.key))
            if (AppModel *model = existingModel(pair.window))
                model->tabs().relinquish(pair.key, newKeys);

    GridPlacement placement;
    std::optional<WindowID> noticeTarget;
    for (std::size_t i = 0; i < placed.size() && i < grid.cells.size(); ++i) {
        const QRectF &cell = grid.cells[i];
        WindowID identity = WindowID::primary();
        if (const auto *key = std::get_if<SessionKey>(&placed[i])) {
            identity = WindowID::openingFor(*key);
            // Stored before `open` is called, since the window's model may be made inside that
            // call and takePending() collects the frame at that moment.
            pendingFrames_[identity] = cell;
            placement.opened.push_back(identity);
            if (open)
                open(identity);
        } else {
            identity = std::get<WindowID>(placed[i]);
            if (AppModel *model = existingModel(identity)) {
                model->layout().arrange({cell.x(), cell.y(), cell.width(), cell.height()},
                                        std::nullopt, std::nullopt);
                placement.laid.push_back(identity);
            }
        }
        if (!noticeTarget)
            noticeTarget = identity;
    }
    from.selection().clearTabSelection();

    // Slots without a cell are split by kind: with 9 slots, 6 cells and 2 unplaced sessions,
    // `left` is 9 - 6 - 2 = 1 window.
    int notOpened = 0;
    for (const Slot &slot : all)
        if (std::holds_alternative<SessionKey>(slot) &&
            std::find(placed.begin(), placed.end(), slot) == placed.end())
            ++notOpened;
    const int left = static_cast<int>(all.size() - placed.size()) - notOpened;
    // The source's earlier notice goes first; clearing it after the new one is shown would wipe
    // that one when the source is the target.
    from.layout().showArrangementNotice(std::nullopt);
    const std::string notice = gridNotice(static_cast<int>(placed.size()), notOpened, left);
    // The target is the window of the first cell. If it was just opened it may have no model yet,
    // and the notice then waits for takePending(). Without any cell there is no target and nothing
    // is shown.
    if (!notice.empty() && noticeTarget) {
        if (AppModel *target = existingModel(*noticeTarget))
            target->layout().showArrangementNotice(notice);
        else
            pendingNotices_[*noticeTarget] = notice;
    }
    return placement;
}

std::vector<WindowRegistry::SnapshotEntry>
WindowRegistry::snapshot(const std::vector<WindowID> &windows) const {
    std::vector<SnapshotEntry> entries;
    for (const WindowID &identity : windows) {
        const AppModel *model = existingModel(identity);
        if (!model)
            continue;
        std::optional<QRectF> frame;
        // A frame still asked for in the layout counts before the window's actual geometry, so an
        // arrangement soon after another records where the window was headed. With neither, the
        // window is left out.
        if (const auto &asked = model->layout().frameToArrange()) {
            const FrameRect &f = asked->frame;
            frame = QRectF(f.x, f.y, f.width, f.height);
        } else if (const QWindow *shown = window(identity)) {
            frame = QRectF(shown->frameGeometry());
        }
        if (frame)
            entries.push_back({identity, *frame, model->layout().paneLayout()});
    }
    return entries;
}

void WindowRegistry::restore(const std::vector<SnapshotEntry> &entries) {
    for (const SnapshotEntry &entry : entries) {
        AppModel *model = existingModel(entry.window);
        if (!model)
            continue;
        // Compared before arrange() is handed the saved panes, as the difference could be gone
        // afterwards. The window state is saved only when the list's visibility changes.
        const bool listChanges = model->layout().sidebarVisible() != entry.panes.showsList;
        model->layout().arrange(
            {entry.frame.x(), entry.frame.y(), entry.frame.width(), entry.frame.height()},
            std::nullopt, entry.panes);
        if (listChanges)
            model->saveWindowState();
    }
}

// Undo and redo alternate: each run takes a snapshot of the same windows for its inverse.
void WindowRegistry::registerUndo(std::vector<SnapshotEntry> entries, UndoManager *undo,
                                  std::string name) {
    QPointer<UndoManager> weakUndo(undo);
    // After an arrangement from A to B, undo records B and goes back to A; the step it registers
    // then records A and goes to B.
    undo->registerUndo(this, name, [this, entries = std::move(entries), weakUndo, name] {
        std::vector<WindowID> windows;
        for (const SnapshotEntry &entry : entries)
            windows.push_back(entry.window);
        // Has to precede restore(), or the snapshot would see the restored frames instead of the
        // ones to return to.
        std::vector<SnapshotEntry> inverse = snapshot(windows);
        restore(entries);
        if (weakUndo && !inverse.empty())
            registerUndo(std::move(inverse), weakUndo.data(), name);
    });
}

std::vector<QPointer<QWindow>> WindowRegistry::otherWindows(const AppModel &from) const {
    // Copies the handles, so closeOtherWindows() does not walk `handles_` while a close may lead
    // to forget(), which erases from it.
    std::vector<QPointer<QWindow>> others;
    for (const auto &[identity, handle] : handles_)
        if (!identity.isPrimary() && identity != from.windowID() && handle)
            others.push_back(handle);
    return others;
}

void WindowRegistry::closeOtherWindows(AppModel &from) {
    // Closing one window may destroy another in the list, so each pointer is tested just before
    // use. close() only asks, and a window can refuse.
    for (const QPointer<QWindow> &window : otherWindows(from))
        if (window)
            window->close();
}

} // namespace corvane::ui
