#pragma once

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/WindowModel/WindowState.h"

#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::core {
class SessionStore;
} // namespace corvane::core

namespace corvane::ui {

class Background;
class RunHosting;
class RunLookup;
class RunStopping;
class SessionShells;

// Rebuilds the primary window's tabs at start-up from the saved tabs, the pinned sessions of
// the index and the sessions the runner holds, deciding which tabs wait for a tmux server and
// which lost their process meanwhile.
class TabRestore {
public:
    struct Inputs {
        std::vector<std::string> saved;
        // The saved unended entries by tab; the first of two for one tab wins.
        std::unordered_map<std::string, WindowState::Unended> unended;
        std::vector<SessionSummary> pinned;
        // The sidebar's rows and the open list as they are when the restore reaches the runner's
        // sessions.
        std::function<std::vector<SessionSummary>()> browserRows;
        std::function<std::vector<SessionSummary>()> openSessions;
        // Whether the machines model shows a computer; absent without one.
        std::function<bool(const MachineID &)> machineShown;
        // The runner's parts the restore reads, and the shells it moves to a tab's new key; all
        // absent without a runner.
        const RunLookup *lookup = nullptr;
        const RunStopping *stopping = nullptr;
        const RunHosting *hosting = nullptr;
        SessionShells *shells = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        // When the restore runs: the dates of a tab that stands in for a session not known yet.
        Date now{};
    };

    struct Result {
        std::vector<SessionSummary> tabs;
        OpenSessions::LostMarks lost;
        std::vector<SessionSummary> waiting;
        // The tabs among them that stand in for a session whose computer has not told of it yet
        // (a saved tab it ran before it had a conversation): their run's listing takes their
        // place once the computer answers with it.
        std::vector<SessionKey> standIns;
    };

    // Throws a store error met while looking a saved tab up; nothing is applied then.
    static QCoro::Task<Result> rebuild(Inputs inputs);

    // The unended entries by tab, the first of two for one tab winning.
    static std::unordered_map<std::string, WindowState::Unended>
    unendedTable(const std::optional<std::vector<WindowState::Unended>> &entries);
    // The summary of a run whose conversation the index does not list yet.
    static SessionSummary summaryOf(const RunTable::Running &run);
    // The summary of a saved tab that neither the index nor the runner knows yet, named as a new
    // session of its agent.
    static SessionSummary summaryOf(const SessionKey &key, ProviderID provider, Date at);
    // The name such a summary has before anyone names the run: "New Codex session" once the
    // agent's own identifier is known, "Codex · starting" for a launch not bound yet.
    static std::string provisionalName(const SessionKey &key, ProviderID provider);
    // Whether the application can tell that the session's process is gone; never without the
    // runner's stopping and hosting.
    static bool canTellProcessIsGone(const RunStopping *stopping, const RunHosting *hosting,
                                     const SessionSummary &session,
                                     const std::optional<ExecutionID> &execution);

private:
    explicit TabRestore(Inputs inputs);
    QCoro::Task<Result> run();
    QCoro::Task<> restoreSaved();
    void place(const SessionKey &saved, const SessionSummary &session);
    // A saved tab of a session that ran, when the state was saved, on a computer that has not
    // answered since: none of this start knows it yet, so the saved key stands in for it and
    // waits for that computer.
    std::optional<SessionSummary> standInFor(const SessionKey &saved) const;
    QCoro::Task<> addUnlistedRuns();
    // After each look-up in the store: when the runner went meanwhile (its parts go with it),
    // the restore goes on as a window without a runner does, reading none of them again.
    void letGoOfAGoneRunner();

    std::optional<OpenSessions::LostProcess>
    lostMark(const SessionKey &saved, const SessionSummary &session, bool waitingForServer) const;
    bool waitsForThisComputer(const SessionSummary &session, const SessionKey &saved) const;
    bool waitsForItsComputer(const SessionSummary &session) const;
    void setMark(const SessionKey &key, std::optional<OpenSessions::LostProcess> mark);
    void takePinned(const SessionSummary &row, const SessionKey &saved);
    std::optional<SessionKey> runningKey(const SessionSummary &session) const;
    bool seen(const SessionKey &key) const { return seen_.contains(key); }

    Inputs in_;
    // The parts that are objects, watched across the look-ups; the lookup goes with them.
    QPointer<const RunStopping> stopping_;
    QPointer<const RunHosting> hosting_;
    QPointer<SessionShells> shells_;
    std::unordered_set<SessionKey> seen_;
    Result result_;
};

} // namespace corvane::ui
