#pragma once

#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Terminal/ShellPorts.h"
#include "model/CorvaneError.h"
#include "model/Execution.h"
#include "model/SessionKey.h"
#include "model/UsageWeek.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

// The login shells the user opens beside sessions, one model for the application: which shells
// stand beside which session in tab order, which is in front, whose pane is hidden, launches
// under way, and everything that happens to a shell later (its end, its session moving to a new
// key, adoption of shells found in tmux, busy programs, repainting). Main thread.
class SessionShells : public ObservableObject {
    Q_OBJECT

public:
    struct Shell {
        Execution execution;
        const ExecutionID &id() const { return execution.id(); }
        const std::filesystem::path &folder() const { return execution.workingDirectory(); }
        bool operator==(const Shell &other) const { return execution == other.execution; }
    };

    SessionShells(std::shared_ptr<ShellProcesses> processes,
                  std::shared_ptr<ShellTerminals> terminals, Background &background,
                  QObject *parent = nullptr);
    ~SessionShells() override;

    std::function<TerminalTheme(const SessionKey &)> theme;
    std::function<void(const SessionKey &)> onEmptied;
    std::function<void(const UsageWeek::Event &)> countUsage;

    // Queries.
    std::vector<Shell> shells(const SessionKey &session) const;
    // The sessions that have shells beside them, by key text: one fixed order for every caller.
    std::vector<SessionKey> sessions() const;
    bool hasShells(const SessionKey &session) const;
    std::unordered_set<SessionKey> starting() const;
    bool holds(const SessionKey &session) const;
    bool isShowing(const SessionKey &session) const;
    std::optional<SessionKey> owner(const ExecutionID &shell) const;
    std::optional<Shell> shell(const ExecutionID &id) const;
    std::optional<Shell> frontShell(const SessionKey &session) const;
    std::optional<std::filesystem::path> workingDirectory(const ExecutionID &shell) const;
    std::string shellName(const SessionKey &session) const;
    QObject *terminalView(const ExecutionID &shell);
    QObject *existingView(const ExecutionID &shell) const;
    const std::optional<CorvaneError> &launchFailure() const {
        return track(launchFailure_, &SessionShells::launchFailureChanged);
    }
    void setLaunchFailure(std::optional<CorvaneError> failure);
    bool isHidden(const SessionKey &session) const;

    // Commands.
    QCoro::Task<std::optional<ExecutionID>> open(SessionKey beside, ProviderID provider,
                                                 std::filesystem::path folder);
    void select(const ExecutionID &shell);
    void setHidden(bool hidden, const SessionKey &session);

    // Later in a shell's life.
    void ended(const Execution &execution);
    void move(const SessionKey &from, const SessionKey &to);
    QCoro::Task<> adopt(std::vector<core::HostedSurvey::Adoption> adoptions);
    QCoro::Task<> close(ExecutionID shell);
    QCoro::Task<> closeAll(SessionKey session);
    // What runs in one shell or in a session's shells: at once from this computer's processes,
    // or, asking, also from the computers that hold remote shells.
    std::optional<std::string> busyProgram(const ExecutionID &shell) const;
    QCoro::Task<std::optional<std::string>> busyProgramAsking(ExecutionID shell);
    std::vector<std::string> busyPrograms(const SessionKey &session) const;
    QCoro::Task<std::vector<std::string>> busyProgramsAsking(SessionKey session);
    std::size_t liveCount() const;
    std::vector<std::string> busyProgramsEndingWithTheApp() const;
    void applyThemes();

    // The shell shade a session's shells are painted with.
    TerminalTheme shellShade(const SessionKey &session) const;

Q_SIGNALS:
    void shellsChanged();
    void frontChanged();
    void hiddenChanged();
    void launchesChanged();
    void launchFailureChanged();
    void remoteShellNamesChanged();

private:
    QCoro::Task<std::optional<ExecutionID>> launch(std::string launchID, SessionKey beside,
                                                   ProviderID provider,
                                                   std::filesystem::path folder);
    bool record(const Execution &execution, std::shared_ptr<core::ExecutionIO> io,
                const SessionKey &owner);
    void bringToFront(const ExecutionID &shell, const SessionKey &session);
    void refile(const ExecutionID &shell);
    QCoro::Task<> runRefilings(ExecutionID shell);
    QCoro::Task<> learnShellName(MachineID machine);
    void discardLater(const ExecutionID &execution);
    static bool onMachine(const Execution &execution);
    // Asks the shell's computer when it is held on one; answers nothing when it cannot be asked.
    static QCoro::Task<std::optional<std::string>>
    foregroundAsking(std::shared_ptr<ShellProcesses> processes, Background &background,
                     Execution execution);

    std::shared_ptr<ShellProcesses> processes_;
    std::shared_ptr<ShellTerminals> terminals_;
    Background &background_;
    std::string shellName_;

    std::unordered_map<SessionKey, std::vector<Shell>> shells_;
    std::unordered_map<SessionKey, ExecutionID> front_;
    std::unordered_set<SessionKey> hidden_;
    std::unordered_map<std::string, SessionKey> launches_;
    std::optional<CorvaneError> launchFailure_;
    std::unordered_map<MachineID, std::string> remoteShellNames_;
    std::unordered_map<ExecutionID, std::shared_ptr<core::ExecutionIO>> io_;
    std::unordered_map<SessionKey, std::vector<ExecutionID>> useOrder_;
    std::unordered_set<ExecutionID> endsBeforeRecorded_;
    std::unordered_set<ExecutionID> abandoned_;
    // Refilings asked for and not yet run, per shell; one task works through them in order.
    std::unordered_map<ExecutionID, int> filings_;
};

} // namespace corvane::ui
