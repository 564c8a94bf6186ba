#pragma once

#include "CorvaneUI/Views/Sidebar/SessionActionsPresentation.h"

#include "model/SessionSummary.h"

#include <functional>
#include <vector>

namespace corvane::ui {

// What the menu of an open session (its row among the open sessions, or its tab) needs to know
// about the window when it opens.
struct OpenSessionMenuFacts {
    explicit OpenSessionMenuFacts(SessionSummary session) : session(std::move(session)) {}

    SessionSummary session;
    // The window's selected tabs in tab order when they hold the session, else the session.
    std::vector<SessionSummary> targets;
    // Every open session, in tab order.
    std::vector<SessionSummary> openSessions;
    // Whether a plain close drops the session: no pin, run, shell or awaited computer keeps it.
    std::function<bool(const SessionSummary &)> canClose;
    bool canOpenShell = false;
    bool hasWindowRegistry = false;
};

namespace OpenSessionMenuPresentation {

// The tab commands for one session, a divider, then the session's own menu (`sessionMenu`).
std::vector<SessionMenuEntry> single(const OpenSessionMenuFacts &facts,
                                     std::vector<SessionMenuEntry> sessionMenu);
// Grid, pin and close for two or more selected tabs at once.
std::vector<SessionMenuEntry> group(const OpenSessionMenuFacts &facts);
// The group form for two or more targets, else the single one.
std::vector<SessionMenuEntry> entries(const OpenSessionMenuFacts &facts,
                                      std::vector<SessionMenuEntry> sessionMenu);

} // namespace OpenSessionMenuPresentation

} // namespace corvane::ui
