#pragma once

#include "CorvaneUI/Browser/SessionOverviewModel.h"
#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Terminal/TerminalAppearance.h"

#include "model/ExitStatus.h"
#include "model/ReportedActivity.h"
#include "model/SessionSummary.h"
#include "model/TerminalTheme.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class AppModel;

// One card of the overview grid: an open session, how its run stands, and what the overview
// reader holds of its last exchange, drawn in the colours of its terminal.
struct OverviewCard {
    struct State {
        enum class Kind { reported, ended, running, unknown, notRunning };
        Kind kind = Kind::notRunning;
        std::optional<ReportedActivity> activity;
        bool unread = false;
        std::optional<ExitStatus> exit;

        static State reported(ReportedActivity activity, bool unread);
        static State ended(std::optional<ExitStatus> exit);
        static State of(Kind kind);

        std::string label() const;
        // The label, with ", unread" for a finished turn nobody has read yet.
        std::string spokenLabel() const;
        bool isRunning() const { return kind == Kind::reported || kind == Kind::running; }
        bool hasUnreadTurn() const { return kind == Kind::reported && unread; }
        bool isUnexpectedExit() const {
            return kind == Kind::ended && exit && exit->isUnexpected();
        }
        bool operator==(const State &) const = default;
    };

    // A card in the built-in light theme, with nothing read yet.
    OverviewCard(SessionSummary session, State state);

    SessionSummary session;
    State state;
    std::optional<SessionOverviewModel::Content> content;
    TerminalAppearance appearance;
    TerminalTheme theme;
    std::optional<MachineBadge> machine;
    bool isElsewhere = false;
    bool isReturn = false;
    std::optional<std::string> indexPrompt;

    const SessionKey &id() const { return session.key(); }
    // The excerpt's prompt when it has one, else the index's.
    std::optional<std::string> prompt() const;
    const OverviewExcerpt *excerpt() const;
};

// The window's overview of every open session: when it shows, its cards, and the window's
// registration with the application's overview reader.
namespace WindowOverviewCards {

// Leaves an overview the user asked for; shows it, or marks an unasked one asked, otherwise.
void toggleOverview(AppModel &app);
// A card was chosen: as a plain click on the session's tab.
void openFromOverview(AppModel &app, const SessionSummary &session);

OverviewCard::State state(const AppModel &app, const SessionSummary &session);
SessionOverviewModel::Source source(const AppModel &app, const SessionSummary &session);
SessionOverviewModel::Sources sources(const AppModel &app);
// One card per open session, in the open list's order.
std::vector<OverviewCard> cards(const AppModel &app);

// The grid came on screen: the reader reads for this window while it is visible. `stop`
// undoes one start.
void start(AppModel &app);
void stop(AppModel &app);

} // namespace WindowOverviewCards

} // namespace corvane::ui
