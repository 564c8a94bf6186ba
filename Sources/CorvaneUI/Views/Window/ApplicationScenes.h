#pragma once

#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneUI/App/QuitGuard.h"
#include "CorvaneUI/App/StartUp.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Platform/QuitCoordinator.h"
#include "CorvaneUI/Views/Settings/SettingsWindow.h"
#include "CorvaneUI/Views/Window/RootPresentation.h"
#include "CorvaneUI/Windows/SavedPlacement.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <stop_token>
#include <vector>

namespace corvane::ui {

class FileServices;

class AppModel;
class AppUpdates;
class ApplicationAlerts;
class Appearance;
class DefaultApplication;
class InstallationUpdateModel;
class UsageQuestion;
class SessionListView;
class DefaultsStore;
class DockBadge;
class FirstStop;
class LauncherBadge;
class FormatWatch;
class PlanUsageWatch;
class RunnerMachines;
class UsageCounters;
class MachineServicePort;
class MachinesModel;
class MainWindow;
class OverviewGridView;
class OpenSessions;
class PhoneConsole;
class PhoneConsoleProcess;
class PhoneConsoleSessions;
class SessionOverviewModel;
class SessionRunner;
class TerminalViewRegistry;
class UserProjects;
class WelcomeState;
class WindowFrameKeeper;
class WindowRegistry;

// The application's windows and the paths that end it: it owns the start-up, the quit guard and
// the quit coordinator, opens the main window at once (showing progress while start-up runs)
// and runs the quit path when the last window closes. The start-up, the update state and the
// window registry are its children, so they stand in its object tree; it still ends each of them
// itself, in the order of its members.
class ApplicationScenes : public QObject {
public:
    ApplicationScenes(StartUp::Environment environment, DefaultsStore &defaults,
                      std::function<void()> exit, QObject *parent = nullptr);
    ~ApplicationScenes() override;

    // Opens the main window and starts the start-up sequence.
    void start();
    // A window whose placement is known already (read before the store is open) shows at once
    // where it puts it; any other is held out of sight until its model knows where it goes.
    MainWindow *openWindow(WindowID identity = WindowID::primary(),
                           const std::optional<SavedPlacement> &placement = std::nullopt);

    QuitGuard &quitGuard() { return guard_; }
    QuitCoordinator &quitCoordinator() { return *coordinator_; }
    std::vector<MainWindow *> windows() const;
    // The window a question goes over: the active one that shows, else a window of ours that
    // shows (a quit on a signal comes while none is active); none before the first window.
    QWidget *questionParent() const;
    // The first window of ours that shows, if any; else one held out of sight for its placement,
    // brought into sight.
    MainWindow *shownWindow() const;
    void requestQuit();
    // Opens the settings window (made on first use) or brings it forward, on a tab when given.
    SettingsWindow *openSettings(const std::string &tab = {});
    // The terminals of every window, made by start-up with the runner; absent before.
    TerminalViewRegistry *terminals() const { return terminals_.get(); }
    SessionRunner *runner() const { return runner_.get(); }
    // The pool every part's blocking work runs on.
    std::shared_ptr<Background> background() const { return background_; }
    // The count of waiting sessions as the dock shows it; absent before start-up made it.
    std::optional<std::string> dockBadgeLabel() const;

private:
    // The window's keeper while it holds the window out of sight for its placement.
    WindowFrameKeeper *heldBack(MainWindow *window) const;
    // Makes the launch-location guard over the program's folder start-up's first step.
    StartUp::Environment guardingLaunchLocation(StartUp::Environment environment);
    void openFirstWindow();
    QCoro::Task<> makeInterface();
    void makeRunner();
    void followTerminalSettings();
    void makeDockBadge();
    // A window's title with the count of waiting sessions, when any wait.
    std::string titleWithBadge(const std::string &title) const;
    void makeFileServices();
    void makeMachines();
    void makeWatches();
    // The phone console, started with the consoles the runner found in tmux once the index
    // has passed its check.
    void makePhone(std::vector<core::HostedSurvey::Adoption> consoles);
    void startPhoneOnceIndexChecked(std::vector<core::HostedSurvey::Adoption> consoles);
    void giveSettingsModels();
    SettingsWindow::Models settingsModels();
    void stopMachines();
    void stopWatches();
    void showLaunchFailure();
    QCoro::Task<> askAboutLaunchFailure(CorvaneError failure, Token token);
    void guardSessions();
    std::unique_ptr<AppModel> makeModel(const WindowID &identity);
    AppModel *modelOf(MainWindow *window);
    void reportFirstList(AppModel &model, SessionListView &sidebar);
    void followWindowRequests(MainWindow &window, AppModel &made);
    void render(MainWindow *window);
    // The progress page, the failure or the panes, as start-up and the window's restore stand.
    void showContent(MainWindow &window, RootPresentation::Content content);
    // Renders every window but one (none: all) at the next turn, after windows came or went.
    void renderOthers(MainWindow *except);
    void command(MainWindow *window, const std::string &id);
    bool mayClose(MainWindow *window);

    DefaultsStore &defaults_;
    // Shared with the program, which keeps it past these scenes: a task that returns during
    // the quit may still ask it for work, and must find it there, closed.
    std::shared_ptr<Background> background_ = std::make_shared<Background>();
    std::shared_ptr<TimerSleeper> sleeper_ = std::make_shared<TimerSleeper>();
    std::shared_ptr<UsageCounters> usage_;
    // The launch-location guard's: made before the start-up it is handed to.
    TaskSlot launchLocationSlot_{this};
    std::unique_ptr<StartUp> startUp_;
    std::unique_ptr<AppUpdates> appUpdates_;
    std::unique_ptr<InstallationUpdateModel> installationUpdates_;
    std::unique_ptr<UsageQuestion> usageQuestion_;
    QPointer<SettingsWindow> settingsWindow_;
    // What the application says by itself; a child, so that it outlives the windows its alerts
    // stand over.
    ApplicationAlerts *alerts_;
    QuitGuard guard_;
    std::unique_ptr<QuitCoordinator> coordinator_;
    std::vector<QPointer<MainWindow>> windows_;
    std::map<MainWindow *, WindowID> identities_;
    std::map<MainWindow *, WindowFrameKeeper *> keepers_;
    std::map<MainWindow *, QPointer<OverviewGridView>> overviews_;
    std::unique_ptr<WelcomeState> welcome_;
    std::unique_ptr<FirstStop> firstStop_;
    std::unique_ptr<OpenSessions> openSessions_;
    // The overview cards' one reader of transcripts, shared by every window showing the grid.
    std::unique_ptr<SessionOverviewModel> overviewReader_;
    std::unique_ptr<UserProjects> userProjects_;
    std::unique_ptr<MachineServicePort> machineService_;
    std::unique_ptr<MachinesModel> machines_;
    std::unique_ptr<FileServices> fileServices_;
    // Which application the desktop opens a file with, asked by every window's file links.
    std::shared_ptr<const DefaultApplication> defaultApplication_;
    std::shared_ptr<RunnerMachines> runnerMachines_;
    // Ends a usage check still running at quit, so that the agent's program does not hold the
    // process until its own time limit.
    std::stop_source usageChecks_;
    std::unique_ptr<TerminalViewRegistry> terminals_;
    // Whether the desktop is dark; made before the runner's themes, which follow it.
    std::unique_ptr<Appearance> appearance_;
    std::shared_ptr<FormatWatch> formatWatch_;
    std::shared_ptr<PlanUsageWatch> planUsage_;
    std::unique_ptr<SessionRunner> runner_;
    std::unique_ptr<WindowRegistry> registry_;
    std::unique_ptr<PhoneConsoleSessions> phoneSessions_;
    std::shared_ptr<PhoneConsoleProcess> phoneProcess_;
    std::unique_ptr<PhoneConsole> phone_;
    QMetaObject::Connection phoneStart_;
    std::unique_ptr<LauncherBadge> launcherBadge_;
    std::unique_ptr<DockBadge> dockBadge_;
    TaskSlot launchFailureSlot_{this};
    bool launchFailureUp_ = false;
    // Where the first window goes, read ahead of the store at start; taken by the first window.
    std::optional<SavedPlacement> firstPlacement_;
    // Only the first window's list tells the start-up log when it was painted with rows.
    bool listPaintWatched_ = false;
    // The start's windows (the first, and those open at the last quit) are open: a window
    // opened from now on shows its panes at once.
    bool startWindowsOpen_ = false;
};

} // namespace corvane::ui
