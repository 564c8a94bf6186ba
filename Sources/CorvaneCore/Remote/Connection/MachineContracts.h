#pragma once

#include "CorvaneCore/Remote/Connection/NoSSHAnswer.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "model/Date.h"
#include "model/Machine.h"
#include "model/MachineID.h"
#include "model/ProjectFileError.h"
#include "model/ProviderID.h"
#include "model/SessionKey.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::core {

// Why a machine needs a person before it can connect.
struct MachineAttention {
    enum class Kind { signIn, differentMachine, unsafeControlFolder, unsupported };
    Kind kind = Kind::signIn;
    std::string reason;
    bool operator==(const MachineAttention &) const = default;
};

// The connection state of one machine.
struct MachineState {
    enum class Kind { off, connecting, connected, needsYou, unreachable };

    static MachineState off() { return of(Kind::off); }
    static MachineState connecting() { return of(Kind::connecting); }
    static MachineState connected() { return of(Kind::connected); }
    static MachineState needsYou(MachineAttention attention) {
        MachineState state = of(Kind::needsYou);
        state.attention = std::move(attention);
        return state;
    }
    static MachineState unreachable(Date since, std::string reason) {
        MachineState state = of(Kind::unreachable);
        state.since = since;
        state.reason = std::move(reason);
        return state;
    }

    Kind kind = Kind::off;
    // needsYou only.
    MachineAttention attention;
    // unreachable only: when the spell began and the text shown.
    Date since;
    std::string reason;

    bool operator==(const MachineState &) const = default;

private:
    static MachineState of(Kind kind) {
        MachineState state;
        state.kind = kind;
        return state;
    }
};

// One agent's program on a machine.
struct RemoteTool {
    std::optional<std::string> path;
    std::optional<std::string> version;
    bool isOverride = false;
    bool runsInBackgroundService = false;
    bool operator==(const RemoteTool &) const = default;
};

// Whether the machine's tmux can hold the application's sessions there.
struct RemoteTmuxSupport {
    enum class Kind { holds, missing, tooOld, unusable };
    // What an older tmux cannot give to the sessions it holds.
    enum class TmuxLoss { links, themeQueries, deadPaneLine };

    static RemoteTmuxSupport holds(std::string version, std::string path,
                                   std::vector<TmuxLoss> losses) {
        RemoteTmuxSupport support = of(Kind::holds, std::move(version));
        support.path = std::move(path);
        support.losses = std::move(losses);
        return support;
    }
    static RemoteTmuxSupport missing() { return of(Kind::missing, {}); }
    static RemoteTmuxSupport tooOld(std::string version) {
        return of(Kind::tooOld, std::move(version));
    }
    static RemoteTmuxSupport unusable(std::string version, std::string reason) {
        RemoteTmuxSupport support = of(Kind::unusable, std::move(version));
        support.reason = std::move(reason);
        return support;
    }

    Kind kind = Kind::missing;
    // Without its leading "tmux "; for holds, tooOld and unusable.
    std::string version;
    // holds only.
    std::string path;
    std::vector<TmuxLoss> losses;
    // unusable only: a sentence for the person.
    std::string reason;

    bool operator==(const RemoteTmuxSupport &) const = default;

private:
    static RemoteTmuxSupport of(Kind kind, std::string version) {
        RemoteTmuxSupport support;
        support.kind = kind;
        support.version = std::move(version);
        return support;
    }
};

// How files on the machine can be handled.
struct RemoteFileSupport {
    enum class Kind { editable, readOnly, unreadable };

    static RemoteFileSupport editable(bool keepsAccessLists) {
        return {Kind::editable, keepsAccessLists, ReadOnlyCause::noDigestTool};
    }
    static RemoteFileSupport readOnly(ReadOnlyCause cause) {
        return {Kind::readOnly, false, cause};
    }
    static RemoteFileSupport unreadable() {
        return {Kind::unreadable, false, ReadOnlyCause::noDigestTool};
    }
    // The decision from the report's file dialect; the runtime folder does not enter it.
    static RemoteFileSupport fromReport(const RemoteConnectReport &report);

    Kind kind = Kind::unreadable;
    bool keepsAccessLists = false;
    ReadOnlyCause cause = ReadOnlyCause::noDigestTool;

    bool operator==(const RemoteFileSupport &) const = default;
};

// What a connect learned of a machine.
struct MachineFacts {
    std::string system;
    std::string systemName;
    std::string user;
    std::string home;
    RemoteTmuxSupport tmux;
    std::map<ProviderID, RemoteTool> tools;
    std::optional<std::string> gitPath;
    // Seconds the machine's clock is ahead of this computer's.
    double clockSkew = 0;
    Date connectedAt;
    bool operator==(const MachineFacts &) const = default;
};

// One line of a machine's check.
class MachineCheck {
public:
    // The rows of the check, in their order.
    enum class Item {
        reachable,
        system,
        thisMac,
        alreadyAdded,
        tmux,
        files,
        claudeCode,
        codex,
        clock,
        runtimeFolder
    };
    static const std::vector<Item> &allItems();

    struct Pending {
        Item item;
        bool operator==(const Pending &) const = default;
    };
    struct Reachable {
        std::string user;
        std::chrono::nanoseconds elapsed;
        std::optional<std::string> home;
        bool operator==(const Reachable &) const = default;
    };
    struct Unreachable {
        std::string lastLine;
        bool needsSignIn = false;
        // Set when nothing at the address and port spoke ssh.
        std::optional<NoSSHAnswer> noSSH;
        bool operator==(const Unreachable &) const = default;
    };
    struct System {
        std::string system;
        std::string systemName;
        bool operator==(const System &) const = default;
    };
    struct UnsupportedSystem {
        std::string os;
        bool busybox = false;
        bool operator==(const UnsupportedSystem &) const = default;
    };
    struct NotThisMac {
        bool operator==(const NotThisMac &) const = default;
    };
    struct IsThisMac {
        bool operator==(const IsThisMac &) const = default;
    };
    struct ThisMacUnknown {
        std::string reason;
        bool operator==(const ThisMacUnknown &) const = default;
    };
    struct NotAddedYet {
        bool operator==(const NotAddedYet &) const = default;
    };
    struct AlreadyAdded {
        MachineID machine;
        bool operator==(const AlreadyAdded &) const = default;
    };
    struct Tmux {
        RemoteTmuxSupport support;
        bool operator==(const Tmux &) const = default;
    };
    struct Files {
        RemoteFileSupport support;
        bool operator==(const Files &) const = default;
    };
    struct Tool {
        ProviderID provider;
        RemoteTool tool;
        bool operator==(const Tool &) const = default;
    };
    struct Clock {
        double skew = 0;
        bool operator==(const Clock &) const = default;
    };
    struct RuntimeFolder {
        std::string path;
        bool terminalSafe = false;
        // Found gone since the connect that made it; the next connect makes it again.
        bool gone = false;
        bool operator==(const RuntimeFolder &) const = default;
    };
    using Value = std::variant<Pending, Reachable, Unreachable, System, UnsupportedSystem,
                               NotThisMac, IsThisMac, ThisMacUnknown, NotAddedYet, AlreadyAdded,
                               Tmux, Files, Tool, Clock, RuntimeFolder>;

    MachineCheck(Value value) : value_(std::move(value)) {}
    const Value &value() const { return value_; }
    // The row this line fills.
    Item item() const;

    bool operator==(const MachineCheck &) const = default;

private:
    Value value_;
};

// One event of a running computer check.
struct MachineCheckEvent {
    struct Line {
        MachineCheck check;
        bool operator==(const Line &) const = default;
    };
    struct NeedsSignIn {
        std::string lastLine;
        bool operator==(const NeedsSignIn &) const = default;
    };
    struct Finished {
        bool canAdd = false;
        std::optional<std::string> identity;
        std::string suggestedName;
        bool operator==(const Finished &) const = default;
    };
    std::variant<Line, NeedsSignIn, Finished> value;
    bool operator==(const MachineCheckEvent &) const = default;
};

// How far a machine's transcript mirror has come.
struct MirrorProgress {
    int filesTotal = 0;
    int filesDone = 0;
    std::int64_t bytesOnDisk = 0;
    bool hasCompleteListing = false;
    bool isFirstSyncDone = false;
    bool operator==(const MirrorProgress &) const = default;
};

// What the remote machines service publishes for one machine.
struct MachineStatus {
    Machine machine;
    MachineState state;
    std::optional<MachineFacts> facts;
    std::vector<MachineCheck> checklist;
    MirrorProgress mirror;
    bool hasIndexSettled = false;

    const MachineID &id() const { return machine.id(); }
    bool operator==(const MachineStatus &) const = default;
};

// One edit of a machine's settings.
struct MachineChange {
    struct Name {
        std::string name;
        bool operator==(const Name &) const = default;
    };
    struct Icon {
        std::string icon;
        bool operator==(const Icon &) const = default;
    };
    struct Destination {
        std::string destination;
        bool operator==(const Destination &) const = default;
    };
    struct AutoConnect {
        bool autoConnect = false;
        bool operator==(const AutoConnect &) const = default;
    };
    // Absent path: the override is cleared.
    struct Executable {
        ProviderID provider;
        std::optional<std::string> path;
        bool operator==(const Executable &) const = default;
    };
    std::variant<Name, Icon, Destination, AutoConnect, Executable> value;
    bool operator==(const MachineChange &) const = default;
};

// What removing a machine would touch, prepared before the person confirms.
struct MachineRemoval {
    int sessionCount = 0;
    std::int64_t mirrorBytes = 0;
    std::vector<SessionKey> running;
    bool isReachable = false;
    MachineState state;
    std::vector<std::string> busyShells;
    bool operator==(const MachineRemoval &) const = default;
};

// The answer to checking an agent's executable path on a machine.
struct RemoteExecutableCheck {
    struct Found {
        RemoteTool tool;
        bool operator==(const Found &) const = default;
    };
    struct NotThere {
        bool operator==(const NotThere &) const = default;
    };
    struct Unknown {
        std::string reason;
        bool operator==(const Unknown &) const = default;
    };
    std::variant<Found, NotThere, Unknown> value;
    bool operator==(const RemoteExecutableCheck &) const = default;
};

// Whether a folder exists on a machine.
struct RemoteFolderAnswer {
    struct Exists {
        std::string path;
        bool operator==(const Exists &) const = default;
    };
    struct Missing {
        bool operator==(const Missing &) const = default;
    };
    struct Unknown {
        std::string reason;
        bool operator==(const Unknown &) const = default;
    };
    std::variant<Exists, Missing, Unknown> value;
    bool operator==(const RemoteFolderAnswer &) const = default;
};

// An interactive ssh sign-in for a terminal. `masterIsUp` may be called from any thread,
// again and again while the person answers ssh.
struct SignInCommand {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::function<bool()> masterIsUp;
};

// The remote machines service's refusals.
class MachineServiceError : public std::exception {
public:
    enum class Kind {
        notChecked,
        alreadyAdded,
        unknownMachine,
        sessionsRunning,
        unusableDestination
    };

    static MachineServiceError notChecked(std::string destination);
    static MachineServiceError alreadyAdded(const MachineID &machine);
    static MachineServiceError unknownMachine(const MachineID &machine);
    static MachineServiceError sessionsRunning(std::vector<SessionKey> sessions);
    static MachineServiceError unusableDestination(std::string destination);

    Kind kind() const { return kind_; }
    const std::vector<SessionKey> &sessions() const { return sessions_; }
    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

private:
    MachineServiceError(Kind kind, std::string description, std::vector<SessionKey> sessions = {});
    Kind kind_;
    std::string description_;
    std::vector<SessionKey> sessions_;
};

} // namespace corvane::core

template <> struct corvane::RawValues<corvane::core::RemoteTmuxSupport::TmuxLoss> {
    using E = corvane::core::RemoteTmuxSupport::TmuxLoss;
    static constexpr std::string_view typeName = "RemoteTmuxSupport.TmuxLoss";
    static constexpr std::array table{std::pair{E::links, "links"},
                                      std::pair{E::themeQueries, "themeQueries"},
                                      std::pair{E::deadPaneLine, "deadPaneLine"}};
};
