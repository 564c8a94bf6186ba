#include "CorvaneUI/WindowModel/EarlierFolds.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/ListTiers.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"

#include "model/Log.h"

#include <algorithm>
#include <unordered_set>

namespace corvane::ui {

namespace {

bool holdsThread(const std::vector<SessionSummary> &sessions, const ActivityThread &thread) {
    return std::any_of(sessions.begin(), sessions.end(), [&](const SessionSummary &session) {
        return session.activityThread() == thread;
    });
}

// Hashed rather than ordered: a folder key's comparison copies its text.
using FolderKeys = std::unordered_set<ProjectKey>;

std::optional<ProjectKey> keptWorktree(const std::optional<ProjectKey> &worktreeOf,
                                       const FolderKeys &keys) {
    return worktreeOf && keys.contains(*worktreeOf) ? worktreeOf : std::nullopt;
}

} // namespace

EarlierFolds::EarlierFolds(AppModel &app) : app_(app) {}

bool EarlierFolds::foldsEarlier() const {
    return app_.tiers().foldsEarlier();
}

EarlierFolds::FolderSplit EarlierFolds::splitFolder(const ProjectGroup &group) const {
    const ListTiers &tiers = app_.tiers();
    FolderSplit split{group.sessions, {}, {}, true};
    for (const SessionSummary &session : group.sessions) {
        std::optional<ListTier> tier = tiers.settledTier(session);
        if (!tier) {
            split.isSettled = false;
            tier = tiers.tier(session);
        }
        (*tier == ListTier::current ? split.current : split.earlier).push_back(session);
    }
    return split;
}

EarlierFolds::ListLayout EarlierFolds::listLayout() const {
    const std::uint64_t generation = app_.tiers().settledGeneration();
    if (generation != splitsGeneration_) {
        splits_.clear();
        splitsGeneration_ = generation;
    }
    std::unordered_map<ProjectKey, FolderSplit> splits;
    std::vector<std::pair<const ProjectGroup *, const FolderSplit *>> tiered;
    std::vector<const ProjectGroup *> dormant;
    FolderKeys tieredKeys, dormantKeys;
    for (const ProjectGroup &group : app_.browser().groups()) {
        auto kept = splits_.find(group.id);
        const bool reuses = kept != splits_.end() && kept->second.isSettled &&
                            kept->second.sessions == group.sessions;
        const FolderSplit &split =
            splits.insert_or_assign(group.id, reuses ? std::move(kept->second) : splitFolder(group))
                .first->second;
        if (split.current.empty()) {
            dormant.push_back(&group);
            dormantKeys.insert(group.id);
        } else {
            tieredKeys.insert(group.id);
            tiered.emplace_back(&group, &split);
        }
    }
    FolderKeys open(app_.layout().openEarlier().begin(), app_.layout().openEarlier().end());
    open.insert(earlierOpenedByNavigation().begin(), earlierOpenedByNavigation().end());
    ListLayout layout;
    for (const auto &[group, split] : tiered) {
        std::vector<SessionSummary> shown = split->current;
        if (open.contains(group->id))
            shown.insert(shown.end(), split->earlier.begin(), split->earlier.end());
        std::optional<ProjectKey> worktree = keptWorktree(group->worktreeOf, tieredKeys);
        layout.current.push_back(
            TieredGroup{ProjectGroup(group->id, group->project, std::move(shown), worktree),
                        split->current, split->earlier});
    }
    for (const ProjectGroup *group : dormant)
        layout.dormant.push_back(ProjectGroup(group->id, group->project, group->sessions,
                                              keptWorktree(group->worktreeOf, dormantKeys)));
    splits_ = std::move(splits);
    return layout;
}

std::vector<ProjectGroup> EarlierFolds::drawnGroups(const ListLayout &layout) const {
    std::vector<ProjectGroup> groups;
    for (const TieredGroup &group : layout.current)
        groups.push_back(group.shown);
    if (isEarlierProjectsOpen())
        groups.insert(groups.end(), layout.dormant.begin(), layout.dormant.end());
    return groups;
}

bool EarlierFolds::isEarlierOpen(const ProjectKey &group) const {
    return app_.layout().openEarlier().contains(group) ||
           earlierOpenedByNavigation().contains(group);
}

bool EarlierFolds::isEarlierProjectsOpen() const {
    return earlierProjectsOpenedByNavigation() ||
           app_.layout().earlierProjectsOpen().value_or(false);
}

void EarlierFolds::setEarlierOpen(bool open, const ProjectKey &group) {
    if (isEarlierOpen(group) == open)
        return;
    if (!open && earlierOpenedByNavigation_.contains(group))
        mutate(
            earlierOpenedByNavigation_, [&](auto &keys) { keys.erase(group); },
            &EarlierFolds::navigationChanged);
    app_.layout().setEarlierOpen(group, open);
    app_.saveWindowState();
}

void EarlierFolds::setEveryEarlierOpen(bool open) {
    if (open) {
        for (const TieredGroup &group : listLayout().current)
            if (!group.earlier.empty() && !app_.layout().openEarlier().contains(group.shown.id))
                app_.layout().setEarlierOpen(group.shown.id, true);
    } else {
        std::set<ProjectKey> opened = app_.layout().openEarlier();
        for (const ProjectKey &key : opened)
            app_.layout().setEarlierOpen(key, false);
        assign(earlierOpenedByNavigation_, std::set<ProjectKey>{},
               &EarlierFolds::navigationChanged);
    }
    app_.saveWindowState();
}

void EarlierFolds::setEarlierProjectsOpen(bool open) {
    if (isEarlierProjectsOpen() == open)
        return;
    if (!open)
        assign(earlierProjectsOpenedByNavigation_, false, &EarlierFolds::navigationChanged);
    app_.layout().setEarlierProjectsOpen(open);
    app_.saveWindowState();
}

void EarlierFolds::uncoverInList(const std::optional<SessionSummary> &session) {
    if (!session || !foldsEarlier() || app_.tiers().tier(*session) == ListTier::current)
        return;
    const ActivityThread thread = session->activityThread();
    const ListLayout layout = listLayout();
    for (const TieredGroup &group : layout.current) {
        if (!holdsThread(group.earlier, thread))
            continue;
        if (!isEarlierOpen(group.shown.id))
            mutate(
                earlierOpenedByNavigation_, [&](auto &keys) { keys.insert(group.shown.id); },
                &EarlierFolds::navigationChanged);
        return;
    }
    for (const ProjectGroup &group : layout.dormant) {
        if (!holdsThread(group.sessions, thread))
            continue;
        if (!isEarlierProjectsOpen())
            assign(earlierProjectsOpenedByNavigation_, true, &EarlierFolds::navigationChanged);
        return;
    }
}

void EarlierFolds::noteOpen(const SessionSummary &session, OpenPlace from) const {
    if (!foldsEarlier() || app_.tiers().tier(session) == ListTier::current)
        return;
    const ActivityThread thread = session.activityThread();
    const ListLayout layout = listLayout();
    const bool dormant =
        std::any_of(layout.dormant.begin(), layout.dormant.end(),
                    [&](const ProjectGroup &group) { return holdsThread(group.sessions, thread); });
    Log::ui().info("went to a session under Earlier{} from {}",
                   Log::pub(std::string(dormant ? " projects" : "")),
                   Log::pub(std::string(from == OpenPlace::list ? "the list" : "\u2318K")));
}

bool EarlierFolds::listFoldsSomething() const {
    if (!foldsEarlier() || !app_.tiers().settledTiers())
        return false;
    const ListLayout layout = listLayout();
    return !layout.dormant.empty() ||
           std::any_of(layout.current.begin(), layout.current.end(),
                       [](const TieredGroup &group) { return !group.earlier.empty(); });
}

bool EarlierFolds::showsEarlierNotice() const {
    const WelcomeState *welcome = app_.context().welcome;
    return welcome && welcome->showsEarlierNotice() && listFoldsSomething();
}

std::string EarlierFolds::projectListTitle() const {
    return foldsEarlier() ? "Recent Folders" : "All Folders";
}

std::string EarlierFolds::earlierHelp(int count) {
    const std::string phrase = count == 1 ? "1 session" : std::to_string(count) + " sessions";
    return phrase + " you haven\u2019t used in your last " +
           std::to_string(ListTierRule::recentWorkingDays) + " working days";
}

std::string EarlierFolds::earlierProjectsHelp(int count) {
    const std::string phrase = count == 1 ? "1 folder" : std::to_string(count) + " folders";
    return phrase + " with nothing used in your last " +
           std::to_string(ListTierRule::recentWorkingDays) + " working days";
}

std::optional<SessionState>
EarlierFolds::liveMark(const std::vector<SessionSummary> &sessions) const {
    const SessionRunner *runner = app_.context().runner;
    if (!runner)
        return std::nullopt;
    // Nothing runs, here or elsewhere: a fold of thousands need not be looked through.
    const auto &runs = runner->running();
    if (std::none_of(runs.begin(), runs.end(), [](const auto &run) { return run.isLive(); }) &&
        runner->runningElsewhere().identities.empty())
        return std::nullopt;
    for (const SessionSummary &session : sessions)
        if (runner->runningKey(session))
            return SessionState::running();
    for (const SessionSummary &session : sessions)
        if (runner->isRunningElsewhere(session))
            return SessionState::runningExternally();
    return std::nullopt;
}

} // namespace corvane::ui
