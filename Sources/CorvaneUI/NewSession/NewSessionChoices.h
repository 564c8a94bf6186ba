#pragma once

#include "model/MachineID.h"
#include "model/ProviderID.h"
#include "model/ProviderInstance.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace corvane::ui {

class AgentInstallations;

// Whether an agent can run where the new session would start.
class NewSessionAgentStatus {
public:
    struct Unusable {
        std::string reason;
        bool operator==(const Unusable &) const = default;
    };
    struct Ready {
        bool operator==(const Ready &) const = default;
    };
    struct Checking {
        bool operator==(const Checking &) const = default;
    };
    struct Updating {
        bool operator==(const Updating &) const = default;
    };
    struct NotInstalled {
        // Where this computer's agent was looked for (the login shell's PATH), when known.
        std::optional<std::string> searchedPath;
        bool operator==(const NotInstalled &) const = default;
    };
    using Value = std::variant<Unusable, Ready, Checking, Updating, NotInstalled>;

    NewSessionAgentStatus() : value_(Checking{}) {}
    explicit NewSessionAgentStatus(Value value) : value_(std::move(value)) {}
    static NewSessionAgentStatus unusable(std::string reason) {
        return NewSessionAgentStatus(Value(Unusable{std::move(reason)}));
    }
    static NewSessionAgentStatus ready() { return NewSessionAgentStatus(Value(Ready{})); }
    static NewSessionAgentStatus checking() { return NewSessionAgentStatus(Value(Checking{})); }
    static NewSessionAgentStatus updating() { return NewSessionAgentStatus(Value(Updating{})); }
    static NewSessionAgentStatus notInstalled(std::optional<std::string> searchedPath = {}) {
        return NewSessionAgentStatus(Value(NotInstalled{std::move(searchedPath)}));
    }

    // An agent on this computer as the runner's installations know it; without them (no runner)
    // nothing can run.
    static NewSessionAgentStatus of(const ProviderInstance &instance,
                                    const AgentInstallations *installations);

    bool isReady() const { return std::holds_alternative<Ready>(value_); }
    // Checking and updating end by themselves: the form shows a spinner for them.
    bool isTransient() const {
        return std::holds_alternative<Checking>(value_) || std::holds_alternative<Updating>(value_);
    }

    // The sentence shown under the agent picker; none for a ready agent. `computer` is the
    // chosen remote computer's name, none for this computer.
    std::optional<std::string> reason(ProviderID agent,
                                      const std::optional<std::string> &computer) const;

    bool operator==(const NewSessionAgentStatus &) const = default;

private:
    Value value_;
};

// One entry of the computer picker.
struct NewSessionMachineChoice {
    std::optional<MachineID> machine;
    std::string title;
    std::string icon;
    bool isEnabled = true;

    // The computer's identity text; empty for this computer.
    std::string id() const { return machine ? machine->rawValue() : std::string(); }
    bool operator==(const NewSessionMachineChoice &) const = default;
};

// The note that a session on the chosen computer would not be kept running there.
struct NewSessionHoldNote {
    std::string icon;
    std::string text;
    bool operator==(const NewSessionHoldNote &) const = default;
};

namespace NewSessionRules {

// Start Session is possible exactly with a folder, a ready agent and nothing against the
// computer.
bool canStart(const std::optional<std::filesystem::path> &directory,
              const NewSessionAgentStatus &status, const std::optional<std::string> &machineNote);

// A local path with the home folder shown as "~"; a sibling whose name merely begins like the
// home folder's keeps its full path.
std::string abbreviated(const std::filesystem::path &folder, const std::string &home);
// The same against the user's home folder.
std::string abbreviated(const std::filesystem::path &folder);

} // namespace NewSessionRules

} // namespace corvane::ui
