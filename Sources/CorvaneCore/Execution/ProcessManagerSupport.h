#pragma once

#include "CorvaneCore/System/OutputBuffer.h"
#include "CorvaneCore/System/PseudoTerminal.h"
#include "CorvaneCore/System/PseudoTerminalIO.h"
#include "CorvaneCore/System/TerminalSlot.h"
#include "model/Date.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/LaunchSpec.h"
#include "model/ProviderID.h"
#include "model/SessionKey.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What several of the process manager's files share.
namespace corvane::core::processmanager {

// The most output read back from a short script on another computer.
inline constexpr std::int64_t shortOutputLimit = 4096;
// How long another computer may take to say whether a process there still runs.
inline constexpr std::chrono::seconds livenessTimeout{5};

// "NAME=value" for each variable, in name order.
inline std::vector<std::string> environmentList(const std::map<std::string, std::string> &variables) {
    std::vector<std::string> list;
    list.reserve(variables.size());
    for (const auto &[name, value] : variables)
        list.push_back(name + "=" + value);
    return list;
}

// What an execution in one of the manager's own pseudo-terminals is shown through: the buffer
// (which resumes the terminal's reading as it drains), the slot and their view.
struct OwnTerminal {
    std::shared_ptr<OutputBuffer> buffer;
    std::shared_ptr<TerminalSlot> slot;
    std::shared_ptr<PseudoTerminalIO> io;
};
OwnTerminal ownTerminal(const std::shared_ptr<PseudoTerminal> &terminal,
                        const ExecutionID &execution);

// The variables stored on a held session, read back by adoption.
std::map<std::string, std::string> sessionMetadata(const LaunchSpec &spec, ProviderID provider,
                                                   const ExecutionID &execution, Date launchedAt,
                                                   ExecutionRole role,
                                                   const std::optional<SessionKey> &session);

// An exit status as log lines give it: its case with its value.
std::string exitDescription(const ExitStatus &status);

} // namespace corvane::core::processmanager
