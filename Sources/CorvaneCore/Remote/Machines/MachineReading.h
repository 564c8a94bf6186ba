#pragma once

#include "CorvaneCore/Remote/Connection/ConnectScript.h"
#include "CorvaneCore/Remote/Connection/MachineContracts.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteStagingFile.h"
#include "model/FileMetadata.h"
#include "model/ProviderID.h"

#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::core {

// The scripts that read a machine over its runner: the connect script, the probe of the agents'
// programs and a typed folder's look. None throws: a run that fails answers the reason shown to
// the person.
namespace MachineReading {

// Either the value read, or why the machine was not read.
template <typename T> struct Answer {
    std::variant<T, std::string> value;

    bool isRead() const { return value.index() == 0; }
    const T &read() const { return std::get<0>(value); }
    const std::string &unreachable() const { return std::get<1>(value); }
};

struct ConnectReading {
    RemoteConnectReport report;
    std::chrono::nanoseconds elapsed{};
};

struct ToolAnswers {
    // One entry for every agent kind.
    std::map<ProviderID, RemoteTool> tools;
    // The executables the probe found, by their path on the machine.
    std::map<std::string, FileMetadata> executables;
};

// The reason text of a run that threw.
std::string reason(std::exception_ptr error);

Answer<ConnectReading> readMachine(RemoteRunning &runner, const std::string &installID,
                                   const std::optional<std::string> &codexExecutable,
                                   bool asksCodexAppServer, const ConnectScript::Reach &reach,
                                   const std::vector<RemoteStagingFile> &stagingFiles);

Answer<ToolAnswers> probeTools(RemoteRunning &runner, const RemoteConnectReport &report,
                               const std::map<ProviderID, std::string> &overrides);

// The facts a connect learned, before hosting was prepared.
MachineFacts facts(const RemoteConnectReport &report, std::map<ProviderID, RemoteTool> tools,
                   Date now);
// The home folder without trailing "/" ("/" itself stays).
std::string trimmedHome(const std::string &home);

// Whether a typed folder exists on the machine, where it leads, or why that is not known.
RemoteFolderAnswer folder(RemoteRunning &runner, const std::string &path,
                          const std::string &machineName);
// Whether a typed agent program is on the machine, with its version.
RemoteExecutableCheck executable(RemoteRunning &runner, const RemoteConnectReport &report,
                                 const std::string &path, ProviderID provider,
                                 const std::string &machineName);

} // namespace MachineReading

} // namespace corvane::core
