/*
 * Opens, shows, focuses, hides and closes the shells that stand beside a window's sessions. The
 * shell store holds the shells, filed under an owner key that is looked up through the open tabs;
 * kept here are the shell waiting for the keyboard and the question waiting for an answer. Opening
 * goes from newShell through a folder search to startShell, then to a wait that focuses the new
 * shell if its tab is still in front. Closing first checks that the shells can be reached, then
 * whether programs run in them, and either puts a question or ends them. Work that waits runs in
 * coroutines that hold this object weakly and test it again after a wait.
 */
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/Presentation/Quoted.h"

#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/CorvaneError.h"
#include "model/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace corvane::ui {

namespace {

bool isRemote(const SessionShells::Shell &shell) {
    return shell.execution.host().machine().has_value();
}

// How long ending a session's shells waits for a launch under way, and then for the hang-ups.
constexpr auto launchWait = std::chrono::seconds(10);
constexpr auto hangUpWait = std::chrono::seconds(7);

} // namespace

std::string ShellClosing::running(const std::vector<std::string> &programs) {
    if (programs.empty())
        return "Something is running";
    if (programs.size() == 1)
        return curlyQuoted(programs.front()) + " is running";
    std::string text;
    // The loop stops before the last name, which the return joins with "and". For make, top and
    // vim it writes “make”, “top” and the return adds “vim”. The empty list was handled above, so
    // back() has an element.
    for (std::size_t i = 0; i + 1 < programs.size(); ++i)
        text += (i == 0 ? "" : ", ") + curlyQuoted(programs[i]);
    return text + " and " + curlyQuoted(programs.back()) + " are running";
}

ShellActions::ShellActions(Services services, WindowTabs &tabs, TabOpening &opening,
                           WindowLayout &layout)
    : services_(services), tabs_(tabs), opening_(opening), layout_(layout) {}

SessionShells *ShellActions::shells() const {
    return services_.shells;
}

// Lookups in the shell store have to go through this key. A summary can carry another key than its
// tab's entry, and asking with the summary's own key would then miss the shells.
SessionKey ShellActions::ownerKey(const SessionSummary &session) const {
    if (auto entry = tabs_.listedEntry(session))
        return entry->key();
    return session.key();
}

std::optional<SessionKey> ShellActions::frontShellOwner() const {
    const auto &front = tabs_.openSession();
    return front ? std::optional<SessionKey>(ownerKey(*front)) : std::nullopt;
}

bool ShellActions::showsShells() const {
    SessionShells *store = shells();
    auto owner = frontShellOwner();
    return store && owner && store->isShowing(*owner);
}

// A launch under way counts as a shell held, although the store has no shell to list for it yet.
bool ShellActions::holdsShells(const SessionSummary &session) const {
    SessionShells *store = shells();
    if (!store)
        return false;
    const SessionKey owner = ownerKey(session);
    return store->hasShells(owner) || store->starting().contains(owner);
}

std::vector<std::filesystem::path>
ShellActions::shellCandidates(const SessionSummary &session) const {
    // The session's own folder comes first, then the folder of its running process, then the
    // project's. The list may hold the same folder twice or folders that are gone, and it is empty
    // when none of the three is known.
    std::vector<std::filesystem::path> candidates;
    if (session.workingDirectory())
        candidates.push_back(*session.workingDirectory());
    if (const RunLookup *lookup = services_.lookup)
        if (auto held = lookup->heldKey(session))
            if (auto run = lookup->running(*held))
                candidates.push_back(run->execution.workingDirectory());
    if (session.project())
        candidates.push_back(session.project()->path);
    return candidates;
}

std::optional<std::filesystem::path>
ShellActions::shellFolder(const SessionSummary &session) const {
    std::vector<std::filesystem::path> candidates = shellCandidates(session);
    if (session.machine()) // the folder is on that computer: nothing here can check it
        return candidates.empty() ? std::nullopt
                                  : std::optional<std::filesystem::path>(candidates.front());
    return firstFolder(candidates);
}

std::optional<std::filesystem::path>
ShellActions::firstFolder(const std::vector<std::filesystem::path> &candidates) {
    for (const std::filesystem::path &folder : candidates) {
        // With an error code, is_directory answers false for a missing or unreadable path where
        // the other overload would throw, so the loop goes on to the next candidate.
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            return folder;
    }
    return std::nullopt;
}

// Tells whether a start is worth offering, without touching the disk. newShell can still find that
// none of the folders exists and report that.
bool ShellActions::canOpenShell(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    if (!services_.shells || !lookup)
        return false;
    // A session on another computer needs that computer connected; without a machines model it
    // counts as not connected.
    if (auto machine = session.machine()) {
        const MachinesModel *machines = services_.machines;
        if (!machines || !machines->isConnected(*machine))
            return false;
    }
    return session.workingDirectory() || session.project() || lookup->runningKey(session);
}

bool ShellActions::canOpenShell() const {
    const auto &front = tabs_.openSession();
    return front && canOpenShell(*front);
}

bool ShellActions::canToggleShells() const {
    const auto &front = tabs_.openSession();
    if (!front || !services_.shells)
        return false;
    // Shells already held are asked about first, so they can still be shown or hidden when a new
    // one could not be opened, for example while their computer is disconnected.
    return holdsShells(*front) || canOpenShell(*front);
}

void ShellActions::toggleShells() {
    SessionShells *store = shells();
    auto owner = frontShellOwner();
    if (!store || !owner)
        return;
    // Hidden shells are shown and focused. Visible ones are hidden if they have the keyboard and
    // otherwise are given it, so from the session's terminal the first toggle moves into the shell
    // and the second hides it.
    if (store->hasShells(*owner)) {
        if (store->isHidden(*owner)) {
            store->setHidden(false, *owner);
            focusFrontShell(*owner);
        } else if (shellHasKeyboard && shellHasKeyboard(*owner)) {
            hideShells();
        } else {
            focusFrontShell(*owner);
        }
        return;
    }
    // While the first shell is still starting, another toggle does nothing; without this test a
    // quick second press would start a second shell.
    if (!store->starting().contains(*owner))
        newShell(std::nullopt);
}

void ShellActions::newShell(std::optional<SessionSummary> beside) {
    if (beside) {
        auto front = frontShellOwner();
        // Owner keys are compared, not the summaries, so a session already in front under its
        // tab's key is not opened again.
        if (!front || !(*front == ownerKey(*beside)))
            opening_.open(*beside, true);
    }
    std::optional<SessionSummary> target = beside ? beside : tabs_.openSession();
    SessionShells *store = shells();
    if (!target || !store)
        return;
    // An unconnected computer is reported before any launch is tried. The name falls back to "Its
    // computer" without a machines model and to "another computer" when the model has no badge for
    // the machine.
    if (auto machine = target->machine()) {
        const MachinesModel *machines = services_.machines;
        if (!machines || !machines->isConnected(*machine)) {
            std::string name = "Its computer";
            MachineWording::State state;
            if (machines) {
                auto badge = machines->badges().find(*machine);
                name = badge != machines->badges().end() ? badge->second.name
                                                         : std::string("another computer");
                if (badge != machines->badges().end())
                    state = badge->second.state;
            }
            store->setLaunchFailure(
                CorvaneError::shellNotStarted(MachineWording::notConnectedClause(name, state) +
                                              ", so a terminal can't be opened there."));
            return;
        }
    }
    if (!target->machine()) {
        // The folders of this computer are looked at off the main thread.
        detach(openInFolder(QPointer(this), *target, shellCandidates(*target)), "opening a shell");
        return;
    }
    // For another computer shellFolder takes the first candidate without a disk check, so it does
    // not block and can be called right here.
    startShell(*target, shellFolder(*target));
}

// The target and the candidates are taken by value because the caller's copies are gone by the
// time the disk has answered. Without a background no search is made, and startShell is called
// with no folder.
QCoro::Task<> ShellActions::openInFolder(QPointer<ShellActions> self, SessionSummary target,
                                         std::vector<std::filesystem::path> candidates) {
    Background *background = self->services_.background;
    std::optional<std::filesystem::path> folder;
    if (background) {
        auto looking = [candidates] { return firstFolder(candidates); };
        folder = co_await offMain(*background, std::move(looking));
    }
    if (self)
        self->startShell(target, folder);
}

void ShellActions::startShell(const SessionSummary &target,
                              const std::optional<std::filesystem::path> &folder) {
    SessionShells *store = shells();
    if (!store)
        return;
    // The wording depends on whether the session ever named a working directory: if it did, the
    // folder is said to be gone, otherwise the session is said to have none yet.
    if (!folder) {
        store->setLaunchFailure(CorvaneError::shellNotStarted(
            target.workingDirectory() ? "The session's folder is not there any more."
                                      : "This session has no folder yet."));
        return;
    }
    // The shell is opened under the listed entry's key, the same one ownerKey gives for a listed
    // session, so later lookups find it.
    SessionSummary entry = tabs_.listedEntry(target).value_or(target);
    // The session gets its tab before the shell is opened, so that the shell has one to stand
    // beside.
    if (listForShell)
        listForShell(entry);
    QCoro::Task<std::optional<ExecutionID>> launch =
        store->open(entry.key(), target.provider(), *folder);
    detach(focusNewShell(QPointer(this), std::move(launch)), "opening a shell");
}

// An empty id means that no shell came of the launch, and then nothing is focused.
QCoro::Task<> ShellActions::focusNewShell(QPointer<ShellActions> self,
                                          QCoro::Task<std::optional<ExecutionID>> launch) {
    std::optional<ExecutionID> id = co_await std::move(launch);
    if (!self || !id)
        co_return;
    SessionShells *store = self->shells();
    std::optional<SessionKey> owner = store ? store->owner(*id) : std::nullopt;
    // The user may have changed tabs while the shell was starting. The keyboard moves only if the
    // shell's owner is still the one in front; otherwise it would be pulled away from another
    // session.
    if (owner && owner == self->frontShellOwner()) {
        self->focusShell(*id);
        co_return;
    }
    Log::ui().info(
        "shell focus: the new shell's tab is no longer the one in front; not taking the keyboard");
}

void ShellActions::hideShells() {
    SessionShells *store = shells();
    auto owner = frontShellOwner();
    if (!store || !owner || !store->hasShells(*owner))
        return;
    // Asked before hiding, because a hidden view may no longer hold the keyboard. Only when the
    // shell had it does the terminal get it; otherwise the focus stays where it is.
    const bool hadKeyboard = shellHasKeyboard && shellHasKeyboard(*owner);
    store->setHidden(true, *owner);
    if (hadKeyboard && focusTerminal)
        focusTerminal();
}

// This records a request. The view acts on it and reports back through shellTookFocus, which
// clears it.
void ShellActions::focusShell(const ExecutionID &id) {
    assign(shellToFocus_, std::optional<ExecutionID>(id), &ShellActions::shellToFocusChanged);
}

void ShellActions::focusFrontShell(const SessionKey &owner) {
    SessionShells *store = shells();
    if (!store)
        return;
    if (auto front = store->frontShell(owner))
        focusShell(front->id());
}

void ShellActions::selectShell(const ExecutionID &id) {
    if (SessionShells *store = shells())
        store->select(id);
    focusShell(id);
}

void ShellActions::shellTookFocus(const ExecutionID &id) {
    // Only the shell still waited for clears the request. If A was asked for and then B, a late
    // report from A leaves the request for B standing.
    if (shellToFocus_ == id)
        assign(shellToFocus_, std::optional<ExecutionID>(), &ShellActions::shellToFocusChanged);
}

void ShellActions::toggleShellPlacement() {
    WindowLayout &layout = layout_;
    layout.setShellPlacement(layout.shellPlacement() == WorkspacePlacement::below
                                 ? WorkspacePlacement::beside
                                 : WorkspacePlacement::below);
}

void ShellActions::setShellFraction(double fraction) {
    const double clamped = std::clamp(fraction, WindowLayout::minimumShellFraction,
                                      WindowLayout::maximumShellFraction);
    // Changes of 0.001 or less are dropped, so tiny movements do not reach the layout. With 0.300
    // stored and both values within the limits, 0.3005 is ignored and 0.302 is set.
    if (std::abs(clamped - layout_.shellFraction()) > 0.001)
        layout_.setShellFraction(clamped);
}

void ShellActions::setClosingShells(std::optional<ShellClosing> question) {
    assign(closingShells_, std::move(question), &ShellActions::closingShellsChanged);
}

// An unknown shell, one that has exited and one on this computer all count as within reach. A live
// remote shell is out of reach when its computer is not connected or when there is no machines
// model to ask.
bool ShellActions::isOutOfReach(const ExecutionID &id) const {
    SessionShells *store = shells();
    std::optional<SessionShells::Shell> shell = store ? store->shell(id) : std::nullopt;
    if (!shell || shell->execution.exit())
        return false;
    const ExecutionHost &host = shell->execution.host();
    if (host.kind() != ExecutionHost::Kind::remoteTmux &&
        host.kind() != ExecutionHost::Kind::remoteForeignTmux)
        return false;
    const MachinesModel *machines = services_.machines;
    // Both remote kinds have to name a machine, since it is dereferenced here.
    return !machines || !machines->isConnected(*host.machine());
}

bool ShellActions::hasShellsOutOfReach(const SessionKey &owner) const {
    SessionShells *store = shells();
    if (!store)
        return false;
    std::vector<SessionShells::Shell> list = store->shells(owner);
    // One unreachable shell is enough, and it holds up closing the whole session, because closing
    // ends all of the owner's shells together.
    return std::any_of(list.begin(), list.end(), [this](const SessionShells::Shell &shell) {
        return isOutOfReach(shell.id());
    });
}

bool ShellActions::hasRemoteShells(const SessionKey &owner) const {
    SessionShells *store = shells();
    if (!store)
        return false;
    std::vector<SessionShells::Shell> list = store->shells(owner);
    return std::any_of(list.begin(), list.end(), isRemote);
}

// Answers at once from what the store knows now. For shells on other computers
// busyShellProgramsAsking waits for a fresh answer.
std::vector<std::string> ShellActions::busyShellPrograms(const SessionSummary &session) const {
    SessionShells *store = shells();
    return store ? store->busyPrograms(ownerKey(session)) : std::vector<std::string>{};
}

QCoro::Task<std::vector<std::string>>
ShellActions::busyShellProgramsAsking(SessionSummary session) {
    SessionShells *store = shells();
    if (!store)
        co_return std::vector<std::string>{};
    SessionKey owner = ownerKey(session);
    co_return co_await store->busyProgramsAsking(std::move(owner));
}

// The tests run from cheapest to slowest: reach, then the program the store already knows of, and
// last a query to the other computer, made only for a remote shell. A shell that cannot be reached
// gets a beep and stays.
void ShellActions::closeShell(const ExecutionID &id) {
    SessionShells *store = shells();
    if (!store)
        return;
    std::optional<SessionShells::Shell> shell = store->shell(id);
    if (shell && isOutOfReach(id)) {
        Q_EMIT beeped();
        return;
    }
    if (auto program = store->busyProgram(id)) {
        setClosingShells(ShellClosing{Uuid::random(), id, {*program}});
        return;
    }
    QPointer<ShellActions> self(this);
    ExecutionID closing = id;
    const bool asking = shell && isRemote(*shell);
    detach(closeOne(self, closing, asking), "closing a shell");
}

// With asking set, the program is looked up once more and may raise the question. A confirmed
// question comes in with asking false, so the user is not asked the same thing twice.
QCoro::Task<> ShellActions::closeOne(QPointer<ShellActions> self, ExecutionID id, bool asking) {
    if (!self)
        co_return;
    SessionShells *store = self->shells();
    if (!store)
        co_return;
    if (asking) {
        // Only this shell's own program ends with it; one in a shell beside it goes on.
        std::optional<std::string> program = co_await store->busyProgramAsking(id);
        // The window can close while the other computer answers; the object is tested before its
        // store is fetched again.
        if (!self)
            co_return;
        if (program) {
            self->setClosingShells(ShellClosing{Uuid::random(), id, {*program}});
            co_return;
        }
        store = self->shells();
        if (!store)
            co_return;
    }
    co_await store->close(std::move(id));
}

void ShellActions::closeWithShells(const SessionSummary &session) {
    SessionShells *store = shells();
    const SessionKey owner = ownerKey(session);
    // With no shell and no launch the tab closes directly. A launch under way keeps it open until
    // the shells are dealt with, or the new shell would come up beside a closed tab.
    if (!store || (!store->hasShells(owner) && !store->starting().contains(owner))) {
        if (closeTab)
            closeTab(session);
        return;
    }
    if (hasShellsOutOfReach(owner)) {
        Q_EMIT beeped();
        return;
    }
    std::vector<std::string> busy = store->busyPrograms(owner);
    if (!busy.empty()) {
        // The question carries the whole session, which is how confirmClosingShells knows to end
        // all of its shells and then close the tab.
        setClosingShells(ShellClosing{Uuid::random(), session, std::move(busy)});
        return;
    }
    QPointer<ShellActions> self(this);
    SessionSummary closing = session;
    // One remote shell makes the whole session ask before closing, because programs there may not
    // be known here.
    detach(closeSession(self, closing, hasRemoteShells(owner)), "closing a session's shells");
}

QCoro::Task<> ShellActions::closeSession(QPointer<ShellActions> self, SessionSummary session,
                                         bool asking) {
    if (!self)
        co_return;
    if (asking) {
        SessionSummary asked = session;
        std::vector<std::string> busy = co_await self->busyShellProgramsAsking(std::move(asked));
        if (!self)
            co_return;
        // A program found only by asking leads to the same question as one known beforehand, and
        // nothing is closed until it is answered.
        if (!busy.empty()) {
            self->setClosingShells(ShellClosing{Uuid::random(), session, std::move(busy)});
            co_return;
        }
    }
    co_await self->closeWithShellsNow(std::move(session));
}

QCoro::Task<> ShellActions::closeWithShellsNow(SessionSummary session) {
    QPointer<ShellActions> self(this);
    SessionKey owner = ownerKey(session);
    // Reach is tested again here because the connection may have dropped while the question was
    // open or the other computer was being asked.
    if (hasShellsOutOfReach(owner)) {
        Q_EMIT beeped();
        co_return;
    }
    const bool ended = co_await endShells(std::move(owner));
    // The tab closes only when no shell is left. If the waits ran out, it stays, so that the
    // remaining shells keep their tab.
    if (self && ended && self->closeTab)
        self->closeTab(session);
}

QCoro::Task<bool> ShellActions::endShells(SessionKey owner) {
    QPointer<ShellActions> self(this);
    // The store is fetched anew through the weak pointer at each use, so these lambdas can be
    // called after the window has gone; they then find no store and answer false.
    auto store = [self]() -> SessionShells * { return self ? self->shells() : nullptr; };
    auto pending = [store, owner] {
        SessionShells *shells = store();
        return shells && shells->starting().contains(owner);
    };
    auto remains = [store, owner, pending] {
        SessionShells *shells = store();
        return shells && (shells->hasShells(owner) || pending());
    };
    if (!remains())
        co_return true;
    // A launch under way ends first, so that its shell is closed with the others. The waits are
    // named before the awaits: GCC 12 destroys a lambda temporary of a co_await twice.
    const std::function<bool()> launched = [pending] { return !pending(); };
    co_await awaitShells(launched, launchWait);
    // Reached also when the launch did not settle in time, so the shells that exist are closed all
    // the same. A launch still pending then counts as remaining below and can make the result
    // false.
    if (SessionShells *shells = store()) {
        SessionKey closing = owner;
        co_await shells->closeAll(std::move(closing));
    }
    if (!self)
        co_return false;
    const std::function<bool()> gone = [remains] { return !remains(); };
    co_await awaitShells(gone, hangUpWait);
    // With the window gone remains() answers false, which alone would read as success. Testing
    // self first turns that case into false.
    co_return self && !remains();
}

// Returns when the condition holds, the time is up, or the store or window goes, without telling
// which; the caller has to test its condition again. Without a store or a sleeper it does not wait
// at all.
QCoro::Task<> ShellActions::awaitShells(std::function<bool()> settled, Duration limit) {
    SessionShells *store = shells();
    Sleeper *sleeper = services_.sleeper;
    // The condition is asked before connecting, since a state that is already settled might send
    // no further signal and the wait would then run to its limit.
    if (settled() || !store || !sleeper)
        co_return;
    const Park woken;
    // The lambda holds copies of the condition and of the park, so a signal wakes the same wait
    // that is awaited below.
    auto ask = [settled, woken] {
        if (settled())
            woken.wake();
    };
    // The store tells a launch's end by its launches and a shell's by its shells; the store or
    // this window going ends the wait at once.
    const QMetaObject::Connection connections[] = {
        connect(store, &SessionShells::launchesChanged, this, ask),
        connect(store, &SessionShells::shellsChanged, this, ask),
        connect(store, &QObject::destroyed, this, [woken] { woken.wake(); }),
        connect(this, &QObject::destroyed, store, [woken] { woken.wake(); }),
    };
    TaskSlot limiting(this);
    detach(wakeAfter(*sleeper, limit, limiting.begin(), woken), "timing the end of shells");
    co_await woken;
    // The connections belong to two objects that usually outlive the wait. Left in place, they
    // would pile up with each close and go on asking conditions of waits long over.
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
}

// The park is taken by value and the function is static, so the timer needs nothing from the
// window while it sleeps.
QCoro::Task<> ShellActions::wakeAfter(Sleeper &sleeper, Duration limit, Token token, Park woken) {
    co_await sleeper.sleep(limit, token);
    woken.wake();
}

void ShellActions::confirmClosingShells() {
    // Copied before it is cleared, since clearing empties the member and the scope is still needed
    // below. An answer that arrives with no question open does nothing.
    std::optional<ShellClosing> question = closingShells_;
    if (!question)
        return;
    setClosingShells(std::nullopt);
    QPointer<ShellActions> self(this);
    if (const ExecutionID *id = std::get_if<ExecutionID>(&question->scope)) {
        // The computer may have disconnected while the question was open. closeWithShellsNow makes
        // the same test for a whole session, so the branch below needs none.
        if (isOutOfReach(*id)) {
            Q_EMIT beeped();
            return;
        }
        ExecutionID closing = *id;
        detach(closeOne(self, closing, false), "closing a shell");
        return;
    }
    // Scope has two alternatives and the single shell was handled above, so this get cannot throw.
    SessionSummary session = std::get<SessionSummary>(question->scope);
    detach(closeWithShellsNow(session), "closing a session's shells");
}

} // namespace corvane::ui
