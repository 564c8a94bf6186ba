/*
 * Turns what a connect reported into a verdict on file handling, places each line of a machine's
 * check in its row, and builds the service's refusals. The three parts share no state and can be
 * called in any order. Each choice is a pure function of its input, so equal reports give equal
 * verdicts and a check line's row follows from the alternative it holds.
 */
#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include "CorvaneCore/Remote/Scripts/RemoteFileDialect.h"

namespace corvane::core {

// Tests run from the gravest lack to the mildest and the first that fails decides. A machine with
// neither a digest tool nor a base64 decoder is therefore read-only with noDigestTool, and the
// decoder is named only once a digest tool is there.
RemoteFileSupport RemoteFileSupport::fromReport(const RemoteConnectReport &report) {
    const auto dialect = RemoteFileDialect::fromReport(report);
    if (!dialect)
        return unreadable();
    if (!dialect->digest)
        return readOnly(ReadOnlyCause::noDigestTool);
    if (!dialect->base64Decode)
        return readOnly(ReadOnlyCause::noBase64Decoder);
    // Editing needs both tools; copying attributes is no condition and only sets keepsAccessLists.
    return editable(dialect->copiesAttributes);
}

// Kept by hand in the enum's order: a new Item missing here still compiles. The list is built on
// the first call and lives until exit, so callers may hold the reference.
const std::vector<MachineCheck::Item> &MachineCheck::allItems() {
    static const std::vector<Item> items{
        Item::reachable, Item::system,     Item::thisMac, Item::alreadyAdded, Item::tmux,
        Item::files,     Item::claudeCode, Item::codex,   Item::clock,        Item::runtimeFolder};
    return items;
}

MachineCheck::Item MachineCheck::item() const {
    // One overload per alternative of Value, so a new alternative without one fails to compile.
    // Opposite results share a row: Reachable and Unreachable both give Item::reachable.
    struct Row {
        Item operator()(const Pending &line) const { return line.item; }
        Item operator()(const Reachable &) const { return Item::reachable; }
        Item operator()(const Unreachable &) const { return Item::reachable; }
        Item operator()(const System &) const { return Item::system; }
        Item operator()(const UnsupportedSystem &) const { return Item::system; }
        Item operator()(const NotThisMac &) const { return Item::thisMac; }
        Item operator()(const IsThisMac &) const { return Item::thisMac; }
        Item operator()(const ThisMacUnknown &) const { return Item::thisMac; }
        Item operator()(const NotAddedYet &) const { return Item::alreadyAdded; }
        Item operator()(const AlreadyAdded &) const { return Item::alreadyAdded; }
        Item operator()(const Tmux &) const { return Item::tmux; }
        Item operator()(const Files &) const { return Item::files; }
        // Every provider other than claudeCode lands in the codex row, so a third one would need
        // its own case here.
        Item operator()(const Tool &line) const {
            return line.provider == ProviderID::claudeCode ? Item::claudeCode : Item::codex;
        }
        Item operator()(const Clock &) const { return Item::clock; }
        Item operator()(const RuntimeFolder &) const { return Item::runtimeFolder; }
    };
    return std::visit(Row{}, value_);
}

MachineServiceError::MachineServiceError(Kind kind, std::string description,
                                         std::vector<SessionKey> sessions)
    : kind_(kind), description_(std::move(description)), sessions_(std::move(sessions)) {}

MachineServiceError MachineServiceError::notChecked(std::string destination) {
    return {Kind::notChecked, destination + " has not passed its checks"};
}

MachineServiceError MachineServiceError::alreadyAdded(const MachineID &machine) {
    return {Kind::alreadyAdded, "that's " + machine.rawValue() + ", which is already added"};
}

MachineServiceError MachineServiceError::unknownMachine(const MachineID &machine) {
    return {Kind::unknownMachine, "no computer " + machine.rawValue()};
}

MachineServiceError MachineServiceError::sessionsRunning(std::vector<SessionKey> sessions) {
    // The count is read before the list is moved into the error; three keys give "3 sessions are
    // running there".
    std::string description = std::to_string(sessions.size()) + " sessions are running there";
    return {Kind::sessionsRunning, std::move(description), std::move(sessions)};
}

MachineServiceError MachineServiceError::unusableDestination(std::string destination) {
    return {Kind::unusableDestination, destination + " is not a destination ssh can be given"};
}

} // namespace corvane::core
