#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QPointer>

namespace corvane::ui {

namespace {

QCoro::Task<> resumeSession(QPointer<SessionRunner> runner, SessionSummary session) {
    if (!runner)
        co_return;
    co_await runner->resume(std::move(session), std::nullopt);
}

bool foldsEarlier(const WindowContext &context) {
    return !context.settings || context.settings->foldsEarlierSessions();
}

// The placeholder of a list filtered to one remote computer whose sessions are not all here yet.
std::optional<ListPlaceholder> unsettledPlaceholder(const SessionFilter &filter,
                                                    const MachinesModel *machines) {
    if (!machines || !filter.machine || !filter.machine->machine() ||
        !machines->unsettled().contains(*filter.machine->machine()))
        return std::nullopt;
    const MachineID &machine = *filter.machine->machine();
    const auto badge = machines->badges().find(machine);
    const bool hasBadge = badge != machines->badges().end();
    const std::string name = hasBadge ? badge->second.name : "another computer";
    std::optional<MachineCopying> copying;
    for (const MachineCopying &line : machines->copying())
        if (line.machine == machine) {
            copying = line;
            break;
        }
    const auto status = machines->status(machine);
    const bool firstSyncDone = status && status->mirror.isFirstSyncDone;
    const MachineWording::EmptyList wording = MachineWording::emptyList(
        name, hasBadge ? badge->second.state : std::nullopt, copying, firstSyncDone);
    return ListPlaceholder{wording.title, hasBadge ? badge->second.icon : "hourglass",
                           wording.description};
}

} // namespace

SessionListBinding::SessionListBinding(AppModel &app, SessionListView &view)
    : QObject(&view), app_(app), view_(view) {
    wire();
    LiveUpdate::bind(this, [this] { render(); });
}

bool SessionListBinding::sessionsOpen() const {
    const OpenSessions *open = app_.context().openSessions;
    return open && !open->sessions().empty();
}

bool SessionListBinding::isCollapsed(const ProjectGroup &group) const {
    if (const auto choice = groupFolds_.find(group.id); choice != groupFolds_.end())
        return !choice->second;
    const auto &front = app_.tabs().openSession();
    SessionRunner *runner = app_.context().runner;
    for (const SessionSummary &session : group.sessions) {
        if (front && front->key() == session.key())
            return false;
        if (runner && (runner->runningKey(session) || runner->runningElsewhere().contains(session)))
            return false;
    }
    return true;
}

SessionRowInputs SessionListBinding::rowInputs(const SessionSummary &session) const {
    SessionRowInputs inputs{session};
    inputs.status = app_.browser().status(session.key());
    inputs.isListRow = true;
    if (SessionRunner *runner = app_.context().runner) {
        const bool runsHere = runner->runningKey(session).has_value();
        inputs.isRunning = runsHere;
        inputs.activity = runner->activity(session);
        inputs.hasUnreadTurn = runner->hasUnreadTurn(session);
        const auto &elsewhere = runner->runningElsewhere();
        inputs.isRunningElsewhere = !runsHere && elsewhere.contains(session);
        inputs.isRunningStateUnknown =
            (!runsHere && elsewhere.isUnknown(session)) || runner->isOwnStateUnknown(session);
    }
    if (const MachinesModel *machines = app_.context().machines; machines && session.machine()) {
        const auto badge = machines->badges().find(*session.machine());
        if (badge != machines->badges().end())
            inputs.machine = badge->second;
    }
    return inputs;
}

SessionListState SessionListBinding::state() const {
    const WindowContext &context = app_.context();
    const SessionBrowserModel &browser = app_.browser();
    SessionListState state;
    state.title = SessionListPresentation::title(foldsEarlier(context));
    state.isExpanded =
        SessionListPresentation::isExpanded(fold_, sessionsOpen(), app_.saving().hasRestored());
    if (const auto &failure = browser.failure())
        state.failure = std::pair(failure->userMessage(), failure->recoverySuggestion());
    if (const MachinesModel *machines = context.machines)
        for (const MachineCopying &line : machines->copying())
            state.copyingLines.push_back(line.line());
    if (!state.isExpanded)
        return state;

    const auto &groups = browser.groups();
    if (groups.empty()) {
        state.placeholder = unsettledPlaceholder(browser.filter(), context.machines);
        if (!state.placeholder)
            state.placeholder = SessionListPresentation::placeholder(
                {browser.filter(), context.indexStatus && context.indexStatus->hasSettled()});
        return state;
    }
    SessionListPresentation::ListInputs inputs;
    inputs.groups = groups;
    std::unordered_map<ProjectKey, bool> collapsed;
    for (const ProjectGroup &group : groups)
        collapsed.emplace(group.id, isCollapsed(group));
    inputs.isCollapsed = [&collapsed](const ProjectKey &key) { return collapsed.at(key); };
    inputs.rowInputs = [this](const SessionSummary &session) { return rowInputs(session); };
    const MachinesModel *machines = context.machines;
    inputs.machineName = [machines](const std::optional<MachineID> &machine) {
        return machines ? machines->name(machine) : std::nullopt;
    };
    inputs.now = context.clock ? context.clock->now() : Date{};
    state.items = SessionListPresentation::items(inputs);
    for (const SessionKey &key : app_.tabs().listSelection())
        state.selection.insert(key.rawValue());
    return state;
}

void SessionListBinding::render() {
    const SessionListState shown = state();
    shownExpanded_ = shown.isExpanded;
    view_.present(shown);
}

std::optional<SessionSummary> SessionListBinding::listed(const SessionKey &key) const {
    for (const SessionSummary &session : app_.browser().rows())
        if (session.key() == key)
            return session;
    return std::nullopt;
}

void SessionListBinding::reveal(const SessionKey &key) {
    WindowTabs &tabs = app_.tabs();
    const auto session = listed(key);
    if (!session || tabs.claimedElsewhere(key))
        return;
    const SessionSummary entry = tabs.listedEntry(*session).value_or(*session);
    if (tabs.openSession() && tabs.openSession()->key() == entry.key())
        return;
    tabs.setOpenSession(entry);
    tabs.noteUse(entry.key());
    if (SessionRunner *runner = app_.context().runner; runner && runner->runningKey(entry))
        tabs.setTerminalToFocus(entry.key());
}

void SessionListBinding::openAndResume(const SessionKey &key) {
    reveal(key);
    const auto session = listed(key);
    SessionRunner *runner = app_.context().runner;
    if (!session || !runner || runner->runningKey(*session) || !session->canResume() ||
        app_.tabs().isHeldElsewhere(key))
        return;
    detach(resumeSession(QPointer<SessionRunner>(runner), *session), "resuming a session");
}

void SessionListBinding::wire() {
    view_.onToggleFold = [this] {
        fold_ = SessionListPresentation::Fold{!shownExpanded_, sessionsOpen()};
        render();
    };
    view_.onToggleGroup = [this](const ProjectKey &group, bool expand) {
        groupFolds_[group] = expand;
        app_.saveWindowState();
        render();
    };
    view_.onSelectionChanged = [this](std::vector<SessionKey> keys) {
        app_.tabs().setListSelection(WindowTabs::KeySet(keys.begin(), keys.end()));
        // One session chosen alone comes to the front; several only select.
        if (keys.size() == 1)
            reveal(keys.front());
    };
    view_.onClick = [this](const SessionKey &key) { reveal(key); };
    view_.onDoubleClick = [this](const SessionKey &key) { openAndResume(key); };
    view_.onOpenSelection = [this](std::vector<SessionKey> keys) {
        for (const SessionKey &key : keys)
            openAndResume(key);
    };
}

} // namespace corvane::ui
