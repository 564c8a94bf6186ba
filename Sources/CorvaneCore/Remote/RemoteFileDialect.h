#pragma once

#include "CorvaneCore/Remote/RemoteConnectReport.h"
#include "model/ProjectFileError.h"

#include <optional>
#include <string>

namespace corvane::core {

// How the remote file operations may work on a machine, as far as the connect report tells:
// the least the machine contracts need of it; the remote file system builds on it.
struct RemoteFileDialect {
    std::optional<RemoteFileTools::Digest> digest;
    std::optional<std::string> base64Decode;
    bool copiesAttributes = false;
    // Only a folder the connect script found ready.
    std::optional<std::string> runtimeFolder;

    // Absent when the report names no usable system or no file tools.
    static std::optional<RemoteFileDialect> fromReport(const RemoteConnectReport &report);

    bool operator==(const RemoteFileDialect &) const = default;
};

// Why files on a machine with this dialect can only be read; absent when they can be saved.
std::optional<ReadOnlyCause> readOnlyCause(const RemoteFileDialect &dialect);

} // namespace corvane::core
