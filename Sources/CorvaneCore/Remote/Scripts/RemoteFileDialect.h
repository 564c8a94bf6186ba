#pragma once

#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "model/ProjectFileError.h"

#include <optional>
#include <string>

namespace corvane::core {

// What the file scripts need to know of a machine's tools, as its connect report tells it.
struct RemoteFileDialect {
    // Which command dialect find, stat and listings speak.
    enum class Flavour { gnu, bsd };

    RemoteConnectReport::System system;
    Flavour flavour = Flavour::gnu;
    RemoteFileTools::Resolver resolver = RemoteFileTools::Resolver::realpath;
    // "realpath -m -z" works there.
    bool resolvesMissing = false;
    // "head -z" works there.
    bool headTakesNUL = false;
    std::optional<RemoteFileTools::Digest> digest;
    // "-d", "-D" or "--decode".
    std::optional<std::string> base64Decode;
    bool copiesAttributes = false;
    bool isCaseSensitive = true;
    // Only a folder the connect script found ready.
    std::optional<std::string> runtimeFolder;
    std::optional<std::string> home;
    std::optional<std::string> git;
    // The machine's mv takes -T (GNU coreutils or uutils).
    bool moveRefusesFolders = false;
    // The runtime folder as the report names it, ready or not.
    std::optional<std::string> corvaneFolder;

    // Absent when the report names no usable system, no file tools, no resolver, or a userland
    // whose find and stat the scripts do not speak.
    static std::optional<RemoteFileDialect> fromReport(const RemoteConnectReport &report);

    // Why files there can only be read, in words; absent when they can be saved.
    std::optional<std::string> readOnlyReason() const;

    bool operator==(const RemoteFileDialect &) const = default;
};

// Why files on a machine with this dialect can only be read; absent when they can be saved.
std::optional<ReadOnlyCause> readOnlyCause(const RemoteFileDialect &dialect);

} // namespace corvane::core
