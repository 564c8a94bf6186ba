#pragma once

#include "CorvaneCore/Remote/Hosting/HostedPane.h"
#include "CorvaneCore/Remote/Hosting/RemoteHeldTmux.h"
#include "CorvaneCore/Remote/Hosting/RemoteSystem.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "CorvaneCore/System/StopMode.h"
#include "model/Bytes.h"
#include "model/ExecutionID.h"
#include "model/ExecutionOrigin.h"
#include "model/LaunchSpec.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace corvane::core {

// Builders of the POSIX sh scripts that session hosting runs on a machine, and parsers of what
// they print. Pure: no state, no input or output; callable from any thread.
//
// Every answer is line records: fields split at tabs (empty fields kept), empty lines dropped,
// and the record "end" last; a parser answers nothing when that last record is missing,
// because then the script was cut short.
namespace RemoteHostingScripts {

// The start-mark prefix of every hosting script.
inline constexpr std::string_view startMarkPrefix = "CORVANE_";

// --- Conventions and the hosted tmux ---

// The records of an answer: UTF-8 repaired, split at line feeds (empty lines dropped), each
// line split at every tab.
std::vector<std::vector<std::string>> records(const Bytes &output);
// Whether the records end with the closing "end".
bool isWhole(const std::vector<std::vector<std::string>> &records);

// The quoted words that run the hosted tmux; with `startingServer` on a machine whose login
// manager ends a user's processes, inside a systemd scope of its own.
std::string tmux(const RemoteHeldTmux &held, bool startingServer);

// "# corvane-config " and the first 16 hexadecimal digits of the SHA-256 of the configuration
// text: the first line of the hosted configuration file.
std::string marker(std::string_view configuration);

// Writes the configuration file (marker line first) when its first line changed, reloads a
// running server, and proves that the server can hold a session.
RemoteScript prepare(const RemoteHeldTmux &held, std::string_view configuration);

// The preparation script's answer.
struct Preparation {
    // Why the hosted tmux cannot hold sessions; absent when it can.
    std::optional<std::string> failure;
    // This run replaced the configuration file.
    bool wroteConfiguration = false;
    bool operator==(const Preparation &) const = default;
};
std::optional<Preparation> preparation(const Bytes &output);

// --- Launch folders and launches ---

// One launch on a machine.
struct Launch {
    ExecutionID execution;
    // The working folder on the machine.
    std::string folder;
    // The runtime folder, "/launches/" and the lower-case identity.
    std::string launchFolder;
    // The one-shot environment file the wrapper or run file sources and deletes.
    std::string environmentFile;
    std::vector<SupportFile> supportFiles;
    std::string executable;
    std::vector<std::string> arguments;
};

// What a launch script answered.
struct LaunchAnswer {
    // `supportFolderGone`: Corvane's folder there went since the connect made it, and a launch
    // would start a server without the socket and configuration that went with it.
    enum class Kind { started, noPane, refused, written, folderMissing, supportFolderGone, failed };
    Kind kind = Kind::failed;
    // The first pane's process, for `started`.
    std::int32_t pid = 0;
    // tmux's words for `refused`, the reason for `failed`.
    std::string reason;

    static LaunchAnswer started(std::int32_t pid) { return {Kind::started, pid, {}}; }
    static LaunchAnswer refused(std::string reason) {
        return {Kind::refused, 0, std::move(reason)};
    }
    static LaunchAnswer failed(std::string reason) { return {Kind::failed, 0, std::move(reason)}; }
    static LaunchAnswer of(Kind kind) { return {kind, 0, {}}; }
    bool operator==(const LaunchAnswer &) const = default;
};

// Writes the launch folder and starts the session "cv-<identity>" in the hosted tmux with the
// session variables stored on it.
RemoteScript launchHeld(const Launch &launch, const RemoteHeldTmux &held,
                        const std::map<std::string, std::string> &metadata,
                        const RemoteConnectReport::WrapperTools &tools);
// Writes the launch folder with the run file that a session's own connection executes.
RemoteScript launchDirect(const Launch &launch, const RemoteConnectReport::WrapperTools &tools);
// The run file: notes its pid, keeps only the terminal and ssh variables of the login, sources
// the environment file and replaces itself with the program.
std::string runFile(const Launch &launch, const RemoteConnectReport::WrapperTools &tools);
std::optional<LaunchAnswer> launchAnswer(const Bytes &output);

// --- Liveness, stopping, clearing and listing ---

// The sh function cv_start: prints the start token of process $1 (the Linux ticks, or the
// Darwin lstart words joined by "_"), nothing for a process that is gone.
std::string startFunction();

// Whether a session's process (by its pid, else the pid file's first line) still runs; one that
// only waits to be collected (a zombie) has ended, as everywhere on a machine
// (RemoteProcessLiveness).
RemoteScript alive(std::optional<std::int32_t> pid, std::string_view pidFile);
std::optional<bool> aliveAnswer(const Bytes &output);

// The signal ladder a stop leaves running on the machine: $1 the pid, $2 (optional) the start
// token expected.
std::string ladder(ExecutionRole role, StopMode mode, int grace);
// True when the stop began.
std::optional<bool> stopAnswer(const Bytes &output);

// One ended session to clear from the machine.
struct Clearing {
    // The tmux session; absent when there is none to end.
    std::optional<std::string> session;
    // The session's own pane process: the session is kept while tmux lists it alive.
    std::optional<std::int32_t> pid;
    // The tmux session itself is killed, not only the launch folder removed.
    bool endsSession = false;
    std::string launchFolder;
    bool operator==(const Clearing &) const = default;
};
// Answers a "kept" record per session left alone.
RemoteScript clear(const std::vector<Clearing> &clearings,
                   const std::optional<RemoteHeldTmux> &server);
// The names of the sessions the clear kept; absent when the answer is not whole.
std::optional<std::vector<std::string>> keptSessions(const Bytes &output);

// Every pane of the hosted tmux.
RemoteScript panes(const RemoteHeldTmux &held);
// What the pane listing found there.
struct PaneListing {
    enum class Kind {
        // Every pane, in `panes`.
        listed,
        // Nothing answers at the server's socket: no server runs.
        noServer,
        // The server's socket is missing, as while the runtime folder is being removed. That
        // says nothing of the server, which may run on without it.
        noSocket
    };
    Kind kind = Kind::listed;
    // Session name to its panes in listing order.
    std::map<std::string, std::vector<HostedPane>> panes;
    // With `noSocket`: the folder that held the socket is gone as well.
    bool folderGone = false;
    bool operator==(const PaneListing &) const = default;
};
// Absent when the listing failed or the answer is not whole.
std::optional<PaneListing> paneListing(const Bytes &output);

// The start token of a process: clock ticks since boot on Linux, the five lstart words
// (joined by spaces) on Darwin.
RemoteScript processStart(std::int32_t pid, RemoteSystem system);
struct ProcessStartAnswer {
    // Absent: the process is gone (a zombie counts as gone).
    std::optional<std::string> start;
    bool isAlive() const { return start.has_value(); }
    bool operator==(const ProcessStartAnswer &) const = default;
};
std::optional<ProcessStartAnswer> processStartAnswer(const Bytes &output);

// The program in front of a shell.
RemoteScript foreground(std::int32_t shell, RemoteSystem system);
// Its name ("a program" when it has none); absent at the prompt, when gone or not whole.
std::optional<std::string> foregroundAnswer(const Bytes &output);

// Removes the launch folders that no owned execution and no live process holds.
RemoteScript sweep(std::string_view runtimeFolder, const std::vector<ExecutionID> &owned);

// --- Machine removal ---

// A process held by its own connection, with its start token as read on the machine.
struct BoundProcess {
    std::int32_t pid = 0;
    std::string start;
    bool operator==(const BoundProcess &) const = default;
    auto operator<=>(const BoundProcess &) const = default;
};

// Which step of the removal the script performs.
struct RemovalStep {
    // Lists what runs there; also reports the programs in front of these shells.
    struct Look {
        std::vector<std::int32_t> shells;
        bool operator==(const Look &) const = default;
    };
    // Signals what runs there and lets the server go.
    struct Stop {
        bool agentsToo = false;
        std::vector<BoundProcess> agents;
        std::vector<BoundProcess> shells;
        int grace = 5;
        bool operator==(const Stop &) const = default;
    };
    // Removes the runtime folder when nothing is left.
    struct Delete {
        bool operator==(const Delete &) const = default;
    };

    static RemovalStep look(std::vector<std::int32_t> shells) { return {Look{std::move(shells)}}; }
    static RemovalStep stop(bool agentsToo, std::vector<BoundProcess> agents,
                            std::vector<BoundProcess> shells, int grace) {
        return {Stop{agentsToo, std::move(agents), std::move(shells), grace}};
    }
    static RemovalStep deletion() { return {Delete{}}; }

    std::variant<Look, Stop, Delete> value;
    bool operator==(const RemovalStep &) const = default;
};

// How the removal script finds the machine's runtime folder.
struct RuntimeFolder {
    // By the installation identity: "corvane/" and the identity under $XDG_CACHE_HOME when
    // that is an absolute path, else under $HOME/.cache.
    static RuntimeFolder installation(std::string installID) {
        return {Kind::installation, std::move(installID)};
    }
    static RuntimeFolder path(std::string path) { return {Kind::path, std::move(path)}; }

    enum class Kind { installation, path };
    Kind kind = Kind::path;
    std::string value;
    bool operator==(const RuntimeFolder &) const = default;
};

// The removal script for a step. `identity`: the machine identity to check first (another
// computer or account behind the destination makes the script answer only that); `tmux`:
// programs tried before the script's own candidates; `procRoot`: the process folder root
// ("/proc").
RemoteScript removal(const RemovalStep &step, const RuntimeFolder &folder,
                     const std::optional<std::string> &identity,
                     const std::vector<std::string> &tmux, std::string_view procRoot);

struct RemovalAnswer {
    struct Server {
        enum class Kind { listed, none, unreadable };
        Kind kind = Kind::none;
        // Why no tmux could read the server, for `unreadable`.
        std::string reason;
        static Server listed() { return {Kind::listed, {}}; }
        static Server none() { return {Kind::none, {}}; }
        static Server unreadable(std::string reason) {
            return {Kind::unreadable, std::move(reason)};
        }
        bool operator==(const Server &) const = default;
    };
    struct Pane {
        std::int32_t pid = 0;
        ExecutionRole role = ExecutionRole::agent;
        std::string session;
        std::optional<std::string> key;
        bool operator==(const Pane &) const = default;
    };
    // A live process held by its own connection: its launch folder's name and pid.
    struct Bound {
        std::string execution;
        std::int32_t pid = 0;
        bool operator==(const Bound &) const = default;
    };
    struct Front {
        std::int32_t shell = 0;
        std::string program;
        bool operator==(const Front &) const = default;
    };

    bool isAnotherMachine = false;
    Server server = Server::none();
    std::vector<Pane> panes;
    std::vector<Bound> bound;
    std::vector<Front> fronts;
    // The runtime folder is gone after the delete step.
    bool deleted = false;

    // The panes whose role is agent, in order.
    std::vector<Pane> agents() const;

    bool operator==(const RemovalAnswer &) const = default;
};
std::optional<RemovalAnswer> removalAnswer(const Bytes &output);

} // namespace RemoteHostingScripts

} // namespace corvane::core
