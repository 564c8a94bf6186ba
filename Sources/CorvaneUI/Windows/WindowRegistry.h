#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"
#include "CorvaneUI/Windows/WindowList.h"

#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

class QScreen;
class QWindow;

namespace corvane::core {
class SessionStore;
}

namespace corvane::ui {

class Background;
class UndoManager;

// Every main window's model, one per window identity, made on first use by the start-up's
// factory and kept until the window is gone for good. The main window's model is kept aside when
// it closes while other windows stay, so that opening it again finds it as it was.
class WindowRegistry : public ObservableObject, public WindowPeers {
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<AppModel>(const WindowID &)>;

    explicit WindowRegistry(Factory factory, QObject *parent = nullptr);
    ~WindowRegistry() override;

    // Keeps the list of open windows in `store` from now on, starting from the list saved at
    // the last quit: those windows are handed out once for reopening.
    void keepWindowList(core::SessionStore &store, Background &background, WindowList saved);
    // The saved windows still to reopen, in saved order; the list is empty afterwards.
    std::vector<WindowID> takeWindowsToReopen();

    AppModel &model(const WindowID &window);
    AppModel *existingModel(const WindowID &window) const;
    // The window closed: another window's model is stopped and forgotten; the main window's
    // stays (stopped) while other windows are open, so that it comes back as it was.
    void windowClosed(const WindowID &window, bool othersOpen);

    void setTerminating(bool terminating) { terminating_ = terminating; }
    bool isTerminating() const override { return terminating_; }
    AppModel *modelShowing(const SessionKey &key) const override;
    std::vector<AppModel *> modelsInOrder() const override;

    // Windows laid in a grid on one display. Frames reach the windows through their models'
    // frame requests; a window opened for the grid finds its frame (and the notice, if any)
    // waiting when its model is made.
    using OpenWindow = std::function<void(const WindowID &)>;
    struct GridPlacement {
        // The existing windows laid and the new windows opened, each in placing order.
        std::vector<WindowID> laid;
        std::vector<WindowID> opened;
    };
    static constexpr const char *arrangeActionName = "Arrange in Grid";
    // The usable part of a display; the desktop's own available area unless a test gives its own.
    std::function<QRectF(const QScreen &)> usableArea;

    // Records the platform window of an identity, replacing an earlier one.
    void attach(QWindow *window, const WindowID &identity);
    // The recorded window, while it lives.
    QWindow *window(const WindowID &identity) const;
    // Shows each session in a window of its own, reusing the window that shows it in front,
    // laid with the display's other windows in the open sessions' order.
    GridPlacement openInGrid(const std::vector<SessionSummary> &sessions, AppModel &from,
                             const OpenWindow &open);
    // Lays every window on the source window's display, undoably through `undo`.
    void arrangeWindows(AppModel &from, UndoManager *undo);
    // Asks every window but the source's and the main one to close.
    void closeOtherWindows(AppModel &from);
    // "Only 6 windows fit on this display: 2 sessions were not opened and 1 window was left
    // where it was."; empty when everything fitted.
    static std::string gridNotice(int placed, int notOpened, int left);

private:
    // What one grid cell is for: an existing window, or a new window for a session.
    using Slot = std::variant<WindowID, SessionKey>;
    struct GivingUp {
        WindowID window;
        SessionKey key;
    };
    struct SnapshotEntry {
        WindowID window;
        QRectF frame;
        PaneLayout panes;
    };
    struct Display {
        QScreen *screen = nullptr;
        QRectF area;
    };

    std::optional<Display> displayOf(QWindow *window) const;
    std::vector<WindowID> arrangeableWindows(const QScreen &screen) const;
    GridPlacement lay(std::vector<Slot> wanted, const std::vector<WindowID> &others,
                      const std::vector<GivingUp> &givingUp, AppModel &from, const QRectF &area,
                      const QSizeF &minimum, const OpenWindow &open);
    std::vector<SnapshotEntry> snapshot(const std::vector<WindowID> &windows) const;
    void restore(const std::vector<SnapshotEntry> &entries);
    void registerUndo(std::vector<SnapshotEntry> entries, UndoManager *undo, std::string name);
    void takePending(const WindowID &window, AppModel &made);
    std::vector<QPointer<QWindow>> otherWindows(const AppModel &from) const;

    struct Save {
        std::string key;
        // For the log: what could not be saved.
        std::string what;
        // None removes the row.
        std::optional<std::string> text;
    };

    void takePlace(AppModel &primary);
    void forget(const WindowID &window);
    void saveOpenWindows();
    void setPrimaryClosed(bool closed);
    void save(Save save);
    static QCoro::Task<> drainSaves(QPointer<WindowRegistry> self);

    Factory factory_;
    std::unordered_map<WindowID, std::unique_ptr<AppModel>> models_;
    bool terminating_ = false;
    core::SessionStore *store_ = nullptr;
    Background *background_ = nullptr;
    std::vector<WindowID> open_;
    std::vector<WindowID> toReopen_;
    bool primaryClosed_ = false;
    bool listUnread_ = false;
    // Saves reach the store one at a time, in the order they were asked for.
    std::deque<Save> saves_;
    bool saving_ = false;
    std::unordered_map<WindowID, QPointer<QWindow>> handles_;
    // A frame and a notice waiting for a window opened for the grid whose model is not made yet.
    std::unordered_map<WindowID, QRectF> pendingFrames_;
    std::unordered_map<WindowID, std::string> pendingNotices_;
};

} // namespace corvane::ui
