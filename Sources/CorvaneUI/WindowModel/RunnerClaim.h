#pragma once

#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/TerminalTheme.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace corvane::ui {

class OpenSessions;
class RunningTabs;
class SessionRunner;
class TabNavigation;
class TabOpening;
class WindowForeignViews;
class WindowRows;
class WindowSaving;
class WindowTabs;

// The runner's callbacks a window takes: which runs the interface still holds or shows in front,
// the tabs of runs recorded anywhere, the saves when a run ends or the application quits, the
// shells' themes and their emptied tabs, and the moves of tabs to new keys. The first window made
// claims them, and the primary window always does.
class RunnerClaim : public QObject {
    Q_OBJECT
public:
    // The runner whose callbacks are claimed, and the shared open list; both are absent in
    // reduced set-ups.
    struct Services {
        SessionRunner *runner = nullptr;
        OpenSessions *openSessions = nullptr;
    };

    // The facets that answer the callbacks.
    struct Facets {
        WindowTabs &tabs;
        TabOpening &opening;
        WindowRows &rows;
        WindowSaving &saving;
        WindowForeignViews &foreignViews;
        RunningTabs &runningTabs;
        TabNavigation &navigation;
    };

    RunnerClaim(Services services, Facets facets);

    // Claims the runner's callbacks when no window holds them yet, or always for the primary
    // window.
    void claimWhenFirst(bool primary);
    // The theme of the shells beside a session this window knows.
    TerminalTheme shellTheme(const SessionSummary &session) const;

private:
    void claim(SessionRunner &runner);
    static QCoro::Task<> quitSave(QPointer<RunnerClaim> self);

    Services services_;
    Facets facets_;
};

} // namespace corvane::ui
