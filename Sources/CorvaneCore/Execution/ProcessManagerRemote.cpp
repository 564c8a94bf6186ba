/*
 * Passes calls through to remote_, or to static functions of RemoteExecutionHost, with the
 * arguments and results unchanged. No lock is taken and no other state of the manager is read
 * here, so checks and ordering rules belong behind these calls, and an added check here would not
 * cover code that calls remote_ directly, as discard, closeView and ownPane do.
 */
#include "CorvaneCore/Execution/ProcessManager.h"

// The manager's remote operations, as its callers know them, handed to its remote host.
namespace corvane::core {

void ProcessManager::machineConnected(const RemoteHostLink &link,
                                      const RemoteHostedListing &listing) {
    remote_.machineConnected(link, listing);
}

void ProcessManager::machineDisconnected(const MachineID &machine) {
    remote_.machineDisconnected(machine);
}

std::vector<SessionKey> ProcessManager::runningSessions(const MachineID &machine) {
    return remote_.runningSessions(machine);
}

std::vector<std::int32_t> ProcessManager::connectionBoundShells(const MachineID &machine) {
    return remote_.connectionBoundShells(machine);
}

// An absent reach is passed on as absent; nothing is filled in for it here.
void ProcessManager::machineRemoved(const MachineID &machine, bool stoppingSessions,
                                    const std::optional<RemoteRemovalReach> &reach) {
    remote_.machineRemoved(machine, stoppingSessions, reach);
}

// There are three answers, and an empty one is not a no: test for a value before reading the bool.
std::optional<bool> ProcessManager::holdsSessionsInTmux(const MachineID &machine) const {
    return remote_.holdsSessionsInTmux(machine);
}

std::optional<TmuxServer> ProcessManager::remoteServer(const MachineID &machine) const {
    return remote_.remoteServer(machine);
}

void ProcessManager::tellMirror(const MachineID &machine) {
    remote_.tellMirror(machine);
}

std::optional<std::string> ProcessManager::attachCommand(const ExecutionID &id) const {
    return remote_.attachCommand(id);
}

Stream<RemoteHostingEvent> ProcessManager::remoteEvents() {
    return remote_.remoteEvents();
}

HistoryControl ProcessManager::remoteHistory(const MachineID &machine, const std::string &session) {
    return remote_.remoteHistory(machine, session);
}

// Static on the host, like minimalEnvironment and canView below: the answer depends on the
// arguments alone and not on which machines this manager knows.
std::string ProcessManager::loginShell(const RemoteHostLink &link) {
    return RemoteExecutionHost::loginShell(link);
}

std::optional<std::filesystem::path> ProcessManager::shellProgram(const MachineID &machine) const {
    return remote_.shellProgram(machine);
}

// Handed on by reference without a copy, so the list has to stay owned by the host's type.
const std::vector<std::string> &ProcessManager::minimalEnvironmentNames() {
    return RemoteExecutionHost::minimalEnvironmentNames();
}

std::string ProcessManager::minimalEnvironment(std::string_view env, std::string_view sed,
                                               std::string_view defaults) {
    return RemoteExecutionHost::minimalEnvironment(env, sed, defaults);
}

std::optional<std::string> ProcessManager::remoteForegroundProgram(const Execution &execution) {
    return remote_.remoteForegroundProgram(execution);
}

void ProcessManager::moveRemoteShell(const std::string &session, const SessionKey &key,
                                     const MachineID &machine) {
    remote_.moveRemoteShell(session, key, machine);
}

// The connection number travels with the call, as it does in receive, receiveForeign and
// checkForeignProcess, so that work begun for one connection can be told from work for a later
// one.
void ProcessManager::writePendingMoves(const MachineID &machine, std::int64_t connection) {
    remote_.writePendingMoves(machine, connection);
}

void ProcessManager::receive(const HostingTick &tick, const MachineID &machine,
                             std::int64_t connection) {
    remote_.receive(tick, machine, connection);
}

// discard takes the same route to the navigator when it closes a view of the person's tmux on a
// machine, and does nothing when the answer is null.
std::shared_ptr<const TmuxNavigator>
ProcessManager::personsNavigator(const MachineID &machine) const {
    return remote_.personsNavigator(machine);
}

std::optional<std::string>
ProcessManager::remotePaneAddress(const ProcessRef &process,
                                  const std::optional<std::string> &recorded) {
    return remote_.remotePaneAddress(process, recorded);
}

bool ProcessManager::canView(const TmuxNavigator::Target &target) {
    return RemoteExecutionHost::canView(target);
}

// The counterpart of openView for a pane on a machine: it takes a ProcessRef, which carries the
// machine, where openView takes a bare local pid.
Execution ProcessManager::openRemoteView(const std::string &address, const ProcessRef &process,
                                         ProviderID provider,
                                         const std::filesystem::path &workingDirectory) {
    return remote_.openRemoteView(address, process, provider, workingDirectory);
}

// closeView ends a remoteForeign view by the same call, so both routes behave alike.
void ProcessManager::endForeignView(const ExecutionID &id) {
    remote_.endForeignView(id);
}

HistoryControl ProcessManager::remoteForeignHistory(const MachineID &machine,
                                                    const std::string &address) {
    return remote_.remoteForeignHistory(machine, address);
}

// An absent map differs from an empty one: the first brings no list of agents, the second a list
// with none in it. Keep the optional when passing it on.
void ProcessManager::receiveForeign(
    const std::optional<std::map<std::int32_t, std::string>> &agents, const MachineID &machine,
    std::int64_t connection) {
    remote_.receiveForeign(agents, machine, connection);
}

void ProcessManager::checkForeignProcess(const ExecutionID &id, std::int64_t connection) {
    remote_.checkForeignProcess(id, connection);
}

void ProcessManager::reattachForeignView(const ExecutionID &id) {
    remote_.reattachForeignView(id);
}

void ProcessManager::foreignViewsConnected(const MachineID &machine) {
    remote_.foreignViewsConnected(machine);
}

void ProcessManager::foreignViewsRemoved(const MachineID &machine) {
    remote_.foreignViewsRemoved(machine);
}

} // namespace corvane::core
