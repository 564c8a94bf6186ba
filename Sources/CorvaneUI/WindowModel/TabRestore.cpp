/*
 * Rebuilds a window's tabs from the saved keys, the pinned rows and the live runs, in that order.
 * A saved tab comes back when a pinned row, a run or shells keep it, when its computer has yet to
 * answer, or when its process is known to be lost; otherwise it is dropped. A shared set of seen
 * keys keeps a session or run from being placed twice. The runner can disappear during a store
 * read, so its parts are checked again after each wait. The result also names the tabs still
 * waiting for a computer and those whose process was lost.
 */
#include "CorvaneUI/WindowModel/TabRestore.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Terminal/SessionShells.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/RunLookup.h"

#include <algorithm>

namespace corvane::ui {

namespace {

// A thread is one conversation on one machine; a row without a conversation has none.
bool sameThread(const SessionSummary &a, const SessionSummary &b) {
    return a.conversationID() && b.conversationID() == a.conversationID() &&
           a.machine() == b.machine();
}

bool standsFor(const SessionSummary &row, const SessionSummary &session) {
    return row.key() == session.key() || sameThread(row, session);
}

bool isListed(const RunTable::Running &run, const std::vector<SessionSummary> &listed,
              const RunLookup &lookup) {
    // The second comparison catches a run that is listed under another key than its own. A session
    // without a run gives no key and so matches on its own key or not at all.
    return std::any_of(listed.begin(), listed.end(), [&](const SessionSummary &session) {
        return session.key() == run.session || lookup.runningKey(session) == run.session;
    });
}

// The listed row that stands for a live run: its own key, or the same conversation thread.
bool acceptsRun(const SessionSummary &row, const RunTable::Running &run) {
    if (row.key() == run.session)
        return true;
    return run.conversationID && row.conversationID() == run.conversationID &&
           row.machine() == run.session.machine();
}

} // namespace

std::unordered_map<std::string, WindowState::Unended>
TabRestore::unendedTable(const std::optional<std::vector<WindowState::Unended>> &entries) {
    std::unordered_map<std::string, WindowState::Unended> table;
    // No saved entries give an empty table. When two entries name the same tab, the first is kept,
    // since emplace does not overwrite.
    if (entries)
        for (const WindowState::Unended &entry : *entries)
            table.emplace(entry.tab, entry);
    return table;
}

// Builds a row from the run alone, for a session the store does not know. The launch time fills
// all three dates, and a display name given to the run replaces the provisional one.
SessionSummary TabRestore::summaryOf(const RunTable::Running &run) {
    const Execution &execution = run.execution;
    const std::string name = provisionalName(run.session, execution.provider());
    ProjectRef project{
        execution.workingDirectory(), std::nullopt, std::nullopt, std::nullopt, false,
        run.session.machine()};
    SessionSummary summary(run.session, execution.provider(), name,
                           SessionSummary::DisplayNameSource::projectAndDate, project,
                           execution.workingDirectory(), std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, execution.launchedAt(), execution.launchedAt(),
                           execution.launchedAt(), SessionOrigin::interactive,
                           SessionAvailability::ok, false, false, {}, std::nullopt, 1, {}, {});
    if (!run.displayName.empty())
        return summary.renamed(run.displayName);
    return summary;
}

SessionSummary TabRestore::summaryOf(const SessionKey &key, ProviderID provider, Date at) {
    return SessionSummary(key, provider, provisionalName(key, provider),
                          SessionSummary::DisplayNameSource::projectAndDate, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, at,
                          at, at, SessionOrigin::interactive, SessionAvailability::ok, false, false,
                          {}, std::nullopt, 1, {}, {});
}

std::string TabRestore::provisionalName(const SessionKey &key, ProviderID provider) {
    const std::string agent = provider == ProviderID::codex ? "Codex" : "Claude Code";
    const std::string prefix = key.prefix();
    // The key's prefix picks the wording: with the Codex provider, a key prefixed "codex" gives
    // "New Codex session", and one with any prefix other than the two named here gives "Codex ·
    // starting".
    return prefix == "claude" || prefix == "codex" ? "New " + agent + " session"
                                                   : agent + " · starting";
}

// False means "cannot tell", not "still running". A missing runner part or an execution that may
// still run gives false. Otherwise the answer depends on whether the session's machine has been
// listed or, without a machine, whether the hosted sessions have been surveyed.
bool TabRestore::canTellProcessIsGone(const RunStopping *stopping, const RunHosting *hosting,
                                      const SessionSummary &session,
                                      const std::optional<ExecutionID> &execution) {
    if (!stopping || !hosting)
        return false;
    if (execution && stopping->mayStillRun(*execution))
        return false;
    if (auto machine = session.machine())
        return hosting->hasListed(*machine);
    return hosting->hasSurveyedHostedSessions();
}

TabRestore::TabRestore(Inputs inputs)
    : in_(std::move(inputs)), stopping_(in_.stopping), hosting_(in_.hosting), shells_(in_.shells) {}

// The watched copies turn null when their objects go, while the plain pointers in the inputs would
// dangle. One loss drops all four, because the lookup has no watch of its own. It has to run after
// a wait and before any of the four is used.
void TabRestore::letGoOfAGoneRunner() {
    const bool gone =
        (in_.stopping && !stopping_) || (in_.hosting && !hosting_) || (in_.shells && !shells_);
    if (!gone)
        return;
    in_.lookup = nullptr;
    in_.stopping = nullptr;
    in_.hosting = nullptr;
    in_.shells = nullptr;
}

QCoro::Task<TabRestore::Result> TabRestore::rebuild(Inputs inputs) {
    // The object lives in this coroutine's frame, so run() can keep using its members across its
    // waits until the result is returned.
    TabRestore restore(std::move(inputs));
    co_return co_await restore.run();
}

std::optional<SessionKey> TabRestore::runningKey(const SessionSummary &session) const {
    return in_.lookup ? in_.lookup->runningKey(session) : std::nullopt;
}

// Marks a tab as lost when its saved key has an unended execution. While its computer is awaited
// the mark is given without further tests; otherwise a run found for the session, or a process
// that cannot be told to be gone, means no mark.
std::optional<OpenSessions::LostProcess> TabRestore::lostMark(const SessionKey &saved,
                                                              const SessionSummary &session,
                                                              bool waitingForServer) const {
    auto entry = in_.unended.find(saved.rawValue());
    if (entry == in_.unended.end())
        return std::nullopt;
    OpenSessions::LostProcess mark{entry->second.execution};
    if (waitingForServer)
        return mark;
    if (runningKey(session))
        return std::nullopt;
    if (canTellProcessIsGone(in_.stopping, in_.hosting, session, entry->second.execution))
        return mark;
    return std::nullopt;
}

bool TabRestore::waitsForThisComputer(const SessionSummary &session,
                                      const SessionKey &saved) const {
    return !session.machine() && in_.hosting && in_.hosting->hostedShortfall() &&
           in_.unended.contains(saved.rawValue());
}

bool TabRestore::waitsForItsComputer(const SessionSummary &session) const {
    auto machine = session.machine();
    if (!machine || !in_.hosting)
        return false;
    // Both sets must contain the machine: one that answered but was not listed still counts as not
    // surveyed. A machine the window does not show is not waited for.
    bool surveyed = in_.hosting->answeredMachines().contains(*machine) &&
                    in_.hosting->listedMachines().contains(*machine);
    return !surveyed && in_.machineShown && in_.machineShown(*machine);
}

// An empty mark removes one set earlier for the same key, so the last call decides.
void TabRestore::setMark(const SessionKey &key, std::optional<OpenSessions::LostProcess> mark) {
    if (mark)
        result_.lost.insert_or_assign(key, *mark);
    else
        result_.lost.erase(key);
}

// The row becomes a tab in every case; the branches settle its run, its waiting and its mark. The
// saved key is passed separately because the unended table is keyed by it, and it can differ from
// the row's key.
void TabRestore::takePinned(const SessionSummary &row, const SessionKey &saved) {
    if (auto running = runningKey(row)) {
        // Records the run's key as well, so a later saved tab with the same run does not claim it
        // again.
        seen_.insert(*running);
    } else if (waitsForItsComputer(row) || waitsForThisComputer(row, saved)) {
        result_.waiting.push_back(row);
        auto entry = in_.unended.find(saved.rawValue());
        setMark(row.key(), entry == in_.unended.end()
                               ? std::nullopt
                               : std::optional(OpenSessions::LostProcess{entry->second.execution}));
    } else {
        setMark(row.key(), lostMark(saved, row, false));
    }
    result_.tabs.push_back(row);
}

QCoro::Task<TabRestore::Result> TabRestore::run() {
    co_await restoreSaved();
    // These are the pinned rows no saved tab has claimed, since place() erases those it uses. They
    // come before the unlisted runs, so that a pinned row's run is already represented when those
    // are gathered.
    for (const SessionSummary &row : in_.pinned) {
        if (seen(row.key()))
            continue;
        seen_.insert(row.key());
        takePinned(row, row.key());
    }
    co_await addUnlistedRuns();
    co_return std::move(result_);
}

// The saved tabs in their order, each found in the store, else among the runs.
QCoro::Task<> TabRestore::restoreSaved() {
    for (const std::string &text : in_.saved) {
        auto parsed = SessionKey::fromRawValue(text);
        // Text that does not parse and keys already placed are skipped, so a key saved twice gives
        // one tab.
        if (!parsed || seen(*parsed))
            continue;
        SessionKey saved = *parsed;

        std::optional<SessionSummary> found;
        {
            core::SessionStore *store = in_.store;
            auto lookUp = [store, saved] { return store->session(saved); };
            // A store failure is not caught here: it ends the rebuild and reaches the caller.
            found = co_await offMain(*in_.background, std::move(lookUp));
        }
        letGoOfAGoneRunner();
        if (!found && in_.lookup) {
            if (auto run = in_.lookup->running(saved))
                found = summaryOf(*run);
        }
        if (!found) {
            if (auto standIn = standInFor(saved)) {
                place(saved, *standIn);
                // Whether its process lived on is for its computer to say: with no conversation to
                // show, a tab whose run is gone there goes.
                if (seen(saved)) {
                    result_.standIns.push_back(saved);
                    setMark(saved, std::nullopt);
                }
            }
            continue;
        }
        place(saved, *found);
    }
}

// Where a saved tab's session goes: with its pinned row, its run, its shells, waiting for its
// computer, or marked as lost; or nowhere.
void TabRestore::place(const SessionKey &saved, const SessionSummary &session) {
    // Pinned rows are tried first and can match by conversation, so a session saved under another
    // key than its pinned row still yields one tab. The row, not the session found, becomes that
    // tab.
    auto pinned = std::find_if(in_.pinned.begin(), in_.pinned.end(),
                               [&](const SessionSummary &row) { return standsFor(row, session); });
    if (pinned != in_.pinned.end()) {
        // Copied before the erase, which invalidates the iterator.
        SessionSummary row = *pinned;
        in_.pinned.erase(pinned);
        seen_.insert(saved);
        seen_.insert(row.key());
        takePinned(row, saved);
        return;
    }
    // A run gets one tab here. If saved tabs A and B both lead to run R, A takes it, and B falls
    // through to the tests below, where shells or an awaited computer can still keep it.
    if (auto running = runningKey(session); running && !seen(*running)) {
        seen_.insert(saved);
        seen_.insert(*running);
        result_.tabs.push_back(session);
        return;
    }
    if (in_.shells && !seen(session.key())) {
        if (in_.shells->hasShells(saved)) {
            seen_.insert(saved);
            seen_.insert(session.key());
            // The shells are still filed under the saved key. They move to the session's key,
            // under which the tab is now listed.
            if (!(session.key() == saved))
                in_.shells->move(saved, session.key());
            result_.tabs.push_back(session);
            setMark(session.key(), lostMark(saved, session, false));
            return;
        }
    }
    if (!seen(session.key()) &&
        (waitsForItsComputer(session) || waitsForThisComputer(session, saved))) {
        seen_.insert(saved);
        seen_.insert(session.key());
        result_.tabs.push_back(session);
        result_.waiting.push_back(session);
        // Passing true gives the mark before the computer has answered; the entry in the waiting
        // list tells which tabs are still undecided.
        setMark(session.key(), lostMark(saved, session, true));
        return;
    }
    if (seen(session.key()))
        return;
    // The last way to stay. A tab with no unended execution, or whose process cannot be told to be
    // gone, gets no mark and is left out.
    if (auto mark = lostMark(saved, session, false)) {
        seen_.insert(saved);
        seen_.insert(session.key());
        result_.tabs.push_back(session);
        setMark(session.key(), mark);
    }
}

std::optional<SessionSummary> TabRestore::standInFor(const SessionKey &saved) const {
    const std::optional<ProviderID> provider = saved.provider();
    // Without a provider no row can be built, and without a machine there is no other computer to
    // wait for. The unended entry shows that an execution was still open when the tab was saved.
    if (!provider || !saved.machine() || !in_.unended.contains(saved.rawValue()))
        return std::nullopt;
    SessionSummary standIn = summaryOf(saved, *provider, in_.now);
    if (!waitsForItsComputer(standIn))
        return std::nullopt;
    return standIn;
}

// The live runs that no tab or open session lists yet, each with its row.
QCoro::Task<> TabRestore::addUnlistedRuns() {
    if (!in_.lookup)
        co_return;
    // Held as a local list, so the loop does not depend on the runner's own table while it waits
    // on the store.
    const std::vector<RunTable::Running> live = in_.lookup->liveSessions();
    for (const RunTable::Running &run : live) {
        // Read anew for each run, because sessions can be opened during a wait. The tabs gathered
        // so far are added, so two runs that one row stands for do not both get a tab.
        std::vector<SessionSummary> listed =
            in_.openSessions ? in_.openSessions() : std::vector<SessionSummary>{};
        listed.insert(listed.end(), result_.tabs.begin(), result_.tabs.end());
        if (isListed(run, listed, *in_.lookup))
            continue;
        std::vector<SessionSummary> rows =
            in_.browserRows ? in_.browserRows() : std::vector<SessionSummary>{};
        std::optional<SessionSummary> summary;
        // An exact key match is looked for among all rows first, so a row that merely shares the
        // conversation cannot win by coming earlier.
        for (const SessionSummary &row : rows)
            if (row.key() == run.session) {
                summary = row;
                break;
            }
        // A run that has exited is not matched by conversation; it needs its own key, here or in
        // the store.
        if (!summary && !run.execution.exit()) {
            for (const SessionSummary &row : rows)
                if (acceptsRun(row, run)) {
                    summary = row;
                    break;
                }
        }
        if (!summary) {
            core::SessionStore *store = in_.store;
            SessionKey key = run.session;
            auto lookUp = [store, key] { return store->session(key); };
            // A store failure counts as not found, and the run still gets a tab, built from its
            // own data.
            try {
                summary = co_await offMain(*in_.background, std::move(lookUp));
            } catch (const std::exception &) {
                summary.reset();
            }
            letGoOfAGoneRunner();
            // Without the runner the remaining runs cannot be checked. The loop stops and the tabs
            // gathered so far stay in the result.
            if (!in_.lookup)
                break;
        }
        result_.tabs.push_back(summary ? *summary : summaryOf(run));
    }
}

} // namespace corvane::ui
