#include "CorvaneCore/Remote/Machines/RemoteMachines.h"

#include "CorvaneCore/Remote/Connection/ControlDirectory.h"
#include "CorvaneCore/Remote/Connection/MachineConnectReading.h"
#include "CorvaneCore/Remote/Connection/ThisComputer.h"
#include "CorvaneCore/Remote/Machines/RemoteMachinesEntry.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane::core {

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr auto queryTimeout = 5s;
constexpr auto masterDeadline = 30s;
constexpr auto signInWait = 900s;
constexpr auto signInPause = 500ms;

MachineCheckEvent line(MachineCheck check) {
    return {MachineCheckEvent::Line{std::move(check)}};
}

MachineCheckEvent unreachableLine(std::string text, bool needsSignIn = false,
                                  std::optional<NoSSHAnswer> noSSH = std::nullopt) {
    return line(
        MachineCheck(MachineCheck::Unreachable{std::move(text), needsSignIn, std::move(noSSH)}));
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool sameIgnoringCase(const std::string &left, const std::string &right) {
    return std::equal(
        left.begin(), left.end(), right.begin(), right.end(),
        [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// The question whether the connection's master is up already.
Command masterQuery(const SSHTransport &transport,
                    const std::map<std::string, std::string> &environment) {
    Command query;
    query.executable = transport.executable;
    query.arguments = transport.checkArguments();
    query.environment = environment;
    query.timeout = queryTimeout;
    query.outputLimit = 16 * 1024 * 1024;
    query.inheritsEnvironment = true;
    return query;
}

// Brings the connection's master up, waiting for a sign-in when ssh asks for one; false when
// the check cannot go on.
bool masterReady(const SSHTransport &transport, const Command &query, CommandRunning &local,
                 Clock &clock, StreamContinuation<MachineCheckEvent> &events,
                 const std::stop_token &stop) {
    const auto masterIsUp = [&] {
        try {
            return local.run(query).exitCode == 0;
        } catch (const std::exception &) {
            return false;
        }
    };
    if (masterIsUp())
        return true;
    const auto start = MachineConnection::startMaster(transport, local, masterDeadline, stop);
    if (start.kind == MachineConnection::MasterStart::Kind::failed) {
        events.yield(unreachableLine(start.text, false, start.noSSH));
        return false;
    }
    if (start.kind == MachineConnection::MasterStart::Kind::needsYou) {
        events.yield(unreachableLine(start.text, true));
        events.yield({MachineCheckEvent::NeedsSignIn{start.text}});
        const auto deadline = Steady::now() + signInWait;
        while (true) {
            if (stop.stop_requested() || Steady::now() >= deadline)
                return false;
            if (masterIsUp())
                return true;
            clock.sleep(signInPause, stop);
        }
    }
    return true;
}

} // namespace

Stream<MachineCheckEvent> RemoteMachines::check(const std::string &destination) {
    auto [stream, events] = Stream<MachineCheckEvent>::make();
    stream.adopt(
        std::jthread([weak = weak_from_this(), destination, events](std::stop_token stop) mutable {
            if (const auto service = weak.lock())
                service->runCheck(destination, events, stop);
            events.finish();
        }));
    return std::move(stream);
}

std::optional<std::string> RemoteMachines::thisComputer() {
    {
        std::lock_guard guard(lock_);
        if (cachedThisComputer_)
            return cachedThisComputer_;
    }
    auto identity = parts_.thisComputer ? parts_.thisComputer() : core::ThisComputer::hardware();
    if (identity) {
        std::lock_guard guard(lock_);
        cachedThisComputer_ = identity;
    }
    return identity;
}

// Whether the computer checked is this one, as far as both say which computer they are.
MachineCheck RemoteMachines::thisComputerLine(const std::optional<RemoteIdentity> &identity) {
    if (!identity)
        return MachineCheck(
            MachineCheck::ThisMacUnknown{"the computer did not say which computer it is"});
    const auto here = thisComputer();
    if (!here)
        return MachineCheck(
            MachineCheck::ThisMacUnknown{"this computer's own hardware id could not be read"});
    if (sameIgnoringCase(*here, identity->hardwarePart()))
        return MachineCheck(MachineCheck::IsThisMac{});
    return MachineCheck(MachineCheck::NotThisMac{});
}

MachineCheck RemoteMachines::alreadyAddedLine(const std::optional<RemoteIdentity> &identity) const {
    if (!identity)
        return MachineCheck(MachineCheck::NotAddedYet{});
    std::vector<Machine> stored;
    try {
        stored = parts_.store->machines();
    } catch (const std::exception &) {
    }
    const auto text = identity->description();
    const auto found = std::find_if(stored.begin(), stored.end(), [&](const Machine &machine) {
        return machine.identity() == text;
    });
    if (found != stored.end())
        return MachineCheck(MachineCheck::AlreadyAdded{found->id()});
    return MachineCheck(MachineCheck::NotAddedYet{});
}

void RemoteMachines::runCheck(const std::string &destination,
                              StreamContinuation<MachineCheckEvent> events, std::stop_token stop) {
    const std::string suggested = SSHTransport::suggestedName(destination);
    const auto cannotAdd = [&] {
        events.yield({MachineCheckEvent::Finished{false, std::nullopt, suggested}});
    };
    for (const auto item : MachineCheck::allItems())
        events.yield(line(MachineCheck(MachineCheck::Pending{item})));
    if (!SSHTransport::isUsableDestination(destination)) {
        events.yield(unreachableLine("\u201c" + destination +
                                     "\u201d is not a destination ssh can be given"));
        return cannotAdd();
    }
    try {
        ControlDirectory::prepare(parts_.configuration.controlDirectory);
    } catch (const ControlDirectory::Refusal &refusal) {
        events.yield(
            unreachableLine(withoutTrailingSlashes(parts_.configuration.controlDirectory.string()) +
                            " " + refusal.description()));
        return cannotAdd();
    }

    const auto environment = loginEnvironment();
    const SSHTransport transport{parts_.configuration.ssh, destination,
                                 parts_.configuration.controlDirectory, environment};
    const auto started = Steady::now();
    if (!masterReady(transport, masterQuery(transport, environment), *parts_.local, *parts_.clock,
                     events, stop))
        return cannotAdd();
    const auto elapsed = Steady::now() - started;

    SSHCommandRunner runner(transport, parts_.local);
    const auto reading = MachineReading::readMachine(runner, installID(), std::nullopt,
                                                     parts_.configuration.asksCodexAppServer,
                                                     ConnectScript::Reach::lookOnly(), {});
    if (!reading.isRead()) {
        events.yield(unreachableLine(reading.unreachable()));
        return cannotAdd();
    }
    const RemoteConnectReport &report = reading.read().report;
    const std::optional<std::string> home =
        report.home ? std::optional(withoutTrailingSlashes(*report.home)) : std::nullopt;
    events.yield(line(MachineCheck(MachineCheck::Reachable{
        report.user.value_or(""), std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed),
        home})));
    events.yield(line(MachineConnectReading::systemLine(report)));

    const auto &identity = report.identity;
    const bool usable = identity && !MachineConnectReading::systemRefusal(report);
    const MachineCheck thisMacLine = thisComputerLine(identity);
    events.yield(line(thisMacLine));
    const MachineCheck addedLine = alreadyAddedLine(identity);
    events.yield(line(addedLine));

    const bool canAdd = usable &&
                        std::holds_alternative<MachineCheck::NotThisMac>(thisMacLine.value()) &&
                        std::holds_alternative<MachineCheck::NotAddedYet>(addedLine.value());

    std::map<ProviderID, RemoteTool> tools;
    if (usable) {
        const auto probed = MachineReading::probeTools(runner, report, {});
        if (!probed.isRead()) {
            events.yield(unreachableLine(probed.unreachable()));
            return cannotAdd();
        }
        tools = probed.read().tools;
    }
    const auto facts = MachineReading::facts(report, tools, parts_.clock->now());
    for (auto &checkLine : MachineConnectReading::checklist(facts, report))
        events.yield(line(std::move(checkLine)));

    if (!identity)
        return cannotAdd();
    {
        std::lock_guard guard(lock_);
        checked_[destination] = Checked{identity->description(), canAdd};
    }
    events.yield({MachineCheckEvent::Finished{canAdd, identity->description(), suggested}});
}

MachineID RemoteMachines::add(const std::string &destination, const std::string &name,
                              const std::string &icon) {
    std::string identity;
    {
        std::lock_guard guard(lock_);
        const auto note = checked_.find(destination);
        if (note == checked_.end() || !note->second.canAdd)
            throw MachineServiceError::notChecked(destination);
        identity = note->second.identity;
    }
    for (const auto &stored : parts_.store->machines())
        if (stored.identity() == identity)
            throw MachineServiceError::alreadyAdded(stored.id());
    const Machine machine(identity, name, destination, icon, true, {}, parts_.clock->now());
    parts_.store->saveMachine(machine);
    {
        std::lock_guard guard(lock_);
        checked_.erase(destination);
    }
    makeEntry(machine);
    publish();
    if (const auto made = entry(machine.id()))
        made->connection->connect();
    return machine.id();
}

} // namespace corvane::core
