#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/MachineID.h"
#include "model/SessionSummary.h"

#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

class TabOpening;
class WindowRows;
class WindowSaving;
class WindowTabs;

// Switching the window between its front session and the overview grid of cards, remembering
// the session to come back to.
class WindowOverview : public ObservableObject {
    Q_OBJECT
public:
    // The computers and the shared open list the overview reads, and the installations whose
    // usage counts its showing.
    struct Services {
        MachinesModel *machines = nullptr;
        OpenSessions *openSessions = nullptr;
        const AgentInstallations *installations = nullptr;
    };

    // The line shown instead of a remote transcript that has not been copied here yet.
    struct PreviewCopy {
        std::string text;
        bool isCopying = false;
        bool operator==(const PreviewCopy &) const = default;
    };

    // The tabs the overview stands in for, and the rows whose ended runs it lets go.
    struct Facets {
        WindowTabs &tabs;
        TabOpening &opening;
        WindowRows &rows;
        WindowSaving &saving;
    };

    WindowOverview(Services services, Facets facets);

    bool overviewAsked() const {
        return track(overviewAsked_, &WindowOverview::overviewAskedChanged);
    }
    void setOverviewAsked(bool asked);
    const std::optional<SessionSummary> &overviewReturn() const {
        return track(overviewReturn_, &WindowOverview::overviewReturnChanged);
    }
    bool overviewReturnWasListed() const { return overviewReturnWasListed_; }

    // Some session is open in the application: the grid has cards to show.
    bool canShowOverview() const;
    // Whether the grid shows: no front session, some open tab, and either asked for or no
    // welcome pane in the way.
    bool isShowingOverview() const;
    void showOverview();
    void leaveOverview();
    std::optional<SessionSummary> overviewReturnTarget() const;
    // Whether the grid offers a way back.
    bool canLeaveOverview() const;
    // The line shown in place of a transcript on that computer not copied here yet; none for
    // this computer.
    std::optional<PreviewCopy> copyWords(const std::optional<MachineID> &machine) const;

    // Whether the window shows a welcome pane (waiting or welcome) instead of nothing; kept by
    // the welcome facet. Unset: no welcome pane.
    std::function<bool()> showsWelcomePane;

    // A present session became the front: the request and the return are done with.
    void frontAssigned();

Q_SIGNALS:
    void overviewAskedChanged();
    void overviewReturnChanged();

private:
    bool welcomePane() const { return showsWelcomePane && showsWelcomePane(); }

    Services services_;
    Facets facets_;
    bool overviewAsked_ = false;
    std::optional<SessionSummary> overviewReturn_;
    bool overviewReturnWasListed_ = false;
};

} // namespace corvane::ui
