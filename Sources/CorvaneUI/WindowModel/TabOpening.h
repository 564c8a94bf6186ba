#pragma once

#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class WindowTabs;
struct ActionTarget;

// Every way a session comes to the window's front or leaves its tab list: opening it as a tab,
// revealing it without a terminal, the switcher's choice, the list's clicks and Return key,
// giving the keyboard to another window that shows it, the saved front brought back, and a
// closed tab pruned. It holds nothing of its own; what it changes is the tabs'.
class TabOpening : public QObject {
    Q_OBJECT
public:
    // The store records opens off the main thread at the clock's time; the open list, and the
    // runner's parts that tell which run a session has, which shells keep a tab and whether a
    // session can resume, are absent in reduced set-ups.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const WallClock *clock = nullptr;
        OpenSessions *openSessions = nullptr;
        const RunLookup *lookup = nullptr;
        const SessionShells *shells = nullptr;
        const RunResuming *resuming = nullptr;
    };

    TabOpening(Services services, const WindowID &window, WindowTabs &tabs);

    // The one door every way of opening a session ends in: claims elsewhere, other segments of
    // the conversation, the use order, the keyboard, and (when recording) the store's open
    // record.
    void open(const SessionSummary &session, bool recordingOpen);
    // Drops a session that may no longer stay in the tab list.
    void pruneIfClosed(const SessionKey &key);
    // The quick switcher's choice of a session.
    void choose(const SessionSummary &session, bool resuming);

    // When another window shows the key: asks to raise it, gives it the keyboard, answers true.
    bool claimedElsewhere(const SessionKey &key);
    // Gives the front's terminal the keyboard when the window shows the key.
    void takeKeyboard(const SessionKey &key);

    // The sidebar's selection changed: a single selected session is revealed.
    void selectionChanged();
    // The Return key in the list; whether it acted.
    bool enterSelection();
    void revealByClick(const SessionSummary &session);
    void openAndResume(const SessionSummary &session);
    // Shows a session in the workspace without giving it a terminal.
    void reveal(const SessionSummary &session);
    // Shows no session in front (the overview takes the workspace); the tabs stay.
    void clearFront();

    // Brings the saved front session back when the window has none yet, then selects the
    // front in the list.
    QCoro::Task<> restoreFront(std::optional<std::string> saved, std::vector<SessionSummary> tabs);

    // What the window does when a closed tab is pruned: its state is saved. Unset, nothing.
    std::function<void()> saveState;
    // What other facets do for these operations: resuming a session, and noting an open made
    // from the switcher (for the Earlier folds). Unset hooks do nothing.
    std::function<void(const SessionSummary &, std::optional<std::filesystem::path> folder)> resume;
    std::function<void(const SessionSummary &)> noteSwitcherOpen;
    // The opening of another window that shows the key, if any: a tab another window shows gets
    // the keyboard there. Unset: no other window.
    std::function<TabOpening *(const SessionKey &key)> openingShowing;

private:
    // Resumes a session whose folder the index saw missing once a look off the main thread
    // found one of its folders still there; else reveals it. The target is the session as the
    // gesture found it, with no run.
    static QCoro::Task<> resumeIfAFolderIsLeft(QPointer<TabOpening> self, ActionTarget target);
    std::optional<SessionKey> runningKey(const SessionSummary &session) const;

    Services services_;
    const WindowID &window_;
    WindowTabs &tabs_;
};

} // namespace corvane::ui
