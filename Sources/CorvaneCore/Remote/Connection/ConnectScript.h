#pragma once

#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "CorvaneCore/Remote/Scripts/RemoteStagingFile.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// The one script that, over a machine's master, learns everything the remote side needs (its
// identity, system, tools, sshd's session limit, logind, the runtime folder, the login
// environment, the paths of tmux, the agents and git, the sessions the application's tmux there
// holds, Codex's app server) and tidies up stale transfer and staging files. Built fresh, with
// new marks, for every run.
class ConnectScript {
public:
    // How far the script may go.
    struct Reach {
        enum class Kind { lookOnly, connect, unchecked };
        static Reach lookOnly() { return {Kind::lookOnly, {}}; }
        // A machine already added, which must show this identity.
        static Reach connect(std::string expecting) {
            return {Kind::connect, std::move(expecting)};
        }
        static Reach unchecked() { return {Kind::unchecked, {}}; }
        Kind kind;
        std::string expecting;
        bool operator==(const Reach &) const = default;
    };

    class Refusal : public std::exception {
    public:
        explicit Refusal(const std::string &installID);
        // The id and " is not 12 lowercase hex characters".
        const char *what() const noexcept override { return description_.c_str(); }

    private:
        std::string description_;
    };

    static constexpr const char *standardSSHDConfig = "/etc/ssh/sshd_config";

    // Throws Refusal for an install id that is not 12 lower-case hexadecimal digits.
    ConnectScript(const std::string &installID, const std::optional<std::string> &codexExecutable,
                  bool asksCodexAppServer, const Reach &reach,
                  const std::vector<RemoteStagingFile> &stagingFiles,
                  const std::string &sshdConfig = standardSSHDConfig);

    const RemoteScript &script() const { return script_; }
    // The markers printed just before and just after the captured login environment, new for
    // every script.
    const std::string &environmentOpening() const { return environmentOpening_; }
    const std::string &environmentClosing() const { return environmentClosing_; }

    // Throws RemoteConnectReport::ParseError.
    RemoteConnectReport report(const Bytes &output) const;

    bool operator==(const ConnectScript &) const = default;

private:
    RemoteScript script_;
    std::string environmentOpening_;
    std::string environmentClosing_;
};

} // namespace corvane::core
