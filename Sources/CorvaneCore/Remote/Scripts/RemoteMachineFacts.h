#pragma once

#include "model/Bytes.h"
#include "model/Date.h"
#include "model/RawValueEnum.h"

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Who a remote computer and account are, as the connect script prints it:
// "linux:<machine id>:uid:<n>" or "darwin:<platform UUID>:uid:<n>".
struct RemoteIdentity {
    enum class Kind { linux, darwin };

    Kind kind = Kind::linux;
    std::string hardware;
    std::int64_t uid = 0;

    static std::optional<RemoteIdentity> fromText(std::string_view text);
    std::string description() const;
    // The machine's id text: the first 6 bytes of the SHA-256 of the description, in hexadecimal.
    std::string machineIDHex() const;
    // The identity without the account.
    std::string hardwarePart() const;

    bool operator==(const RemoteIdentity &) const = default;
};

// A tmux version as tmux prints it ("tmux 3.2a", "tmux next-3.6").
struct RemoteTmuxVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::string patch;

    static std::optional<RemoteTmuxVersion> fromPrinted(std::string_view text);
    // 3.2a, the oldest tmux that can hold the application's sessions on a machine.
    static RemoteTmuxVersion floor();

    bool operator==(const RemoteTmuxVersion &) const = default;
    std::strong_ordering operator<=>(const RemoteTmuxVersion &other) const;
};

// The file tools the remote file operations may rely on.
struct RemoteFileTools {
    enum class Digest { sha256sum, shasum, openssl };
    enum class Resolver { realpath, readlink };
    enum class Copier { gnu, uutils, other };

    std::optional<Digest> digest;
    std::optional<Resolver> resolver;
    bool resolvesMissing = false;
    std::optional<std::string> base64Decode;
    Copier copier = Copier::other;
    bool headTakesNUL = false;
    std::optional<bool> isCaseSensitive;
    bool moveRefusesFolders = false;

    static const std::set<std::string> &base64DecodeFlags();
    bool copiesAttributes() const { return copier == Copier::gnu || copier == Copier::uutils; }

    bool operator==(const RemoteFileTools &) const = default;
};

// Strips from a captured login environment what belongs to one ssh connection only.
namespace RemoteEnvironmentFilter {

const std::set<std::string> &connectionScoped();
std::map<std::string, std::string>
keepingWhatOutlivesTheConnection(std::map<std::string, std::string> environment);
// An agent socket sshd made for one forwarded connection: /tmp/ssh-*/agent.* (also under
// /private).
bool isForwardedAgent(std::string_view path);

} // namespace RemoteEnvironmentFilter

// One session the application's tmux on a machine holds.
struct RemoteHostedSession {
    std::string session;
    std::int32_t pid = 0;
    bool isDead = false;
    std::optional<std::int32_t> deadStatus;
    std::optional<std::string> deadSignal;
    std::optional<Date> createdAt;
    std::map<std::string, std::string> metadata;

    // From the two decoded fields of a "hosted" record: the pane line and the session's
    // CORVANE_ variables.
    static std::optional<RemoteHostedSession> fromFields(const std::vector<Bytes> &fields);

    bool operator==(const RemoteHostedSession &) const = default;
};

} // namespace corvane::core

template <> struct corvane::RawValues<corvane::core::RemoteIdentity::Kind> {
    static constexpr std::string_view typeName = "RemoteIdentity.Kind";
    static constexpr std::array table{
        std::pair{corvane::core::RemoteIdentity::Kind::linux, "linux"},
        std::pair{corvane::core::RemoteIdentity::Kind::darwin, "darwin"},
    };
};

template <> struct corvane::RawValues<corvane::core::RemoteFileTools::Digest> {
    static constexpr std::string_view typeName = "RemoteFileTools.Digest";
    static constexpr std::array table{
        std::pair{corvane::core::RemoteFileTools::Digest::sha256sum, "sha256sum"},
        std::pair{corvane::core::RemoteFileTools::Digest::shasum, "shasum"},
        std::pair{corvane::core::RemoteFileTools::Digest::openssl, "openssl"},
    };
};

template <> struct corvane::RawValues<corvane::core::RemoteFileTools::Resolver> {
    static constexpr std::string_view typeName = "RemoteFileTools.Resolver";
    static constexpr std::array table{
        std::pair{corvane::core::RemoteFileTools::Resolver::realpath, "realpath"},
        std::pair{corvane::core::RemoteFileTools::Resolver::readlink, "readlink"},
    };
};

template <> struct corvane::RawValues<corvane::core::RemoteFileTools::Copier> {
    static constexpr std::string_view typeName = "RemoteFileTools.Copier";
    static constexpr std::array table{
        std::pair{corvane::core::RemoteFileTools::Copier::gnu, "gnu"},
        std::pair{corvane::core::RemoteFileTools::Copier::uutils, "uutils"},
        std::pair{corvane::core::RemoteFileTools::Copier::other, "other"},
    };
};
