/*
 * Adapts the core process manager to the interface the session shells use. Calls take one of three
 * paths: to the manager held here, to its remote() part for questions about a given computer, or
 * to static functions that are handed only the Execution. The adapter keeps no state beyond the
 * shared manager.
 */
#include "CorvaneUI/Terminal/ProcessManagerShells.h"

#include "CorvaneCore/Execution/ProcessManager.h"

namespace corvane::ui {

namespace {

class ProcessManagerShells : public ShellProcesses {
public:
    explicit ProcessManagerShells(std::shared_ptr<core::ProcessManager> manager)
        : manager_(std::move(manager)) {}

    Execution launchShell(const std::filesystem::path &folder, const SessionKey &beside,
                          ProviderID provider, const ExecutionID &execution) override {
        return manager_->launchShell(folder, beside, provider, execution);
    }
    std::shared_ptr<core::ExecutionIO> io(const ExecutionID &execution) override {
        return manager_->io(execution);
    }
    void discard(const ExecutionID &execution) override { manager_->discard(execution); }
    void moveShell(const ExecutionID &shell, const SessionKey &to) override {
        manager_->moveShell(shell, to);
    }
    void stop(const ExecutionID &execution, core::StopMode mode) override {
        manager_->stop(execution, mode);
    }
    // The computer's login shell from its link; absent for one never connected, whose shells
    // the model then names "Terminal".
    std::optional<std::filesystem::path> shellProgram(const MachineID &machine) override {
        return manager_->remote().shellProgram(machine);
    }
    std::filesystem::path localShellProgram() const override { return manager_->shellProgram(); }
    std::optional<std::filesystem::path> workingDirectory(const Execution &shell) override {
        // A static call: manager_ plays no part, and the Execution is all that is passed on.
        return core::ProcessManager::workingDirectory(shell);
    }
    std::optional<std::string> foregroundProgram(const Execution &shell) override {
        return core::ProcessManager::foregroundProgram(shell);
    }
    std::vector<Execution> liveShells() const override { return manager_->liveShells(); }
    // Asks the computer: called off the main thread.
    std::optional<std::string> remoteForegroundProgram(const Execution &shell) override {
        return manager_->remote().remoteForegroundProgram(shell);
    }

private:
    // Shared ownership keeps the manager alive as long as this adapter. It is dereferenced without
    // a check, so it must not be null.
    std::shared_ptr<core::ProcessManager> manager_;
};

} // namespace

// Callers get only the interface, as the adapter class is local to this file.
std::shared_ptr<ShellProcesses> shellProcessesOver(std::shared_ptr<core::ProcessManager> manager) {
    return std::make_shared<ProcessManagerShells>(std::move(manager));
}

} // namespace corvane::ui
