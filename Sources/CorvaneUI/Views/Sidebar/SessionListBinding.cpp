#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Views/Projects/ProjectsSidebar.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

namespace corvane::ui {

namespace {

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

SessionListView *SessionListBinding::makeView(AppModel &app) {
    auto *view = new SessionListView;
    new SessionListBinding(app, *view);
    ProjectsSidebar::attach(app, view);
    return view;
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
    state.isExpanded = app_.flags().isSessionListExpanded();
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

void SessionListBinding::wire() {
    view_.onToggleFold = [this] { app_.flags().setSessionListExpanded(!shownExpanded_); };
    view_.onToggleGroup = [this](const ProjectKey &group, bool expand) {
        groupFolds_[group] = expand;
        app_.saveWindowState();
        render();
    };
    view_.onSelectionChanged = [this](std::vector<SessionKey> keys) {
        WindowTabs &tabs = app_.tabs();
        tabs.setListSelection(WindowTabs::KeySet(keys.begin(), keys.end()));
        tabs.selectionChanged();
    };
    view_.onClick = [this](const SessionKey &key) {
        if (auto session = app_.tabs().session(key))
            app_.tabs().revealByClick(*session);
    };
    view_.onDoubleClick = [this](const SessionKey &key) {
        if (auto session = app_.tabs().session(key))
            app_.tabs().openAndResume(*session);
    };
    view_.onOpenSelection = [this](std::vector<SessionKey>) { app_.tabs().enterSelection(); };
}

} // namespace corvane::ui
