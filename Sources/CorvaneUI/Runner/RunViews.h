#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Terminal/TerminalAppearance.h"
#include "model/ExecutionID.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/TerminalTheme.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace corvane::core {
class ExecutionIO;
}

namespace corvane::ui {

class RunnerProcesses;
class RunnerTerminals;
class RunTable;
class SessionShells;
class ThemeModel;

// The terminal views of the runner's runs: the stream each view shows, the theme it is painted
// with, the text size of all of them and the command that attaches to a run from a terminal of
// the person's own. Main thread; it finds runs in the table on every call.
class RunViews : public ObservableObject {
    Q_OBJECT

public:
    RunViews(const RunTable &table, std::shared_ptr<RunnerProcesses> processes,
             RunnerTerminals &terminals, SessionShells &shells, Background &background,
             QObject *parent = nullptr);

    ThemeModel *themes() const;
    void setThemes(ThemeModel *themes);
    // The text size of every terminal, one for the application. Observed, so that each window's
    // menus follow a change made from another window.
    double terminalFontSize() const;
    void setTerminalFontSize(double size);

    TerminalTheme theme(const SessionKey &key) const;
    // A listed session's theme: its run's when it runs, else the one its projects choose.
    TerminalTheme theme(const SessionSummary &summary) const;
    // Repaints the run's view with the theme its projects now choose.
    void applyTheme(const SessionKey &key);
    void applyThemes();
    QObject *terminalView(const SessionKey &key);
    bool hasTerminal(const SessionKey &key) const;
    TerminalAppearance terminalAppearance(const SessionKey &key) const;
    TerminalAppearance terminalAppearance(const SessionSummary &summary) const;
    void clearScrollback(const SessionKey &key);
    // Pastes the text into a live run's terminal.
    bool type(const std::string &text, const SessionKey &key);
    // Live runs only; for a run on another computer, once its command has been read there.
    std::optional<std::string> attachCommand(const SessionKey &key) const;

    // --- What the runner files as runs come and go ---

    std::shared_ptr<core::ExecutionIO> io(const ExecutionID &execution) const;
    // An absent stream drops the one kept.
    void keepIO(const ExecutionID &execution, std::shared_ptr<core::ExecutionIO> io);
    // Reads the execution's stream off the main thread and keeps it, unless `token` ended first.
    QCoro::Task<> storeIO(ExecutionID id, Token token);
    void dropIO(const ExecutionID &execution);
    // Opens the run's view over its kept stream, if it has one.
    void makeView(const SessionKey &key, const ExecutionID &execution);
    std::optional<std::string> remoteAttachCommand(const ExecutionID &execution) const;
    // An absent command drops the one kept.
    void keepRemoteAttachCommand(const ExecutionID &execution, std::optional<std::string> command);
    // Reads the command that attaches to the execution where it runs, and keeps it.
    QCoro::Task<> noteAttachCommand(ExecutionID id);

Q_SIGNALS:
    void themesChanged();
    void terminalFontSizeChanged();
    void ioChanged();
    void remoteAttachCommandsChanged();

private:
    const RunTable &table_;
    std::shared_ptr<RunnerProcesses> processes_;
    RunnerTerminals &terminals_;
    SessionShells &shells_;
    Background &background_;
    QPointer<ThemeModel> themes_;
    int fontSizeChanges_ = 0;
    std::unordered_map<ExecutionID, std::shared_ptr<core::ExecutionIO>> io_;
    std::unordered_map<ExecutionID, std::string> remoteAttachCommands_;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
