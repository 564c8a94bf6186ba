#pragma once

#include "CorvaneCore/Remote/Connection/MachineContracts.h"
#include "CorvaneCore/Remote/Scripts/RemoteStagingFile.h"
#include "model/MachineID.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The stored form of a machine's tmux support.
struct StoredTmux {
    std::string kind;
    std::optional<std::string> version;
    std::optional<std::string> path;
    std::optional<std::string> reason;
    std::vector<std::string> losses;

    explicit StoredTmux(const RemoteTmuxSupport &support);
    StoredTmux() = default;
    // Lenient: an unknown kind reads as missing, unknown losses are dropped.
    RemoteTmuxSupport support() const;

    bool operator==(const StoredTmux &) const = default;
};

// The stored form of an agent's program on a machine.
struct StoredTool {
    std::optional<std::string> path;
    std::optional<std::string> version;
    bool isOverride = false;
    bool runsInBackgroundService = false;
    bool operator==(const StoredTool &) const = default;
};

// What the last successful connect learned of a machine: its "connect.json".
struct ConnectRecord {
    static const std::set<std::string> &rootVariables();

    int version = 1;
    std::string identity;
    std::string system;
    std::string systemName;
    std::string user;
    std::string home;
    StoredTmux tmux;
    std::map<std::string, StoredTool> tools;
    std::optional<std::string> gitPath;
    double clockSkew = 0;
    Date connectedAt;
    std::map<std::string, std::string> rootEnvironment;

    ConnectRecord() = default;
    // Keeps of the environment only the agents' root variables.
    ConnectRecord(const MachineFacts &facts, std::string identity,
                  const std::map<std::string, std::string> &environment);
    MachineFacts facts() const;

    // Keys sorted; the date as seconds since 2001 with fraction.
    std::string encoded(bool pretty) const;
    // Throws DecodingError.
    static ConnectRecord decode(std::string_view text);

    bool operator==(const ConnectRecord &) const = default;
};

// The files this computer keeps about remote machines in the support folder: the install id,
// and per machine a folder named by its id in "machines" with "connect.json" and
// "staging-files.json".
class MachineFiles {
public:
    explicit MachineFiles(std::filesystem::path supportDirectory);

    const std::filesystem::path &supportDirectory() const { return supportDirectory_; }
    std::filesystem::path folder(const MachineID &machine) const;

    // This installation's id, made and kept on first use; never fails.
    std::string installID() const;
    static bool isInstallID(std::string_view text);

    std::optional<ConnectRecord> readConnectRecord(const MachineID &machine) const;
    // Throws the folder-creation or write error.
    void writeConnectRecord(const ConnectRecord &record, const MachineID &machine) const;
    void deleteFolder(const MachineID &machine) const;

    // The recorded staging entries; empty when there are none or they cannot be read.
    std::vector<RemoteStagingFile> stagingFiles(const MachineID &machine) const;
    // Adds the entry unless it is there; throws when the list cannot be read or written.
    void recordStagingFile(const RemoteStagingFile &file, const MachineID &machine) const;
    // Removes the entries; never throws.
    void forgetStagingFiles(const std::vector<RemoteStagingFile> &files,
                            const MachineID &machine) const;

private:
    std::vector<RemoteStagingFile> readStagingFiles(const MachineID &machine) const;
    void writeStagingFiles(const std::vector<RemoteStagingFile> &files,
                           const MachineID &machine) const;

    std::filesystem::path supportDirectory_;
};

} // namespace corvane::core
