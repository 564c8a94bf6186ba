#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"
#include "CorvaneUI/WindowModel/WindowRules.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <unordered_map>
#include <vector>

namespace corvane::ui {

class WindowTabs;
class WindowRows;

// Conversations an agent continues in a new transcript: the sessions of one machine that share
// a conversation identifier form a thread. The primary window moves a tab to the row its thread
// lists now and folds two tabs of one thread into one.
class WindowThreads : public ObservableObject {
    Q_OBJECT
public:
    // The runs that keep a tab where it is and the survey told what a tab's row learned, the
    // open sessions every window shares, and the store a tab's conversation identifier is looked
    // up in, off the main thread.
    struct Services {
        const RunLookup *lookup = nullptr;
        RunSurvey *survey = nullptr;
        OpenSessions *openSessions = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
    };

    struct Facets {
        WindowTabs &tabs;
        SessionBrowserModel &browser;
        WindowRows &rows;
    };

    WindowThreads(Services services, Facets facets);

    // Moves tabs to the current row of their thread.
    void followThreads(const std::vector<SessionSummary> &rows);
    // Folds duplicate tabs of one thread; requests while a fold runs make one more pass.
    void foldThreads();

    bool isFolding() const { return track(folding_, &WindowThreads::foldingChanged); }
    bool foldAgain() const { return track(foldAgain_, &WindowThreads::foldAgainChanged); }

Q_SIGNALS:
    void foldingChanged();
    void foldAgainChanged();

private:
    static QCoro::Task<> foldLoop(QPointer<WindowThreads> self);
    static QCoro::Task<> foldListedThreads(QPointer<WindowThreads> self);

    Services services_;
    Facets facets_;
    bool folding_ = false;
    bool foldAgain_ = false;
};

} // namespace corvane::ui
