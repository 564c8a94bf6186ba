#pragma once

#include "CorvaneCore/Remote/Scripts/RemoteMachineFacts.h"
#include "model/Bytes.h"
#include "model/Date.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// What the connect script found on a computer, read from its line records.
struct RemoteConnectReport {
    struct System {
        enum class Kind { linux, darwin, unsupported };
        Kind kind = Kind::unsupported;
        // The name the machine gave, for an unsupported system (possibly empty).
        std::string name;
        bool operator==(const System &) const = default;
    };
    enum class Userland { gnu, bsd, busybox, unknown };
    enum class StatDialect { gnu, bsd, unknown };
    enum class AwkKind { gawk, mawk, bsd, busybox, unknown };
    // `sshd`: neither login capture answered (a csh-family shell takes neither -lc nor -ilc),
    // so the environment is what sshd gave the connection, cut to HOME, USER, LOGNAME, SHELL
    // and PATH.
    enum class EnvironmentSource { interactiveLogin, login, sshd, none };
    enum class SystemdRun { works, fails, notAsked };
    struct RuntimeState {
        enum class Kind { ready, lookedOnly, failed };
        Kind kind = Kind::failed;
        std::string reason = "missing";
        bool operator==(const RuntimeState &) const = default;
    };
    struct HostedState {
        enum class Kind { listed, noServer, noTmux, failed };
        Kind kind = Kind::failed;
        std::string reason = "tmux did not say";
        bool operator==(const HostedState &) const = default;
    };
    struct WrapperTools {
        std::optional<std::string> env;
        std::optional<std::string> sed;
        std::optional<std::string> rm;
        bool operator==(const WrapperTools &) const = default;
    };
    struct CodexAppServerAnswer {
        std::optional<std::int32_t> status;
        Bytes output;
        // The status is 0 or absent and the output is a JSON object.
        bool isAppServerMode() const;
        bool operator==(const CodexAppServerAnswer &) const = default;
    };
    class ParseError : public std::exception {
    public:
        enum class Kind { noStartMark, incomplete };
        explicit ParseError(Kind kind) : kind_(kind) {}
        Kind kind() const { return kind_; }
        const char *what() const noexcept override;

    private:
        Kind kind_;
    };

    System system;
    std::optional<std::string> systemName;
    Userland userland = Userland::unknown;
    std::optional<RemoteIdentity> identity;
    std::optional<std::string> pidNamespace;
    std::optional<std::int64_t> bootTime;
    std::optional<std::int64_t> clockTicks;
    std::optional<std::int64_t> now;
    std::optional<std::string> home;
    std::optional<std::string> shell;
    std::optional<std::string> user;
    AwkKind awk = AwkKind::unknown;
    std::optional<std::string> awkPath;
    std::optional<std::string> awkVersion;
    StatDialect stat = StatDialect::unknown;
    WrapperTools wrapperTools;
    std::optional<bool> killUserProcesses;
    std::optional<bool> linger;
    std::optional<SystemdRun> systemdRun;
    std::optional<std::string> runtimeFolder;
    RuntimeState runtimeState;
    std::map<std::string, std::string> environment;
    EnvironmentSource environmentSource = EnvironmentSource::none;
    std::map<std::string, std::string> toolPaths;
    std::optional<bool> hasTmux256colorTerminfo;
    std::optional<std::string> tmuxVersion;
    HostedState hostedState;
    std::vector<RemoteHostedSession> hosted;
    std::optional<CodexAppServerAnswer> codexAppServer;
    std::optional<RemoteFileTools> fileTools;
    std::optional<std::int64_t> stagingFilesRemoved;
    std::vector<std::string> stagingFilesKept;
    std::optional<std::int64_t> maxSessions;

    RemoteConnectReport() = default;
    // Reads the records after the start-mark line; throws ParseError when the mark never came
    // or the answer does not end with its "end" record.
    static RemoteConnectReport parse(const Bytes &output, std::string_view startMark,
                                     std::string_view environmentOpening,
                                     std::string_view environmentClosing);

    // Lines split at line feeds (an unterminated last line is no record), empty ones dropped,
    // each split at tabs.
    static std::vector<std::vector<Bytes>> records(const Bytes &data);
    // The NAME=value entries `env -0` printed between the two marks.
    static std::optional<std::map<std::string, std::string>>
    capturedEnvironment(const std::optional<Bytes> &bytes, const std::optional<std::string> &status,
                        std::string_view opening, std::string_view closing);

    std::optional<RemoteTmuxVersion> tmuxRelease() const;
    // A runtime folder that may stand in a command line the remote login shell reads.
    bool isRuntimeFolderTerminalSafe() const;
    // The machine's clock minus the date, in seconds.
    std::optional<double> clockSkew(Date relativeTo) const;

    bool operator==(const RemoteConnectReport &) const = default;
};

} // namespace corvane::core

template <> struct corvane::RawValues<corvane::core::RemoteConnectReport::Userland> {
    using E = corvane::core::RemoteConnectReport::Userland;
    static constexpr std::string_view typeName = "RemoteConnectReport.Userland";
    static constexpr std::array table{std::pair{E::gnu, "gnu"}, std::pair{E::bsd, "bsd"},
                                      std::pair{E::busybox, "busybox"},
                                      std::pair{E::unknown, "unknown"}};
};

template <> struct corvane::RawValues<corvane::core::RemoteConnectReport::StatDialect> {
    using E = corvane::core::RemoteConnectReport::StatDialect;
    static constexpr std::string_view typeName = "RemoteConnectReport.StatDialect";
    static constexpr std::array table{std::pair{E::gnu, "gnu"}, std::pair{E::bsd, "bsd"},
                                      std::pair{E::unknown, "unknown"}};
};

template <> struct corvane::RawValues<corvane::core::RemoteConnectReport::AwkKind> {
    using E = corvane::core::RemoteConnectReport::AwkKind;
    static constexpr std::string_view typeName = "RemoteConnectReport.AwkKind";
    static constexpr std::array table{std::pair{E::gawk, "gawk"}, std::pair{E::mawk, "mawk"},
                                      std::pair{E::bsd, "bsd"}, std::pair{E::busybox, "busybox"},
                                      std::pair{E::unknown, "unknown"}};
};

template <> struct corvane::RawValues<corvane::core::RemoteConnectReport::EnvironmentSource> {
    using E = corvane::core::RemoteConnectReport::EnvironmentSource;
    static constexpr std::string_view typeName = "RemoteConnectReport.EnvironmentSource";
    static constexpr std::array table{std::pair{E::interactiveLogin, "interactiveLogin"},
                                      std::pair{E::login, "login"}, std::pair{E::sshd, "sshd"},
                                      std::pair{E::none, "none"}};
};

template <> struct corvane::RawValues<corvane::core::RemoteConnectReport::SystemdRun> {
    using E = corvane::core::RemoteConnectReport::SystemdRun;
    static constexpr std::string_view typeName = "RemoteConnectReport.SystemdRun";
    static constexpr std::array table{std::pair{E::works, "works"}, std::pair{E::fails, "fails"},
                                      std::pair{E::notAsked, "notAsked"}};
};
