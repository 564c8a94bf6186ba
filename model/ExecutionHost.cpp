/*
 * Describes where a process is held and answers questions about it by kind. Each factory sets the
 * kind and just the fields that kind uses, and the private constructor keeps other code from
 * making a different pairing. This is why attachCommand can read socket and session without
 * testing them.
 */
#include "model/ExecutionHost.h"

#include "model/CanonicalText.h"
#include "model/Hashing.h"
#include "model/ShellQuoting.h"
#include "model/Unicode.h"

namespace corvane {

namespace {

using canonicalText::sameText;
using canonicalText::hashText;

} // namespace

ExecutionHost ExecutionHost::inProcess() {
    return ExecutionHost(Kind::inProcess);
}

ExecutionHost ExecutionHost::tmux(std::string socket, std::string session) {
    ExecutionHost host(Kind::tmux);
    host.socket_ = std::move(socket);
    host.session_ = std::move(session);
    return host;
}

ExecutionHost ExecutionHost::foreignTmux(std::string address) {
    ExecutionHost host(Kind::foreignTmux);
    host.address_ = std::move(address);
    return host;
}

ExecutionHost ExecutionHost::remoteTmux(MachineID machine, std::string socket,
                                        std::string session) {
    ExecutionHost host(Kind::remoteTmux);
    host.machine_ = std::move(machine);
    host.socket_ = std::move(socket);
    host.session_ = std::move(session);
    return host;
}

ExecutionHost ExecutionHost::remoteForeignTmux(MachineID machine, std::string address) {
    ExecutionHost host(Kind::remoteForeignTmux);
    host.machine_ = std::move(machine);
    host.address_ = std::move(address);
    return host;
}

ExecutionHost ExecutionHost::remoteDirect(MachineID machine) {
    ExecutionHost host(Kind::remoteDirect);
    host.machine_ = std::move(machine);
    return host;
}

// The test names the exceptions, so a new kind counts as outliving the application until it is
// added here.
bool ExecutionHost::outlivesTheApp() const {
    return kind_ != Kind::inProcess && kind_ != Kind::remoteDirect;
}

// Names the exceptions too: inProcess, tmux, remoteTmux and remoteDirect give true.
bool ExecutionHost::isCorvanes() const {
    return kind_ != Kind::foreignTmux && kind_ != Kind::remoteForeignTmux;
}

std::optional<std::string> ExecutionHost::attachCommand() const {
    // A remoteTmux host also has a socket and a session, but the command would look for that
    // socket on this computer, so it gets none.
    if (kind_ != Kind::tmux)
        return std::nullopt;
    // Both words come from outside the command: each is quoted, whatever it holds.
    return "tmux -S " + shellQuoted(*socket_) + " attach -t " + shellQuoted(*session_);
}

bool ExecutionHost::operator==(const ExecutionHost &other) const {
    return kind_ == other.kind_ && machine_ == other.machine_ && sameText(socket_, other.socket_) &&
           sameText(session_, other.session_) && sameText(address_, other.address_);
}

} // namespace corvane

std::size_t
std::hash<corvane::ExecutionHost>::operator()(const corvane::ExecutionHost &host) const noexcept {
    std::size_t seed = corvane::hashValues(static_cast<int>(host.kind()));
    // No mark for absence is needed, as the kind hashed above already tells whether a machine is
    // set.
    if (host.machine())
        corvane::hashCombine(seed, *host.machine());
    // Equality compares these texts with sameText, so they go through its partner hashText rather
    // than a plain string hash.
    corvane::hashText(seed, host.socket());
    corvane::hashText(seed, host.session());
    corvane::hashText(seed, host.address());
    return seed;
}
