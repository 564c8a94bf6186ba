#pragma once

#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/System/ExecutionIO.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/MachineID.h"
#include "model/ProviderID.h"
#include "model/SessionKey.h"
#include "model/TerminalTheme.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What the session shells ask of the process manager. Calls marked blocking run off the main
// thread; the others answer at once.
class ShellProcesses {
public:
    virtual ~ShellProcesses() = default;
    // Blocking; throws CorvaneError or anything else.
    virtual Execution launchShell(const std::filesystem::path &folder, const SessionKey &beside,
                                  ProviderID provider, const ExecutionID &execution) = 0;
    // Blocking.
    virtual std::shared_ptr<core::ExecutionIO> io(const ExecutionID &execution) = 0;
    virtual void discard(const ExecutionID &execution) = 0;
    virtual void moveShell(const ExecutionID &shell, const SessionKey &to) = 0;
    virtual void stop(const ExecutionID &execution, core::StopMode mode) = 0;
    // The login shell that shells on that computer run; blocking.
    virtual std::optional<std::filesystem::path> shellProgram(const MachineID &machine) = 0;
    virtual std::filesystem::path localShellProgram() const = 0;
    // This computer only; at once.
    virtual std::optional<std::filesystem::path> workingDirectory(const Execution &shell) = 0;
    virtual std::optional<std::string> foregroundProgram(const Execution &shell) = 0;
    // The shells the process manager runs, here and on other computers, earliest launched
    // first; at once.
    virtual std::vector<Execution> liveShells() const = 0;
    // Another computer's shell; blocking.
    virtual std::optional<std::string> remoteForegroundProgram(const Execution &shell) = 0;
};

// The terminal views of shells, kept by the terminal view registry.
class ShellTerminals {
public:
    virtual ~ShellTerminals() = default;
    virtual QObject *view(const ExecutionID &shell, std::shared_ptr<core::ExecutionIO> io,
                          const TerminalTheme &theme) = 0;
    virtual QObject *existingView(const ExecutionID &shell) const = 0;
    virtual void discard(const ExecutionID &shell) = 0;
    virtual void apply(const TerminalTheme &theme, const ExecutionID &shell) = 0;
    virtual TerminalTheme defaultTheme() const = 0;
};

} // namespace corvane::ui
