/*
 * Splits the sessions of each listed folder into a current and an earlier side and works out which
 * of them the sidebar draws. listLayout() is the centre: it goes through the browser's groups,
 * reuses or remakes the splits kept in splits_, and sets folders without a current session apart
 * as dormant. A fold is open for either of two reasons: the user opened it, which the window
 * layout holds and the setters ask to have saved, or navigation uncovered a session in it, which
 * is held here and not saved. The drawn lists, the uncovering and the notice all read that one
 * layout.
 */
#include "CorvaneUI/WindowModel/EarlierFolds.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/ListTiers.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/Log.h"

#include <algorithm>

namespace corvane::ui {

namespace {

// Compares threads, not keys, so a fold also counts as holding a session when another session of
// the same thread lies in it.
bool holdsThread(const std::vector<SessionSummary> &sessions, const ActivityThread &thread) {
    return std::any_of(sessions.begin(), sessions.end(), [&](const SessionSummary &session) {
        return session.activityThread() == thread;
    });
}

} // namespace

EarlierFolds::EarlierFolds(Services services, Facets facets)
    : services_(services), facets_(facets) {}

bool EarlierFolds::foldsEarlier() const {
    return facets_.tiers.foldsEarlier();
}

namespace {

// The kept tiers of a folder's last split, found by summary: a summary that stays from one list
// to the next is the same shared one, its key at the same address. Rows keep their order, so
// most are found where the walk stands; past a removed or moved row, an index is made once.
class KeptTiers {
public:
    KeptTiers(const std::vector<SessionSummary> *sessions,
              const std::vector<ListTiers::RowTier> *tiers)
        : sessions_(sessions), tiers_(tiers) {}

    const ListTiers::RowTier *find(const SessionSummary &session) {
        if (!sessions_)
            return nullptr;
        // After a hit at row 4 the cursor is 5, and the next call tries rows 5 and 6, so one
        // removed row is stepped over without the index.
        for (const std::size_t at : {cursor_, cursor_ + 1})
            if (at < sessions_->size() && &(*sessions_)[at].key() == &session.key()) {
                cursor_ = at + 1;
                return &(*tiers_)[at];
            }
        if (index_.empty())
            for (std::size_t at = 0; at < sessions_->size(); ++at)
                index_.emplace(&(*sessions_)[at].key(), at);
        // A miss leaves the cursor alone, so a new row doesn't throw the rows after it off the
        // quick path. With a, b, c kept and a, x, b asked for, x is not found and b is still met
        // at the cursor.
        const auto found = index_.find(&session.key());
        if (found == index_.end())
            return nullptr;
        cursor_ = found->second + 1;
        return &(*tiers_)[found->second];
    }

private:
    const std::vector<SessionSummary> *sessions_;
    const std::vector<ListTiers::RowTier> *tiers_;
    std::size_t cursor_ = 0;
    std::unordered_map<const SessionKey *, std::size_t> index_;
};

} // namespace

// Makes the split anew but takes over the row tiers of the earlier split, if one is given. The new
// tiers stand in the order of the group's sessions, one for each, which is what the next split's
// lookup relies on.
EarlierFolds::FolderSplit EarlierFolds::splitFolder(const ProjectGroup &group,
                                                    const FolderSplit *before) const {
    const ListTiers &tiers = facets_.tiers;
    FolderSplit split{group.sessions, {}, {}, {}, true};
    split.tiers.reserve(group.sessions.size());
    // KeptTiers reads a tier at the index of its session, so the two lists must be equally long;
    // otherwise nothing is taken over.
    KeptTiers kept = before && before->tiers.size() == before->sessions.size()
                         ? KeptTiers(&before->sessions, &before->tiers)
                         : KeptTiers(nullptr, nullptr);
    // The tiers first, so that each side is made at its size: a folder of thousands is then
    // copied once, not again at every growth.
    std::vector<bool> isCurrent;
    isCurrent.reserve(group.sessions.size());
    std::size_t currents = 0;
    for (const SessionSummary &session : group.sessions) {
        const ListTiers::RowTier *found = kept.find(session);
        ListTiers::RowTier &row = split.tiers.emplace_back(found ? *found : tiers.rowTier(session));
        // One unsettled row leaves the whole folder unsettled, and listLayout() then splits it
        // again at every call.
        if (!row.settled)
            split.isSettled = false;
        // The side itself is not taken over: tier() decides it again for each row, whether its
        // RowTier was reused or new.
        isCurrent.push_back(tiers.tier(row, session) == ListTier::current);
        currents += isCurrent.back() ? 1 : 0;
    }
    split.current.reserve(currents);
    split.earlier.reserve(group.sessions.size() - currents);
    // Both sides keep the order of the group. Of 5 sessions with the 2nd and 4th current, current
    // gets those two and earlier the 1st, 3rd and 5th.
    for (std::size_t at = 0; at < group.sessions.size(); ++at)
        (isCurrent[at] ? split.current : split.earlier).push_back(group.sessions[at]);
    return split;
}

EarlierFolds::ListLayout EarlierFolds::listLayout() const {
    const std::uint64_t generation = facets_.tiers.settledGeneration();
    // A new generation of settled tiers makes the kept ones stale, so every split goes, and with
    // them the tiers splitFolder() would have reused.
    if (generation != splitsGeneration_) {
        splits_.clear();
        splitsGeneration_ = generation;
    }
    // The splits are kept in place: a folder's entry is made once, and those of folders no
    // longer listed are dropped after the walk.
    ++splitsWalk_;
    // These pointers are used until the layout is built. Entries of splits_ therefore have to stay
    // in place while further folders are added, and none may be erased before the last use.
    std::vector<std::pair<const ProjectGroup *, const FolderSplit *>> tiered;
    std::vector<const ProjectGroup *> dormant;
    for (const ProjectGroup &group : facets_.browser.groups()) {
        auto [kept, isNew] = splits_.try_emplace(group.id);
        FolderSplit &split = kept->second;
        // The old split is read as the source of kept tiers and replaced only once the new one is
        // complete, so passing the entry to its own remake works.
        if (isNew || !split.isSettled || split.sessions != group.sessions)
            split = splitFolder(group, isNew ? nullptr : &split);
        split.walk = splitsWalk_;
        if (split.current.empty())
            dormant.push_back(&group);
        else
            tiered.emplace_back(&group, &split);
    }
    // A worktree stays under its main folder while that folder is listed on the same side.
    auto keptWorktree = [this](const std::optional<ProjectKey> &worktreeOf, bool isDormant) {
        if (!worktreeOf)
            return worktreeOf;
        const auto main = splits_.find(*worktreeOf);
        // The entry of a folder that has left the list is still in splits_ at this point, so the
        // walk number, not the entry's presence, tells whether the main folder is listed. This
        // also needs all folders split first, as a worktree may come before its main folder.
        const bool listed = main != splits_.end() && main->second.walk == splitsWalk_ &&
                            main->second.current.empty() == isDormant;
        return listed ? worktreeOf : std::nullopt;
    };
    const std::set<ProjectKey> &openByUser = facets_.layout.openEarlier();
    const std::set<ProjectKey> &openByNavigation = earlierOpenedByNavigation();
    ListLayout layout;
    layout.current.reserve(tiered.size());
    for (const auto &[group, split] : tiered) {
        std::vector<SessionSummary> shown;
        // With 3 current and 10 earlier sessions, shown holds 3 rows while the fold is closed and
        // 13 when it is open, the current ones first. The two sides are handed out as well, so a
        // caller can count the earlier rows of a closed fold.
        const bool open = openByUser.contains(group->id) || openByNavigation.contains(group->id);
        shown.reserve(split->current.size() + (open ? split->earlier.size() : 0));
        shown.insert(shown.end(), split->current.begin(), split->current.end());
        if (open)
            shown.insert(shown.end(), split->earlier.begin(), split->earlier.end());
        layout.current.push_back(
            TieredGroup{ProjectGroup(group->id, group->project, std::move(shown),
                                     keptWorktree(group->worktreeOf, false)),
                        split->current, split->earlier});
    }
    layout.dormant.reserve(dormant.size());
    // No session here is current, so the folder keeps its whole list in the browser's order.
    for (const ProjectGroup *group : dormant)
        layout.dormant.push_back(ProjectGroup(group->id, group->project, group->sessions,
                                              keptWorktree(group->worktreeOf, true)));
    std::erase_if(splits_, [this](const auto &entry) { return entry.second.walk != splitsWalk_; });
    return layout;
}

std::vector<SessionSummary> EarlierFolds::drawnSessions() const {
    std::vector<SessionSummary> drawn;
    // drawnGroups() returns copies, so the temporary layout may be gone by the time the loop runs.
    for (const ProjectGroup &group : drawnGroups(listLayout()))
        drawn.insert(drawn.end(), group.sessions.begin(), group.sessions.end());
    return drawn;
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
    return facets_.layout.openEarlier().contains(group) ||
           earlierOpenedByNavigation().contains(group);
}

bool EarlierFolds::isEarlierProjectsOpen() const {
    // A choice the layout has no value for counts as closed.
    return earlierProjectsOpenedByNavigation() ||
           facets_.layout.earlierProjectsOpen().value_or(false);
}

void EarlierFolds::setEarlierOpen(bool open, const ProjectKey &group) {
    // Compares with what is in effect, not with the user's choice alone: a fold navigation already
    // holds open returns here, and is not recorded as opened by the user.
    if (isEarlierOpen(group) == open)
        return;
    // Closing has to clear both reasons; with the navigation key left in, the fold would stay
    // open.
    if (!open && earlierOpenedByNavigation_.contains(group))
        mutate(
            earlierOpenedByNavigation_, [&](auto &keys) { keys.erase(group); },
            &EarlierFolds::navigationChanged);
    facets_.layout.setEarlierOpen(group, open);
    facets_.saving.saveWindowState();
}

void EarlierFolds::setEveryEarlierOpen(bool open) {
    if (open) {
        // The layout is made once, before the first change, so the opening doesn't alter the list
        // being walked. Dormant folders are left out, as setEarlierProjectsOpen() governs them.
        // Unlike setEarlierOpen(), this records a fold that only navigation had opened as the
        // user's choice.
        for (const TieredGroup &group : listLayout().current)
            if (!group.earlier.empty() && !facets_.layout.openEarlier().contains(group.shown.id))
                facets_.layout.setEarlierOpen(group.shown.id, true);
    } else {
        // Walks a copy, because each call may change the set the layout hands out. Keys of folders
        // not listed now are closed too.
        std::set<ProjectKey> opened = facets_.layout.openEarlier();
        for (const ProjectKey &key : opened)
            facets_.layout.setEarlierOpen(key, false);
        assign(earlierOpenedByNavigation_, std::set<ProjectKey>{},
               &EarlierFolds::navigationChanged);
    }
    facets_.saving.saveWindowState();
}

void EarlierFolds::setEarlierProjectsOpen(bool open) {
    if (isEarlierProjectsOpen() == open)
        return;
    if (!open)
        assign(earlierProjectsOpenedByNavigation_, false, &EarlierFolds::navigationChanged);
    facets_.layout.setEarlierProjectsOpen(open);
    facets_.saving.saveWindowState();
}

// Opens the fold that hides the session, for navigation only: neither the user's choice nor the
// saved state is touched. Without a session, without folding, or for a current session there is
// nothing to uncover, and no layout is made.
void EarlierFolds::uncoverInList(const std::optional<SessionSummary> &session) {
    if (!session || !foldsEarlier() || facets_.tiers.tier(*session) == ListTier::current)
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
        // A dormant folder has no fold of its own to open; the one fold over all dormant folders
        // opens instead.
        if (!isEarlierProjectsOpen())
            assign(earlierProjectsOpenedByNavigation_, true, &EarlierFolds::navigationChanged);
        return;
    }
}

void EarlierFolds::noteOpen(const SessionSummary &session, OpenPlace from) const {
    if (!foldsEarlier() || facets_.tiers.tier(session) == ListTier::current)
        return;
    const ActivityThread thread = session.activityThread();
    const ListLayout layout = listLayout();
    const bool dormant =
        std::any_of(layout.dormant.begin(), layout.dormant.end(),
                    [&](const ProjectGroup &group) { return holdsThread(group.sessions, thread); });
    // Tells the kind of fold and where the opening came from, but not which session or folder.
    Log::ui().info("went to a session under Earlier{} from {}",
                   Log::pub(std::string(dormant ? " projects" : "")),
                   Log::pub(std::string(from == OpenPlace::list ? "the list" : "\u2318K")));
}

bool EarlierFolds::listFoldsSomething() const {
    // Until the tiers are settled the answer is no, so the notice doesn't appear on a provisional
    // split.
    if (!foldsEarlier() || !facets_.tiers.settledTiers())
        return false;
    const ListLayout layout = listLayout();
    // Whether a fold is open makes no difference, since earlier holds its rows either way.
    return !layout.dormant.empty() ||
           std::any_of(layout.current.begin(), layout.current.end(),
                       [](const TieredGroup &group) { return !group.earlier.empty(); });
}

bool EarlierFolds::showsEarlierNotice() const {
    const WelcomeState *welcome = services_.welcome;
    // The list is asked last, because that can mean building a whole layout.
    return welcome && welcome->showsEarlierNotice() && listFoldsSomething();
}

std::string EarlierFolds::projectListTitle() const {
    return foldsEarlier() ? "Recent Folders" : "All Folders";
}

std::string EarlierFolds::earlierHelp(int count) {
    const std::string phrase = count == 1 ? "1 session" : std::to_string(count) + " sessions";
    // The day count comes from the tier rule itself, so the text changes along with it.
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
    const SessionRunner *runner = services_.runner;
    if (!runner)
        return std::nullopt;
    // Nothing runs, here or elsewhere: a fold of thousands need not be looked through.
    const auto &runs = runner->lookup().running();
    // Both places must be idle to skip the search; a single live run here or one identity
    // elsewhere is enough to go through the sessions.
    if (std::none_of(runs.begin(), runs.end(), [](const auto &run) { return run.isLive(); }) &&
        runner->elsewhere().runningElsewhere().identities.empty())
        return std::nullopt;
    // All sessions are tried for a run here before any is tried for one elsewhere. If the first
    // runs elsewhere and the fifth here, the fold is marked as running.
    for (const SessionSummary &session : sessions)
        if (runner->lookup().runningKey(session))
            return SessionState::running();
    for (const SessionSummary &session : sessions)
        if (runner->elsewhere().isRunningElsewhere(session))
            return SessionState::runningExternally();
    return std::nullopt;
}

} // namespace corvane::ui
