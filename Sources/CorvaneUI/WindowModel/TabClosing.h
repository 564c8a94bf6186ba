#pragma once

#include "CorvaneUI/Browser/StopNotices.h"
#include "CorvaneUI/Runner/ActionTarget.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class FirstStop;
class SessionResuming;
class ShellActions;
class WindowClosing;
class WindowForeignViews;
class TabOpening;
class WindowQuestions;
class WindowSaving;
class WindowTabs;

// Closing tabs: dropping a session from the open list or putting it away when something keeps
// it (a pin, a run, shells, a computer it waits for), closing the others, moving a tab, and
// stopping a session's process, with the question before and the notice after.
class TabClosing : public QObject {
    Q_OBJECT
public:
    using KeySet = std::unordered_set<SessionKey>;

    // The runs a close reads, the stopping that stops and forgets them, the survey read again
    // before asking, the resuming a stopped run's notice offers; the shared open list a close
    // changes, whether the first stop was explained, the computers a stop notice names, and the
    // clock and sleeper that date and end the notices.
    struct Services {
        const RunLookup *lookup = nullptr;
        RunStopping *stopping = nullptr;
        RunSurvey *survey = nullptr;
        RunResuming *resuming = nullptr;
        OpenSessions *openSessions = nullptr;
        FirstStop *firstStop = nullptr;
        MachinesModel *machines = nullptr;
        const WallClock *clock = nullptr;
        Sleeper *sleeper = nullptr;
    };

    // The facets a close reaches: the tabs it changes, the questions it asks, the shells it ends
    // with a session, and what keeps a tab open.
    struct Facets {
        WindowTabs &tabs;
        TabOpening &opening;
        WindowQuestions &questions;
        WindowSaving &saving;
        ShellActions &shellActions;
        SessionResuming &resuming;
        WindowClosing &closing;
        WindowForeignViews &foreignViews;
    };

    TabClosing(Services services, const WindowID &window, Facets facets);
    ~TabClosing() override;

    // Whether a plain close drops the session: nothing keeps it.
    bool canClose(const SessionSummary &session) const;
    // Closes the session's tab in this window.
    void close(const SessionSummary &session);
    void closeOpenSession();
    void moveTab(const SessionKey &moved, const SessionKey &target);
    // The tab's close-or-stop button.
    void closeOrStop(const SessionSummary &session);
    // Closes every other tab of this window that nothing keeps, asking nobody.
    void closeOtherSessions(const SessionSummary &kept);

    // Whether the session's run may be stopped now (the menu's Stop Process).
    bool canStop(const SessionSummary &session) const;
    // The answer to the stop question asked about `asked`; yes stops that run, whatever the
    // question stands for by then.
    void answerStopQuestion(ActionTarget asked, bool stopping);
    // The stop question's text, for the session being asked about.
    std::string stopMessage() const;
    // Starts stopping the session's process (the user agreed, or no question was needed).
    void stopProcess(const SessionSummary &session);
    // The same for a gesture's target; a beep, and nothing stopped, when another run took the
    // place of the one the gesture was made on. Taken by value: it may be the question's own,
    // which the stop clears.
    void stopProcess(ActionTarget target);

    // The notices of stopped sessions this window shows.
    StopNotices &stopNotices() { return *stopNotices_; }
    // Resumes the session the latest stop notice offers, and takes the notice down.
    void resumeStopped();

    // What a close does with a tab that must stay (put away) or may go (dropped).
    void putAway(const SessionKey &tab, const SessionKey &releasing);
    void drop(const SessionKey &tab, const SessionKey &releasing);

Q_SIGNALS:
    void beeped();

private:
    bool canStopRun(const std::optional<SessionKey> &run) const;
    static QCoro::Task<> forget(QPointer<TabClosing> self, std::vector<SessionKey> keys);
    static QCoro::Task<> askOrStop(QPointer<TabClosing> self, ActionTarget target);
    static QCoro::Task<> stopSequence(QPointer<TabClosing> self, SessionKey run, bool wasLive,
                                      SessionSummary session, KeySet tabs,
                                      std::optional<std::string> machineName);

    Services services_;
    const WindowID &window_;
    Facets facets_;
    std::unique_ptr<StopNotices> stopNotices_;
};

} // namespace corvane::ui
