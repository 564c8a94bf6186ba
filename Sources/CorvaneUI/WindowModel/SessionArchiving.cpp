/*
 * Turns each request to archive or restore sessions into one GroupArchive value and carries it
 * through undo, the store and the undo bar. The public entry points first drop the sessions the
 * change does not apply to and stop when none is left. apply then registers the reverse change and
 * starts write, which runs the store call off the main thread, refreshes the rows shown, prunes
 * tabs after an archive and ends in show. show publishes the change and times its removal. An undo
 * goes through apply again, so it is written and shown like a change of its own.
 */
#include "CorvaneUI/WindowModel/SessionArchiving.h"

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowRows.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/CorvaneError.h"
#include "model/Log.h"

#include <unordered_set>

namespace corvane::ui {

SessionArchiving::SessionArchiving(Services services, Facets facets)
    : services_(services), facets_(facets) {}

// Without a runner there is no lookup and nothing counts as running, so canArchive then depends on
// the archived state alone.
bool SessionArchiving::isRunning(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    return lookup && lookup->runningKey(session).has_value();
}

bool SessionArchiving::canArchive(const SessionSummary &session) const {
    return !session.isArchived() && !isRunning(session);
}

std::vector<SessionSummary> SessionArchiving::archivableSessions(const ProjectGroup &group) const {
    std::vector<SessionSummary> sessions;
    for (const SessionSummary &session : group.sessions)
        if (canArchive(session))
            sessions.push_back(session);
    return sessions;
}

std::vector<SessionSummary> SessionArchiving::archivedSessions(const ProjectGroup &group) {
    std::vector<SessionSummary> sessions;
    for (const SessionSummary &session : group.sessions)
        if (session.isArchived())
            sessions.push_back(session);
    return sessions;
}

// The missing project is tested first because both other answers are read from it.
std::string SessionArchiving::groupName(const ProjectGroup &group) {
    if (!group.project)
        return "No folder";
    if (group.worktreeOf)
        return group.project->folderName();
    return group.project->displayName();
}

namespace {

std::vector<SessionKey> keysOf(const std::vector<SessionSummary> &sessions) {
    std::vector<SessionKey> keys;
    for (const SessionSummary &session : sessions)
        keys.push_back(session.key());
    return keys;
}

std::string countText(std::size_t count) {
    return count == 1 ? "1 session" : std::to_string(count) + " sessions";
}

} // namespace

// A group's name wins over a session's, and the count is that of the keys. One key restored to the
// group "corvane" reads "Restored 1 session to corvane"; one archived key with neither name reads
// "Archived 1 session".
std::string SessionArchiving::message(const GroupArchive &change) {
    const std::string verb = change.archived ? "Archived" : "Restored";
    const std::size_t count = change.keys.size();
    if (change.groupName)
        return verb + " " + countText(count) + (change.archived ? " in " : " to ") +
               *change.groupName;
    if (count == 1 && change.sessionName)
        return verb + " \u201c" + *change.sessionName + "\u201d";
    return verb + " " + countText(count);
}

// Only the direction flips. The keys and names stay, so reversing twice gives the first change
// back, and the reverse touches just the sessions that the change did.
GroupArchive SessionArchiving::reversed(const GroupArchive &change) {
    GroupArchive back = change;
    back.archived = !change.archived;
    return back;
}

void SessionArchiving::archiveGroup(const ProjectGroup &group, UndoManager *undo) {
    std::vector<SessionSummary> sessions = archivableSessions(group);
    if (sessions.empty())
        return;
    apply(GroupArchive{keysOf(sessions), true, groupName(group), std::nullopt}, undo);
}

void SessionArchiving::unarchiveGroup(const ProjectGroup &group, UndoManager *undo) {
    std::vector<SessionSummary> sessions = archivedSessions(group);
    if (sessions.empty())
        return;
    apply(GroupArchive{keysOf(sessions), false, groupName(group), std::nullopt}, undo);
}

void SessionArchiving::archiveSessions(const std::vector<SessionSummary> &sessions,
                                       UndoManager *undo) {
    std::vector<SessionSummary> kept;
    for (const SessionSummary &session : sessions)
        if (canArchive(session))
            kept.push_back(session);
    if (kept.empty())
        return;
    std::optional<std::string> name;
    // The name depends on what is left after the filter: of three sessions passed in, two of them
    // already archived, one is kept and the message names it.
    if (kept.size() == 1)
        name = kept.front().displayName();
    apply(GroupArchive{keysOf(kept), true, std::nullopt, name}, undo);
}

void SessionArchiving::unarchiveSessions(const std::vector<SessionSummary> &sessions,
                                         UndoManager *undo) {
    std::vector<SessionSummary> kept;
    for (const SessionSummary &session : sessions)
        if (session.isArchived())
            kept.push_back(session);
    if (kept.empty())
        return;
    std::optional<std::string> name;
    if (kept.size() == 1)
        name = kept.front().displayName();
    apply(GroupArchive{keysOf(kept), false, std::nullopt, name}, undo);
}

// The bar is not cleared here. It keeps the old change until the reverse one is written and show
// replaces it, or until its time is over.
void SessionArchiving::undoGroupArchive(UndoManager *undo) {
    if (const std::optional<GroupArchive> &shown = reversibleGroupArchive())
        apply(reversed(*shown), undo);
}

void SessionArchiving::apply(const GroupArchive &change, UndoManager *undo) {
    if (undo) {
        QPointer<SessionArchiving> self(this);
        QPointer<UndoManager> manager(undo);
        // The undo entry owns its copy of the reverse change and holds the facet and the manager
        // weakly, so it may outlive both. Running it registers the opposite change with the same
        // manager; with the manager gone, apply gets null and registers nothing.
        GroupArchive back = reversed(change);
        // The facet is the target: once the window is gone its entries are dropped.
        undo->registerUndo(this, change.actionName(), [self, manager, back] {
            if (self)
                self->apply(back, manager.data());
        });
    }
    QPointer<SessionArchiving> self(this);
    GroupArchive written = change;
    detach(write(self, written), "archiving sessions");
}

// Static, with the facet held weakly, because the window can go during a wait: self is tested
// again after each one. The store and the background are read before the first.
QCoro::Task<> SessionArchiving::write(QPointer<SessionArchiving> self, GroupArchive change) {
    core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    // First occurrences in their order: the keys a, b, a give a, b. Each session is then refreshed
    // and pruned once, however often the change lists it.
    std::vector<SessionKey> distinct;
    {
        std::unordered_set<SessionKey> seen;
        for (const SessionKey &key : change.keys)
            if (seen.insert(key).second)
                distinct.push_back(key);
    }
    std::optional<std::string> failure;
    try {
        const bool archived = change.archived;
        std::vector<SessionKey> keys = change.keys;
        auto setArchived = [store, archived, keys] { store->setArchived(archived, keys); };
        co_await offMain(*background, std::move(setArchived));
        if (!self)
            co_return;
        co_await self->facets_.rows.refreshShown(distinct);
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (!self)
        co_return;
    // Nothing below runs for a failed change: no tab is pruned and the undo bar keeps what it
    // showed.
    if (failure) {
        Log::ui().error("a group archive failed: {}", Log::priv(*failure));
        self->facets_.questions.setLaunchFailure(CorvaneError::editNotSaved(*failure));
        co_return;
    }
    // Only an archive can cost a session its tab, so a restore skips the pruning. It waits for the
    // write and the refresh.
    if (change.archived)
        for (const SessionKey &key : distinct)
            self->facets_.opening.pruneIfClosed(key);
    self->show(change);
}

void SessionArchiving::show(const GroupArchive &change) {
    // Each change takes a new token for its own expiry. With a second change 6 seconds after the
    // first, the bar stays until second 16.
    Token token = undoBarExpiry_.begin();
    assign(reversibleGroupArchive_, std::optional<GroupArchive>(change),
           &SessionArchiving::reversibleGroupArchiveChanged);
    QPointer<SessionArchiving> self(this);
    detach(expire(self, token), "the undo bar's expiry");
}

QCoro::Task<> SessionArchiving::expire(QPointer<SessionArchiving> self, Token token) {
    Sleeper *sleeper = self->services_.sleeper;
    const bool slept = co_await sleeper->sleep(undoBarTime, token);
    // A sleep cut short, a closed window or a token no longer alive each leave the bar to whoever
    // owns it now.
    if (!slept || !self || !token.alive())
        co_return;
    self->assignNone(self->reversibleGroupArchive_,
                     &SessionArchiving::reversibleGroupArchiveChanged);
}

} // namespace corvane::ui
