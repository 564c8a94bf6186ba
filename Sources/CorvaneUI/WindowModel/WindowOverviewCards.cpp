/*
 * Builds the overview's cards and feeds the reader that supplies their transcript excerpts. For
 * each open session, cards combines the run state, the excerpt already read, the terminal look and
 * the computer's badge; source decides which transcript the reader follows. start hands the reader
 * callbacks that go back to the application model, and stop ends that with the same model as the
 * key. The lookups cope with absent parts by falling back to plain values.
 */
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/TabSelection.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>

namespace corvane::ui {

// The factories fill just the fields their kind uses. label dereferences activity for the reported
// kind, so such a state needs one set.
OverviewCard::State OverviewCard::State::reported(ReportedActivity activity, bool unread) {
    State state;
    state.kind = Kind::reported;
    state.activity = std::move(activity);
    state.unread = unread;
    return state;
}

OverviewCard::State OverviewCard::State::ended(std::optional<ExitStatus> exit) {
    State state;
    state.kind = Kind::ended;
    state.exit = exit;
    return state;
}

OverviewCard::State OverviewCard::State::of(Kind kind) {
    State state;
    state.kind = kind;
    return state;
}

std::string OverviewCard::State::label() const {
    switch (kind) {
    case Kind::reported:
        return presentation::label(*activity);
    case Kind::ended:
        return isUnexpectedExit() ? "Exited unexpectedly" : "Exited";
    case Kind::running:
        return "Running";
    case Kind::unknown:
        return "Unknown";
    // Breaks out to the shared return below, which also gives the function a result for a value
    // outside the enumerators.
    case Kind::notRunning:
        break;
    }
    return "Not running";
}

std::string OverviewCard::State::spokenLabel() const {
    // The unread check comes first because activity is dereferenced after it; the suffix is added
    // only to a finished turn.
    if (hasUnreadTurn() && activity->isFinishedTurn())
        return label() + ", unread";
    return label();
}

// The light theme is a starting value that cards replaces when the run views offer another.
OverviewCard::OverviewCard(SessionSummary session, State state)
    : session(std::move(session)), state(std::move(state)), theme(TerminalTheme::corvaneLight()) {}

std::optional<std::string> OverviewCard::prompt() const {
    // A prompt read from the transcript wins over the one from the index, which serves until an
    // excerpt with a prompt is there.
    if (const OverviewExcerpt *read = excerpt(); read && read->prompt)
        return read->prompt;
    return indexPrompt;
}

const OverviewExcerpt *OverviewCard::excerpt() const {
    return content ? content->excerpt() : nullptr;
}

namespace WindowOverviewCards {

namespace {

const std::vector<SessionSummary> &openSessions(const AppModel &app) {
    // A static empty list lets the function return a reference even when there is no open list.
    static const std::vector<SessionSummary> none;
    const OpenSessions *open = app.context().openSessions;
    return open ? open->sessions() : none;
}

// The plain terminal look of a window without a runner.
TerminalAppearance lightAppearance() {
    const TerminalTheme &theme = TerminalTheme::corvaneLight();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const double size = QGuiApplication::font().pointSizeF();
    // Qt reports a point size of -1 for a font sized in pixels, and setPointSizeF needs a value
    // above zero, hence the fallback to 11.
    font.setPointSizeF(size > 0 ? size : 11.0);
    return TerminalAppearance{theme.background, theme.foreground, font};
}

std::optional<MachineBadge> badgeOf(const AppModel &app, const SessionSummary &session) {
    const auto machine = session.machine();
    if (!machine)
        return std::nullopt;
    if (const MachinesModel *machines = app.context().machines) {
        const auto badge = machines->badges().find(*machine);
        if (badge != machines->badges().end())
            return badge->second;
    }
    return MachineBadge::unknown(*machine);
}

} // namespace

void toggleOverview(AppModel &app) {
    // A grid that shows without a request is not left but asked for, so the first toggle there
    // records the request.
    if (app.overview().isShowingOverview() && app.overview().overviewAsked())
        app.overview().leaveOverview();
    else
        app.overview().showOverview();
}

void openFromOverview(AppModel &app, const SessionSummary &session) {
    app.selection().clickTab(session, TabClick::open);
}

// The order of the checks decides the result: doubt about the state comes before a live run, and a
// live run before a finished one. All three runner parts are needed, or the session counts as not
// running.
OverviewCard::State state(const AppModel &app, const SessionSummary &session) {
    using Kind = OverviewCard::State::Kind;
    const RunnerParts &parts = app.runnerParts();
    const RunLookup *lookup = parts.lookup;
    if (!lookup || !parts.elsewhere || !parts.reports)
        return OverviewCard::State::of(Kind::notRunning);
    const auto live = lookup->runningKey(session);
    // Doubt about a run elsewhere matters only when no run is live here.
    if (!live && parts.elsewhere->runningElsewhere().isUnknown(session))
        return OverviewCard::State::of(Kind::unknown);
    if (lookup->isOwnStateUnknown(session))
        return OverviewCard::State::of(Kind::unknown);
    if (live) {
        if (auto activity = lookup->activity(session))
            return OverviewCard::State::reported(*activity, parts.reports->hasUnreadTurn(session));
        // Live, but with no reported activity to show.
        return OverviewCard::State::of(Kind::running);
    }
    // No live run is left at this point, but one may still be held under this session; its exit
    // status separates ended from not running.
    const auto held = lookup->heldKey(session);
    const auto run = held ? lookup->running(*held) : std::nullopt;
    if (!run)
        return OverviewCard::State::of(Kind::notRunning);
    if (run->execution.exit())
        return OverviewCard::State::ended(run->execution.exit());
    return OverviewCard::State::of(Kind::notRunning);
}

SessionOverviewModel::Source source(const AppModel &app, const SessionSummary &session) {
    std::optional<RunTable::Running> held;
    if (const RunLookup *lookup = app.runnerParts().lookup)
        if (const auto key = lookup->heldKey(session))
            held = lookup->running(*key);

    std::vector<SessionKey> candidates;
    // Conversations without a session key are skipped, so they do not count towards the single
    // candidate sought below.
    if (held)
        for (const core::LiveConversation &conversation : held->writing)
            if (auto key = conversation.sessionKey())
                candidates.push_back(*key);
    SessionKey transcript = session.key();
    // The run may be writing to another transcript than the session's own. With session A and one
    // candidate B, B is followed; with B and C the choice is unclear and A stays.
    if (candidates.size() == 1 && candidates.front() != session.key())
        transcript = candidates.front();

    SessionOverviewModel::Source source{transcript, session.lastActivityAt(), std::nullopt, false};
    // A held run that is no longer live can still redirect the transcript, but it contributes no
    // activity.
    if (held && held->isLive()) {
        source.activity = held->activity;
        source.isLive = true;
    }
    return source;
}

SessionOverviewModel::Sources sources(const AppModel &app) {
    SessionOverviewModel::Sources all;
    for (const SessionSummary &session : openSessions(app))
        all.insert_or_assign(session.key(), source(app, session));
    return all;
}

std::vector<OverviewCard> cards(const AppModel &app) {
    const WindowContext &context = app.context();
    // Worked out once for all cards, since it does not depend on the card being built.
    const auto returnTarget = app.overview().overviewReturnTarget();
    const SessionOverviewModel *reader = context.overview;
    const RunLookup *lookup = app.runnerParts().lookup;
    const RunViews *views = app.runnerParts().views;
    std::vector<OverviewCard> cards;
    for (const SessionSummary &session : openSessions(app)) {
        OverviewCard card{session, state(app, session)};
        if (reader) {
            const auto &contents = reader->contents();
            if (auto found = contents.find(session.key()); found != contents.end())
                card.content = found->second;
        }
        card.appearance = lightAppearance();
        if (lookup && views) {
            const auto live = lookup->runningKey(session);
            // A live run is looked up by its running key, which may differ from the session's key;
            // otherwise the look is derived from the session.
            card.appearance =
                live ? views->terminalAppearance(*live) : views->terminalAppearance(session);
            if (live)
                card.theme = views->theme(*live);
            else if (const ThemeModel *themes = views->themes())
                card.theme = themes->theme(session);
        }
        card.machine = badgeOf(app, session);
        card.isElsewhere = app.tabs().isHeldElsewhere(session.key());
        card.isReturn = returnTarget && returnTarget->key() == session.key();
        // The index's last query is used only when the card follows the session's own transcript;
        // with a redirected one it could belong to a different conversation. A query that reduces
        // to an empty line leaves the prompt absent.
        if (source(app, session).transcript == session.key() && session.lastQuery()) {
            std::string line = OverviewExcerpt::oneLine(*session.lastQuery());
            if (!line.empty())
                card.indexPrompt = std::move(line);
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

void start(AppModel &app) {
    SessionOverviewModel *reader = app.context().overview;
    if (!reader)
        return;
    // The reader keeps the callbacks beyond this call, so they hold the model weakly. Once it is
    // gone they answer with no sources, not open and not visible.
    QPointer<AppModel> model(&app);
    reader->start(
        &app, [model] { return model ? sources(*model) : SessionOverviewModel::Sources{}; },
        [model](const SessionKey &key) {
            if (!model)
                return false;
            // The open list is searched afresh at each call, so a session closed after start is
            // noticed.
            for (const SessionSummary &session : openSessions(*model))
                if (session.key() == key)
                    return true;
            return false;
        },
        [model] { return model && model->navigation().isWindowVisible(); });
}

void stop(AppModel &app) {
    // The address of app is the same owner that start passed, which ties this call to that
    // registration.
    if (SessionOverviewModel *reader = app.context().overview)
        reader->stop(&app);
}

} // namespace WindowOverviewCards

} // namespace corvane::ui
