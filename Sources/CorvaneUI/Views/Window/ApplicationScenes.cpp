#include "CorvaneUI/Views/Window/ApplicationScenes.h"

#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Platform/Trash.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Files/LocalProjectFileSystem.h"

#include "CorvaneUI/App/DockBadge.h"
#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/App/LaunchLocationPorts.h"
#include "CorvaneUI/App/QuitPrompt.h"
#include "CorvaneUI/App/ReadOnlyIndexAlert.h"
#include "CorvaneUI/App/SettingsResetAlert.h"
#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/App/Updates/FeedUpdater.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Browser/SessionOverviewModel.h"
#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Phone/PhoneConsole.h"
#include "CorvaneUI/Phone/PhoneConsoleProcess.h"
#include "CorvaneUI/Phone/PhoneConsoleSessions.h"
#include "CorvaneUI/Platform/Appearance.h"
#include "CorvaneUI/Platform/DefaultApplication.h"
#include "CorvaneUI/Platform/LaunchMetrics.h"
#include "CorvaneUI/Platform/LauncherBadge.h"
#include "CorvaneUI/Platform/Widgets/ModalAlert.h"
#include "CorvaneUI/Runner/CoreRunnerPorts.h"
#include "CorvaneUI/Runner/MachinesForRunner.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Settings/InstallationUpdateModel.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Terminal/ProcessManagerShells.h"
#include "CorvaneUI/Terminal/TerminalTimers.h"
#include "CorvaneUI/Usage/FormatWatch.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/Usage/UsageQuestion.h"
#include "CorvaneUI/Views/Common/KeyboardKeeper.h"
#include "CorvaneUI/Views/Files/OpenFileView.h"
#include "CorvaneUI/Views/NewSession/NewSessionSheet.h"
#include "CorvaneUI/Views/Overview/OverviewBinding.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Settings/SettingsWindow.h"
#include "CorvaneUI/Views/Settings/UsageQuestionSheet.h"
#include "CorvaneUI/Views/Settings/WelcomeView.h"
#include "CorvaneUI/Views/Sheets/LocateFolderSheet.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Switcher/SessionSwitcherView.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "CorvaneUI/Views/Window/ApplicationAlerts.h"
#include "CorvaneUI/Views/Window/DefaultWindowFrame.h"
#include "CorvaneUI/Views/Window/DesktopActions.h"
#include "CorvaneUI/Views/Window/EditCommands.h"
#include "CorvaneUI/Views/Window/ExternalSessionDialog.h"
#include "CorvaneUI/Views/Window/FirstRowsPaint.h"
#include "CorvaneUI/Views/Window/IndexDiskFullNotice.h"
#include "CorvaneUI/Views/Window/LaunchFailureAlert.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/MenuCommands.h"
#include "CorvaneUI/Views/Window/PaneKeys.h"
#include "CorvaneUI/Views/Window/PanesBinding.h"
#include "CorvaneUI/Views/Window/RegistryTerminals.h"
#include "CorvaneUI/Views/Window/RootPresentation.h"
#include "CorvaneUI/Views/Window/SidebarScenes.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/Views/Window/WindowFrameKeeper.h"
#include "CorvaneUI/Views/Window/WindowGridCommands.h"
#include "CorvaneUI/Views/Window/WindowRaising.h"
#include "CorvaneUI/Views/Window/WindowVisibilityReport.h"
#include "CorvaneUI/Views/Workspace/StatusBarRun.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/FrontGit.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"
#include "CorvaneUI/Windows/SavedPlacement.h"
#include "CorvaneUI/Windows/WindowList.h"
#include "CorvaneUI/Windows/WindowRegistry.h"

#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/Files/LocalSubfolders.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunViews.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/Log.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace corvane::ui {

namespace {

// The grid of session cards fades in as it takes the workspace, and out as it gives it back.
constexpr int overviewFadeMilliseconds = 120;

// Whether git has yet to answer for the folder of the session in front. A folder on another
// computer is not waited for: its git answers once the computer's connection is up.
bool awaitsFrontGit(const AppModel &model) {
    const std::optional<SessionSummary> &front = model.tabs().openSession();
    return front && !front->machine() && front->workingDirectory() &&
           !model.frontGit().gitObservation();
}

// Start-up figures in the log: how long the process took to reach a moment.
void logLaunchMoment(const char *moment) {
    const auto elapsed = LaunchMetrics::elapsedSinceProcessStart();
    if (!elapsed)
        return;
    Log::ui().notice("launch: {} {} ms after process start", Log::pub(std::string(moment)),
                     Log::pub(std::llround(*elapsed * 1000.0)));
}

// Usage is counted only in a copy that may update itself: the counts travel with its update
// checks.
std::shared_ptr<UsageCounters> makeUsageCounters(DefaultsStore &defaults) {
    const auto copy = AppUpdates::thisCopy(QCoreApplication::applicationDirPath().toStdString());
    const auto availability = AppUpdates::availability(
        AppUpdates::hasFeed(copy),
        copy.distribution.empty() ? std::nullopt : std::optional(copy.distribution), copy.location);
    return std::make_shared<UsageCounters>(
        &defaults, std::holds_alternative<AppUpdates::Available>(availability), Calendar::current(),
        [] { return std::chrono::system_clock::now(); });
}

// The update state: the component exists only in a copy that may update itself.
std::unique_ptr<AppUpdates> makeAppUpdates(DefaultsStore &defaults, UsageCounters *usage,
                                           const std::filesystem::path &dataHome) {
    const auto copy = AppUpdates::thisCopy(QCoreApplication::applicationDirPath().toStdString());
    auto makeUpdater = [&defaults, copy, dataHome](UpdaterDelegate &delegate) {
        FeedUpdater::Configuration configuration;
        configuration.feedURL = copy.feedURL;
        configuration.publicKeyBase64 = copy.publicKey;
        configuration.currentBuild = std::atoll(copy.build.c_str());
        configuration.userAgent = AppUpdates::userAgent(copy);
        configuration.downloads = dataHome / "Corvane" / "Updates";
        return std::make_unique<FeedUpdater>(std::move(configuration), delegate, defaults);
    };
    return std::make_unique<AppUpdates>(copy, usage, makeUpdater);
}

// Links go out through the desktop's opener, file manager, browser and clipboard, unless the
// environment names another way.
StartUp::Environment carryingLinksOut(StartUp::Environment environment) {
    if (!environment.carryOutside)
        environment.carryOutside = DesktopActions::carryOutside;
    return environment;
}

// How long the first index pass waits at most for the first window's list to be shown.
constexpr std::chrono::seconds firstListHold{3};

// The first window opens onto the browser's list and its pinned tabs: start-up reads both ahead.
StartUp::Environment readingFirstList(StartUp::Environment environment) {
    environment.firstList = AppModel::browserFilter();
    environment.pinnedTabs = AppModel::pinnedTabsFilter();
    return environment;
}

std::unique_ptr<SessionOverviewModel> makeOverviewReader(const CoreServices &services,
                                                         Background &background, Sleeper &sleeper) {
    return SessionOverviewModel::make(services.transcripts().get(), background, *services.clock(),
                                      sleeper);
}

// Checks the session's folder again off the main thread, then shows the session as the store
// now holds it wherever the window shows it: a session whose folder went leaves the list, whose
// rows would refresh it no more.
QCoro::Task<> recheckFolderOf(SessionSummary session, const CoreServices &services,
                              Background &background, QPointer<AppModel> window) {
    auto recheck = [indexer = services.indexer(), session] { indexer->recheckFolder(session); };
    co_await offMain(background, std::move(recheck));
    std::vector<SessionKey> shown{session.key()};
    if (window)
        co_await window->rows().refreshShown(std::move(shown));
}

} // namespace

ApplicationScenes::ApplicationScenes(StartUp::Environment environment, DefaultsStore &defaults,
                                     std::function<void()> exit, QObject *parent)
    : QObject(parent), defaults_(defaults), usage_(makeUsageCounters(defaults)),
      startUp_(std::make_unique<StartUp>(
          readingFirstList(carryingLinksOut(guardingLaunchLocation(std::move(environment)))),
          defaults, *background_, this)),
      alerts_(new ApplicationAlerts([this] { requestQuit(); }, this)),
      guard_([this](AlertSpec spec, QObject *closesWith) {
          return ModalAlert::ask(std::move(spec), questionParent(), closesWith);
      }) {
    // What the application said by itself goes before the quit's own questions.
    coordinator_ = std::make_unique<QuitCoordinator>(
        [this] {
            alerts_->closeAll();
            return guard_.shouldQuit();
        },
        [this, exit = std::move(exit)] {
            if (registry_)
                registry_->setTerminating(true);
            guard_.willTerminate();
            stopWatches();
            stopMachines();
            exit();
        });
    appUpdates_ = makeAppUpdates(defaults, usage_.get(), startUp_->environment().dataHome);
    appUpdates_->setParent(this);
    usageQuestion_ = std::make_unique<UsageQuestion>(*appUpdates_, *usage_);
    startUp_->makeInterface = [this](StartUp &) { return makeInterface(); };
    UsageCounters *usage = usage_.get();
    startUp_->countLaunch = [usage](const std::filesystem::path &database,
                                    UsageWeek::Hosting hosting) {
        usage->noteInstallation(database);
        usage->launched(hosting);
    };
    startUp_->indexingHold = firstListHold;
    // The report says whether the phone console is on as the settings say it at each check.
    QPointer<StartUp> startUp(startUp_.get());
    usage->phoneConsoleOn = [startUp] { return startUp && startUp->settings().phoneConsole(); };
    UsageQuestion *question = usageQuestion_.get();
    guard_.usageQuestion =
        QuitGuard::UsageQuestion{[question](bool held) { question->setHeldForQuit(held); }};
    AppUpdates *updates = appUpdates_.get();
    guard_.updates = QuitGuard::Updates{
        [updates](std::chrono::system_clock::time_point now) { return updates->takeRelaunch(now); },
        [usage] { usage->quitting(); }};
}

StartUp::Environment ApplicationScenes::guardingLaunchLocation(StartUp::Environment environment) {
    if (!environment.programFolder || environment.settleLaunchLocation)
        return environment;
    LaunchLocationPorts::Needs needs;
    needs.bundle = *environment.programFolder;
    needs.home = environment.home;
    needs.supportFolder = core::CoreConfiguration::standard(environment.dataHome).supportDirectory;
    needs.ask = [](AlertSpec spec) {
        return ModalAlert::ask(std::move(spec), QApplication::activeWindow());
    };
    needs.terminate = [this] { requestQuit(); };
    needs.sleeper = sleeper_.get();
    needs.token = launchLocationSlot_.begin();
    environment.settleLaunchLocation = LaunchLocationPorts::settler(std::move(needs));
    return environment;
}

ApplicationScenes::~ApplicationScenes() {
    delete settingsWindow_.data();
    for (const auto &window : windows_)
        delete window.data();
    registry_.reset();
    installationUpdates_.reset();
    phone_.reset();
    dockBadge_.reset();
    runner_.reset();
    stopWatches();
    machines_.reset();
    // The pool's jobs reach the core's services, the computers' port, the file services and
    // the rest through plain pointers: they are stopped and waited out before any of those goes,
    // and what the members' ends would still ask of the pool is refused.
    startUp_->stopBackgroundWork();
    background_->close();
    background_->waitForRunning();
}

QCoro::Task<> ApplicationScenes::makeInterface() {
    // The objects every window shares, then the registry that makes each window's model.
    welcome_ = std::make_unique<WelcomeState>(&defaults_);
    firstStop_ = std::make_unique<FirstStop>(&defaults_);
    openSessions_ = std::make_unique<OpenSessions>();
    overviewReader_ = makeOverviewReader(*startUp_->services(), *background_, *sleeper_);
    userProjects_ = std::make_unique<UserProjects>(*startUp_->services()->store(), *background_);
    // A quit may come at any of the waits below: the scenes are gone when it resumes.
    const QPointer<ApplicationScenes> self(this);
    co_await userProjects_->load();
    if (!self)
        co_return;
    makeMachines();
    makeFileServices();
    makeWatches();
    makeRunner();
    // Sessions a previous run left in the application's tmux are taken over before any window
    // shows its content, so that the first windows open onto them.
    runner_->start();
    core::HostedSurvey survey = co_await runner_->hosting().adoptHostedSessions();
    if (!self)
        co_return;
    runner_->reports().setPlanUsage(planUsage_);
    makeDockBadge();
    makePhone(std::move(survey.consoles));
    guardSessions();
    LiveUpdate::bind(this, [this] { showLaunchFailure(); });
    WindowList saved = co_await WindowList::read(*startUp_->services()->store(), *background_);
    if (!self)
        co_return;
    registry_ = std::make_unique<WindowRegistry>(
        [this](const WindowID &identity) { return makeModel(identity); }, this);
    registry_->keepWindowList(*startUp_->services()->store(), *background_, std::move(saved));
    giveSettingsModels();
}

void ApplicationScenes::makeRunner() {
    const CoreServices &services = *startUp_->services();
    auto timers = std::make_shared<TerminalTimers>(services.clock(), sleeper_);
    terminals_ = std::make_unique<TerminalViewRegistry>(timers, [](const std::string &text) {
        QGuiApplication::clipboard()->setText(toQString(text));
    });
    // Views onto the person's own tmux servers use the first tmux on the login shell's PATH: an
    // application started from the desktop may not see the folder the person keeps it in.
    core::SystemFileSystem fileSystem;
    std::shared_ptr<const core::TmuxNavigator> navigator;
    if (const auto tmux =
            core::TmuxNavigator::locate(startUp_->loginEnvironment(), fileSystem, "tmux"))
        navigator = std::make_shared<core::TmuxNavigator>(
            services.commandRunner(), *tmux, std::nullopt, std::map<std::string, std::string>{});

    SessionRunnerServices ports;
    ports.launcher = std::make_shared<CoreRunnerLauncher>(services.launcher());
    ports.processes = std::make_shared<CoreRunnerProcesses>(services.processes(), navigator,
                                                            services.processInspector());
    ports.terminals = registryTerminals(*terminals_);
    ports.shellProcesses = shellProcessesOver(services.processes());
    ports.shellTerminals = terminals_->shellTerminals();
    if (navigator)
        ports.tmux = std::make_shared<CoreForeignPanes>(navigator, services.processInspector());
    ports.inspector = services.processInspector();
    ports.clock = services.clock();
    ports.sleeper = sleeper_;
    ports.background = background_.get();
    runner_ = std::make_unique<SessionRunner>(std::move(ports));
    runner_->hosting().setHostingNotice(startUp_->hostingNotice());
    runner_->setUsage(usage_);
    if (runnerMachines_)
        runner_->setMachines(runnerMachines_);
    runner_->installations().setFormatWatch(formatWatch_);
    appearance_ = std::make_unique<Appearance>();
    SidebarScenes::giveThemes(runner_->views(), services.store(), *appearance_, *background_,
                              *sleeper_);
    followTerminalSettings();
}

// The terminals take Alt-as-Meta and the programs' copying from the settings now and at every
// change; the settings outlive the registry, so their hooks hold it weakly.
void ApplicationScenes::followTerminalSettings() {
    AppSettings &settings = startUp_->settings();
    QPointer<TerminalViewRegistry> terminals = terminals_.get();
    if (const auto option = OptionAsMetaInfo::fromRawValue(settings.optionAsMeta()))
        terminals_->setOptionAsMeta(*option);
    settings.onOptionAsMetaChange = [terminals](const std::string &rawValue) {
        if (!terminals)
            return;
        if (const auto option = OptionAsMetaInfo::fromRawValue(rawValue))
            terminals->setOptionAsMeta(*option);
    };
    // The application's tmux passes a program's copy on to the views only while they take it.
    // The pool may run two of these at once: each applies the newest choice, one at a time.
    struct Choice {
        std::mutex lock;
        std::atomic<bool> mayCopy = false;
    };
    auto processes = startUp_->services()->processes();
    auto choice = std::make_shared<Choice>();
    QPointer<ApplicationScenes> self(this);
    auto tellTmux = [self, processes, choice](bool mayCopy) {
        if (!self || !processes->tmux())
            return;
        choice->mayCopy = mayCopy;
        auto job = [processes, choice] {
            const std::lock_guard guard(choice->lock);
            processes->tmux()->setProgramsMayCopy(choice->mayCopy);
        };
        detach(offMain(*self->background_, std::move(job)), "telling tmux whether programs copy");
    };
    terminals_->setProgramsMayCopy(settings.programsMayCopy());
    tellTmux(settings.programsMayCopy());
    settings.onProgramsMayCopyChange = [terminals, tellTmux](bool mayCopy) {
        if (terminals)
            terminals->setProgramsMayCopy(mayCopy);
        tellTmux(mayCopy);
    };
}

// The count of sessions waiting for the person: on the dock's launcher entry, and in every
// window's title, which is drawn again at each change.
void ApplicationScenes::makeDockBadge() {
    QPointer<ApplicationScenes> self(this);
    launcherBadge_ = std::make_unique<LauncherBadge>([self](const std::optional<std::string> &) {
        if (self)
            self->renderOthers(nullptr);
    });
    SessionRunner *runner = runner_.get();
    dockBadge_ = std::make_unique<DockBadge>([runner] { return runner->survey().blockedCount(); },
                                             *launcherBadge_);
}

std::optional<std::string> ApplicationScenes::dockBadgeLabel() const {
    return launcherBadge_ ? launcherBadge_->badgeLabel() : std::nullopt;
}

std::string ApplicationScenes::titleWithBadge(const std::string &title) const {
    return LauncherBadge::title(title, dockBadgeLabel());
}

// The agents' data and plan limits are watched from the start, apart from any window.
void ApplicationScenes::makeWatches() {
    const CoreServices &services = *startUp_->services();
    const auto copy = AppUpdates::thisCopy(QCoreApplication::applicationDirPath().toStdString());
    formatWatch_ = std::make_shared<FormatWatch>(&defaults_, services.clock()->now(),
                                                 copy.version + " " + copy.build);
    std::weak_ptr<UsageCounters> usage = usage_;
    formatWatch_->setCountUsage([usage](const UsageWeek::Event &event) {
        if (auto counters = usage.lock())
            counters->record(event);
    });
    Background *background = background_.get();
    auto indexer = services.indexer();
    formatWatch_->watch(
        [indexer, background] {
            auto reading = [indexer] { return indexer->parseHealth(); };
            return offMain(*background, reading);
        },
        std::chrono::seconds(10), sleeper_, services.clock());

    auto reader = services.planUsage();
    planUsage_ = std::make_shared<PlanUsageWatch>(&defaults_);
    planUsage_->watch(
        [reader, background] {
            auto reading = [reader] { return reader->read(); };
            return offMain(*background, reading);
        },
        PlanUsageWatch::interval, sleeper_);
    planUsage_->setFormatWatch(formatWatch_);
    planUsage_->check(
        [reader, background, stop = usageChecks_.get_token()](ProviderID provider) {
            auto checking = [reader, provider, stop] { return reader->check(provider, stop); };
            return offMain(*background, checking);
        },
        PlanUsageWatch::checkTick, sleeper_, services.clock());
}

namespace {

QCoro::Task<FileSystems::FileSystem> machineFiles(MachineServicePort *port, Background *background,
                                                  MachineID machine) {
    // The service may wait for the computer.
    auto ask = [port, machine] { return port->files(machine); };
    try {
        co_return co_await offMain(*background, std::move(ask));
    } catch (const std::exception &) {
        co_return FileSystems::FileSystem(); // a computer that cannot be asked has no file system
                                             // to offer
    }
}

QCoro::Task<QuitGuard::SaveResult> saveAllAtQuit(BufferStore *store) {
    BufferStore::SaveAllResult saved = co_await store->saveAll();
    co_return QuitGuard::SaveResult{saved.allSaved, saved.sentence};
}

} // namespace

// One file system of this computer, one set of file services and so one store of editor
// buffers for every window; the quit guard and the computers model ask that store.
void ApplicationScenes::makeFileServices() {
    const CoreServices &services = *startUp_->services();
    const std::filesystem::path home = startUp_->environment().home;
    FileSystems systems;
    systems.local = std::make_shared<core::LocalProjectFileSystem>(
        services.files(), services.watcher(), services.providerStorageRoots(), home, true,
        [](const std::filesystem::path &item) { Trash::move(item); });
    systems.watchesLocal = services.watcher() != nullptr;
    systems.background = background_.get();
    systems.sleeper = sleeper_.get();
    if (MachineServicePort *port = machineService_.get()) {
        Background *background = background_.get();
        systems.remote = [port, background](MachineID machine) {
            return machineFiles(port, background, std::move(machine));
        };
    }
    fileServices_ = std::make_unique<FileServices>(std::move(systems), &defaults_,
                                                   TerminalViewRegistry::defaultFontSize());
    defaultApplication_ = std::make_shared<const DefaultApplication>(
        DefaultApplication::Places::of(startUp_->environment().processEnvironment, home));
    BufferStore *store = &fileServices_->buffers();
    store->prepareDocument = [](QTextDocument &document) {
        EditorTextView::prepareDocument(document);
    };
    if (machines_)
        store->follow(machines_.get());
    guard_.buffers = QuitGuard::Buffers{[store] { return store->quitPrompt(); },
                                        [store] { return saveAllAtQuit(store); }};
}

void ApplicationScenes::makeMachines() {
    const auto service = startUp_->services()->machines();
    if (!service)
        return;
    machineService_ = std::make_unique<MachineServiceAdapter>(*service);
    machines_ = std::make_unique<MachinesModel>(*machineService_, *background_);
    // The stored computers are known before the service first answers, so that the windows
    // restored meanwhile keep what they showed there (their remote files among it). A few rows,
    // read once here, before any window exists.
    std::vector<Machine> stored;
    try {
        stored = startUp_->services()->store()->machines();
    } catch (const std::exception &) {
        stored.clear(); // shown once the service answers
    }
    // Their homes too, as their last connect left them: a session's folder there reads the same
    // from the first frame as once the service has answered.
    machines_->seed(stored,
                    [service](const Machine &machine) { return service->recordedFacts(machine); });
    machines_->start();
    runnerMachines_ = std::make_shared<MachinesForRunner>(*machines_);
}

// The watches run the agents' programs; nothing of theirs may hold the quit.
void ApplicationScenes::stopWatches() {
    usageChecks_.request_stop();
    if (planUsage_)
        planUsage_->stop();
}

// Ends the computers' connection attempts before the process goes; their ssh masters stay.
void ApplicationScenes::stopMachines() {
    if (machines_)
        machines_->stop();
    if (const auto &services = startUp_->services())
        if (const auto service = services->machines())
            service->stop();
}

void ApplicationScenes::showLaunchFailure() {
    auto failure = LaunchFailureAlert::shown(runner_->launching().launchFailure(),
                                             runner_->shells().launchFailure());
    if (!failure || launchFailureUp_)
        return;
    launchFailureUp_ = true;
    detach(askAboutLaunchFailure(std::move(*failure), launchFailureSlot_.begin()),
           "launch failure alert");
}

QCoro::Task<> ApplicationScenes::askAboutLaunchFailure(CorvaneError failure, Token token) {
    AlertSpec spec = LaunchFailureAlert::spec(failure);
    co_await ModalAlert::ask(std::move(spec), questionParent());
    if (!token.alive())
        co_return;
    launchFailureUp_ = false;
    // Answering clears both failures, so a shell failure behind the runner's is not shown next.
    runner_->launching().setLaunchFailure(std::nullopt);
    runner_->shells().setLaunchFailure(std::nullopt);
}

void ApplicationScenes::guardSessions() {
    SessionRunner *runner = runner_.get();
    guard_.runner = QuitGuard::Runner{
        [runner] { return runner->stopping().quitPrompt(); },
        [runner](QuitPrompt::Choice choice) { return runner->stopping().quit(choice); }};
}

std::unique_ptr<AppModel> ApplicationScenes::makeModel(const WindowID &identity) {
    const CoreServices &services = *startUp_->services();
    WindowContext context;
    context.store = services.store().get();
    context.clock = services.clock().get();
    context.sleeper = sleeper_.get();
    context.runner = runner_.get();
    context.background = background_.get();
    context.indexStatus = &startUp_->indexStatus();
    context.welcome = welcome_.get();
    context.firstStop = firstStop_.get();
    context.openSessions = openSessions_.get();
    context.userProjects = userProjects_.get();
    context.overview = overviewReader_.get();
    context.machines = machines_.get();
    context.transcripts = services.transcripts().get();
    context.git = services.git().get();
    context.projectFiles = services.files().get();
    context.fileServices = fileServices_.get();
    context.settings = &startUp_->settings();
    context.phone = phone_.get();
    context.home = startUp_->environment().home;
    auto window = std::make_shared<QPointer<AppModel>>();
    context.recheckFolder = [&services, background = background_.get(),
                             window](const SessionSummary &session) {
        detach(recheckFolderOf(session, services, *background, *window),
               "checking a session's folder again");
    };
    // Each window lists folders for its switcher on a reader of its own, so that one stuck
    // volume holds up that window's completion alone.
    context.switcherFolders = std::make_shared<core::LocalSubfolders>(
        std::chrono::seconds(1), std::make_shared<core::SystemClock>());
    context.ask = [this](AlertSpec spec) {
        return ModalAlert::ask(std::move(spec), questionParent());
    };
    context.showSettings = [this](const std::string &tab) { openSettings(tab); };
    // A file a link names opens in this window's editor; the window's files exist only once its
    // model does, and the model outlives the context that holds the opener.
    auto editFile = std::make_shared<std::function<void(const std::filesystem::path &)>>();
    DesktopActions::give(context, [editFile](const std::filesystem::path &file) {
        if (*editFile)
            (*editFile)(file);
    });
    context.carryOutside = startUp_->environment().carryOutside;
    // A clicked link asks which application the desktop would open the file with, so that a
    // file that would run or install is revealed instead.
    context.fileHandler = [lookup = defaultApplication_](const std::filesystem::path &file) {
        return lookup->forFile(file);
    };
    auto model = std::make_unique<AppModel>(identity, std::move(context));
    *window = model.get();
    *editFile = [files = &model->files()](const std::filesystem::path &file) {
        files->editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt, true);
    };
    return model;
}

AppModel *ApplicationScenes::modelOf(MainWindow *window) {
    if (!registry_ || !startUp_->isReady())
        return nullptr;
    const auto found = identities_.find(window);
    if (found == identities_.end())
        return nullptr;
    // A window is bound to its model once; the main window opened again after being closed
    // beside others finds its model kept and is bound to it anew.
    WindowFrameKeeper &keeper = *keepers_.at(window);
    if (keeper.follows())
        if (AppModel *bound = registry_->existingModel(found->second))
            return bound;
    AppModel &made = registry_->model(found->second);
    keeper.follow(made.layout());
    new WindowVisibilityReport(window, made.navigation(), window);
    const WindowRegistry::OpenWindow opening = [this](const WindowID &identity) {
        openWindow(identity);
    };
    const auto openInGrid = WindowGridCommands::opener(made, *registry_, opening);
    SessionListView *sidebar =
        SidebarScenes::makeView(made, {.openWindow = opening, .openInGrid = openInGrid});
    if (!std::exchange(listPaintWatched_, true))
        reportFirstList(made, *sidebar);
    if (auto first = startUp_->takeFirstList())
        made.browser().seed(first->first, std::move(first->second));
    if (auto pinned = startUp_->takePinnedTabs())
        made.seedPinnedTabs(std::move(*pinned));
    window->setSidebar(sidebar);
    // In the session list the window's Undo and Redo go by their usual keys too, as the undo
    // bar's key says; the terminal keeps both.
    PaneKeys::bind(*sidebar, *window, {{"undo", "undo"}, {"redo", "redo"}});
    PanesBinding::attach(*window, made, terminals_ ? &terminals_->programCopies() : nullptr,
                         {.openWindow = opening, .openInGrid = openInGrid});
    NewSessionSheet::attach(*window, ViewServices::newSessionFacets(made),
                            ViewServices::newSession(made));
    SessionSwitcherView::attach(*window->centralWidget(), ViewServices::switcherFacets(made),
                                ViewServices::switcher(made));
    new OpenFileView(*window->centralWidget(), made.files(), made.machines());
    const WelcomeView::Services welcome = ViewServices::welcome(made);
    const WelcomeView::Facets welcomeFacets = ViewServices::welcomeFacets(made);
    WelcomeView::attachPane(*window->workspace(), welcomeFacets, welcome);
    WelcomeView::attachSheet(*window, welcomeFacets, welcome);
    SidebarScenes::attach(*window, made);
    MenuCommands::attach(*window, made, opening);
    WindowGridCommands::attach(*window, made, *registry_, opening);
    // The grid leaves the workspace whenever a terminal takes its place: the window keeps it.
    OverviewGridView *grid =
        OverviewBinding::makeView(ViewServices::overviewFacets(made), ViewServices::overview(made),
                                  ViewServices::overviewActions(made));
    overviews_[window] = grid;
    // Left with the keyboard, the grid leaves it in the window for the session it gives way to.
    KeyboardKeeper::keep(*grid);
    connect(window, &QObject::destroyed, grid, &QObject::deleteLater);
    new ExternalSessionDialogs(window, made.resuming(), made.context().openLink);
    followWindowRequests(*window, made);
    made.start();
    return &made;
}

// The sheets and the raising of other windows that the window model asks for.
void ApplicationScenes::followWindowRequests(MainWindow &window, AppModel &made) {
    LocateFolderSheet::present(ViewServices::locateFolderFacets(made), window,
                               ViewServices::locateFolder(made));
    WindowRaising::follow(&window, made.tabs(),
                          [this](const WindowID &identity) { openWindow(identity); });
    // The main window brings back the windows open at the last quit, once, after its own.
    if (made.windowID().isPrimary())
        QTimer::singleShot(0, this, [this] {
            if (registry_)
                for (const WindowID &identity : registry_->takeWindowsToReopen())
                    openWindow(identity);
            startWindowsOpen_ = true;
        });
}

// The first window's list tells the log when it was painted with rows, and lets the first index
// pass begin once it was, once it came empty, or once it failed.
void ApplicationScenes::reportFirstList(AppModel &model, SessionListView &sidebar) {
    QPointer<StartUp> startUp = startUp_.get();
    FirstRowsPaint::watch(sidebar.list(), [startUp] {
        logLaunchMoment("list painted");
        if (startUp)
            startUp->allowIndexing();
    });
    model.addRowsFollower([startUp](const std::vector<SessionSummary> &rows) {
        if (rows.empty() && startUp)
            startUp->allowIndexing();
    });
    connect(&model.browser(), &SessionBrowserModel::failureChanged, startUp_.get(),
            [startUp] { startUp->allowIndexing(); });
}

void ApplicationScenes::start() {
    connect(startUp_.get(), &StartUp::isReadyChanged, this, [this] {
        logLaunchMoment("windows ready");
        // Nothing new is recorded this run; said once, over the window in front.
        if (const auto &readOnly = startUp_->readOnlyIndex())
            detach(alerts_->tell(ReadOnlyIndexAlert::spec(readOnly->file, readOnly->cause,
                                                          readOnly->unwritable),
                                 questionParent()),
                   "read-only index alert");
    });
    connect(&startUp_->indexStatus(), &IndexStatus::hasSettledChanged, this,
            [] { logLaunchMoment("first index pass settled"); });
    connect(startUp_.get(), &StartUp::indexCheckChanged, this, [this] {
        logLaunchMoment(startUp_->indexCheck() == StartUp::IndexCheck::running ? "index check begun"
                                                                               : "index checked");
    });
    // The disk filled under the index: said once each time, over the window in front, and
    // taken back once writes work again.
    auto *diskFull = new IndexDiskFullNotice(
        *alerts_, [this] { return questionParent(); }, this);
    connect(startUp_.get(), &StartUp::indexDiskFullChanged, this, [this, diskFull] {
        if (startUp_->services())
            diskFull->follow(startUp_->indexDiskFull(),
                             startUp_->services()->configuration().databaseURL);
    });
    // Where the first window goes is read before the store is opened beside it, which may hold
    // the file a moment: the window then appears there at once, while start-up goes on.
    firstPlacement_ = SavedPlacement::read(
        core::CoreConfiguration::standard(startUp_->environment().dataHome).databaseURL);
    // The sequence's slow steps (the login shell, tmux's check, the store) run off the main
    // thread: they begin before the first window is built, not after.
    detach(startUp_->run(), "start-up");
    // A misplaced copy asks its question with no window behind it, and ends; the first window
    // opens once the copy is known to stay.
    if (startUp_->isLaunchLocationSettled())
        openFirstWindow();
    else
        connect(
            startUp_.get(), &StartUp::launchLocationSettledChanged, this,
            [this] { openFirstWindow(); }, Qt::SingleShotConnection);
}

void ApplicationScenes::openFirstWindow() {
    MainWindow *first = openWindow(WindowID::primary(), std::exchange(firstPlacement_, {}));
    first->onFirstPaint = [] { logLaunchMoment("first window painted"); };
    // The settings file held no settings at start; said once, over the first window.
    if (const auto &kept = defaults_.damagedFileKept())
        detach(alerts_->tell(SettingsResetAlert::spec(defaults_.filePath(), *kept), first),
               "settings reset alert");
    else if (const auto &stuck = defaults_.damagedFileStuck())
        detach(alerts_->tell(SettingsResetAlert::unsavedSpec(defaults_.filePath(), *stuck), first),
               "settings reset alert");
}

MainWindow *ApplicationScenes::openWindow(WindowID identity,
                                          const std::optional<SavedPlacement> &placement) {
    // One window per identity: asking for one already open brings it forward.
    for (const auto &[shown, shownIdentity] : identities_)
        if (shownIdentity == identity) {
            if (shown->isMinimized())
                shown->showNormal();
            shown->raise();
            shown->activateWindow();
            return shown;
        }
    auto *window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Before its model is bound: a saved frame the model puts back takes the place of this one.
    DefaultWindowFrame::give(*window, MainWindow::defaultSize);
    windows_.emplace_back(window);
    identities_.emplace(window, identity);
    connect(window, &QObject::destroyed, this, [this, window, identity] {
        identities_.erase(window);
        keepers_.erase(window);
        overviews_.erase(window);
        if (registry_)
            registry_->windowClosed(identity, !identities_.empty());
        renderOthers(nullptr);
    });
    window->onCommand = [this, window](const std::string &id) { command(window, id); };
    window->onCloseRequested = [this, window] { return mayClose(window); };
    // Out of sight until its model knows where it goes, so that it appears there.
    auto *keeper = new WindowFrameKeeper(window, window);
    keepers_[window] = keeper;
    // The panes' first frames wait for what they show only in the windows of a start; a window
    // opened later goes straight to its panes.
    if (startWindowsOpen_)
        window->setOpenedAfterStart();
    LiveUpdate::bind(window, [this, window] { render(window); });
    // The panes' first frame shows the status bar's git part with the rest of the bar: read in
    // the window's render, git's answer renders it again, which shows the panes.
    window->holdPanesWhile([self = QPointer(this), window] {
        const AppModel *model = self ? self->modelOf(window) : nullptr;
        return model && awaitsFrontGit(*model);
    });
    if (placement)
        keeper->placeAt(placement->frame);
    else
        keeper->place();
    UsageQuestionSheet::attach(*window, *usageQuestion_, identity);
    // "Close Other Windows" of the windows already open has something to close now.
    renderOthers(window);
    return window;
}

void ApplicationScenes::renderOthers(MainWindow *except) {
    QPointer<ApplicationScenes> self(this);
    QPointer<MainWindow> skip(except);
    QMetaObject::invokeMethod(
        this,
        [self, skip, skipped = except != nullptr] {
            if (!self)
                return;
            for (MainWindow *window : self->windows())
                if (!(skipped && window == skip.data()))
                    self->render(window);
        },
        Qt::QueuedConnection);
}

QWidget *ApplicationScenes::questionParent() const {
    QWidget *active = QApplication::activeWindow();
    // An alert the quit just closed may still be the active window until the window manager says
    // otherwise: the question goes over the window it was over, not into the alert on its way out.
    while (active && !active->isVisible())
        active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    return active ? active : shownWindow();
}

MainWindow *ApplicationScenes::shownWindow() const {
    for (MainWindow *window : windows())
        if (window->isVisible())
            return window;
    // Asked while every window is still held out of sight for its placement: one comes into
    // sight for it.
    for (MainWindow *window : windows())
        if (WindowFrameKeeper *keeper = heldBack(window)) {
            keeper->reveal();
            return window;
        }
    return nullptr;
}

WindowFrameKeeper *ApplicationScenes::heldBack(MainWindow *window) const {
    const auto keeper = keepers_.find(window);
    return keeper != keepers_.end() && keeper->second->isHidingWindow() ? keeper->second : nullptr;
}

std::vector<MainWindow *> ApplicationScenes::windows() const {
    std::vector<MainWindow *> open;
    for (const auto &window : windows_)
        if (window)
            open.push_back(window.data());
    return open;
}

void ApplicationScenes::render(MainWindow *window) {
    StartUp &startUp = *startUp_;
    const bool ready = startUp.isReady();
    AppModel *model = modelOf(window);
    const bool restored = model && model->saving().hasRestored();
    auto content = RootPresentation::content(ready, restored, startUp.failure());
    const bool settled = startUp.indexStatus().hasSettled();
    if (!model) {
        window->workspace()->showEmpty(WorkspacePresentation::emptyAdvice(false, settled));
        window->setTitleText(titleWithBadge(RootPresentation::title(std::nullopt, false)));
        MenuBarContext menus{nullptr, false, false};
        menus.parts.settingsWindow = true;
        menus.updatesAvailable = appUpdates_->canCheck();
        window->applyMenus(menus);
        window->applyToolbar({});
        showContent(*window, content);
        return;
    }
    // A window opened after the start comes into sight with its state back and its panes in
    // view, never on the progress page: it is placed last.
    const bool placedFirst = !window->openedAfterStart();
    if (placedFirst)
        keepers_[window]->settle();
    // The panes are filled before they come into view, so that their first frame shows them
    // whole: from the model's state as it stands (its menu state, which the toolbar draws, is
    // worked out anew first), with the grid standing at once rather than fading in.
    const bool panesShown = window->currentPage() == window->panesPage();
    if (content == RootPresentation::Content::window && !panesShown)
        LiveUpdate::renderDue(*model);
    const MenuState &state = model->menuState();
    const auto &open = model->tabs().openSession();
    window->setSidebarVisible(model->layout().sidebarVisible());
    QWidget *terminal = qobject_cast<QWidget *>(model->shownRun().terminalView());
    const auto grid = overviews_.find(window);
    if (model->overview().isShowingOverview() && grid != overviews_.end() && grid->second)
        window->workspace()->showOverview(grid->second, overviewFadeMilliseconds, panesShown);
    else if (terminal)
        window->workspace()->showSession(terminal);
    else
        window->workspace()->showEmpty(WorkspacePresentation::emptyAdvice(
            !model->browser().groups().empty() || !openSessions_->sessions().empty(), settled));
    std::optional<StatusBarItems> status;
    if (open) {
        status = StatusBarPresentation::present(*open, startUp.environment().home.string());
        StatusBarRun::fill(*status, model->shownRun());
    }
    window->statusView()->present(status);
    window->setTitleText(titleWithBadge(RootPresentation::titleBarText(
        RootPresentation::title(open ? std::optional(open->displayName()) : std::nullopt,
                                model->overview().isShowingOverview()),
        RootPresentation::subtitle(open && open->project()
                                       ? std::optional(open->project()->displayName())
                                       : std::nullopt))));
    MenuBarContext menus{&state, true, false};
    if (registry_)
        WindowGridCommands::enable(menus);
    menus.parts.settingsWindow = true;
    menus.parts.welcomeSheet = true;
    menus.parts.fileWorkspace = true;
    menus.updatesAvailable = appUpdates_->canCheck();
    window->applyMenus(menus);
    // The toolbar tells what the panes show: over the progress page it stands as without a
    // window's model, not showing the state of a page that is not in view yet.
    if (content == RootPresentation::Content::window)
        window->applyToolbar({.hasOpenSession = open.has_value(),
                              .filePanelShown = state.files.panelVisible,
                              .canToggleShells = state.shells.canToggle,
                              .isShowingOverview = state.overview.showing,
                              .overviewAsked = state.overview.asked,
                              .canLeaveOverview = state.overview.canLeave,
                              .hasOpenSessions = state.overview.canShow,
                              .hasRunner = state.hasRunner});
    else
        window->applyToolbar({});
    showContent(*window, content);
    if (!placedFirst && restored)
        keepers_[window]->settle();
}

void ApplicationScenes::showContent(MainWindow &window, RootPresentation::Content content) {
    switch (content) {
    case RootPresentation::Content::window:
        window.showPanes();
        break;
    case RootPresentation::Content::failure: {
        const auto &failure = *startUp_->failure();
        window.showFailure(failure.userMessage(), failure.recoverySuggestion().value_or(""));
        break;
    }
    case RootPresentation::Content::progress:
        window.showProgress();
        break;
    }
}

void ApplicationScenes::command(MainWindow *window, const std::string &id) {
    if (id == "quit") {
        requestQuit();
    } else if (id == "settings") {
        openSettings();
    } else if (id == "closeWindow") {
        window->close();
    } else if (id == "checkForUpdates") {
        appUpdates_->checkNow();
    } else if (id == "about") {
        const auto copy =
            AppUpdates::thisCopy(QCoreApplication::applicationDirPath().toStdString());
        EditCommands::showAbout(window, copy.version, copy.build);
    } else if (EditCommands::run(id, window->focusWidget())) {
        return;
    } else if (id == "toggleSidebar") {
        if (AppModel *model = modelOf(window))
            model->navigation().toggleSidebar();
    } else if (id == "toggleOverview") {
        if (AppModel *model = modelOf(window))
            WindowOverviewCards::toggleOverview(*model);
    } else if (id == "welcome") {
        if (AppModel *model = modelOf(window))
            model->welcomePane().showWelcome();
    }
}

bool ApplicationScenes::mayClose(MainWindow *window) {
    // A window held out of sight until it knows where it goes is open all the same.
    for (MainWindow *other : windows())
        if (other != window && (other->isVisible() || heldBack(other)))
            return true;
    // The last window: closing it is quitting, with the quit's questions. The coordinator ends
    // the application when the quit goes ahead; the window stays otherwise.
    if (coordinator_->isQuitting())
        return false;
    requestQuit();
    return false;
}

SettingsWindow *ApplicationScenes::openSettings(const std::string &tab) {
    if (!settingsWindow_) {
        settingsWindow_ = new SettingsWindow(settingsModels());
        settingsWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!tab.empty())
        settingsWindow_->showTab(tab);
    // Over the window it is asked from; else over a window of ours that shows.
    const QWidget *from = QApplication::activeWindow();
    if (!from || from == settingsWindow_.data())
        from = shownWindow();
    settingsWindow_->showOver(from);
    return settingsWindow_;
}

// The settings window's models: those of the start-up object at once, the rest once made.
SettingsWindow::Models ApplicationScenes::settingsModels() {
    if (runner_ && !installationUpdates_)
        installationUpdates_ = std::make_unique<InstallationUpdateModel>(runner_->installations());
    SettingsWindow::Models models;
    models.settings = &startUp_->settings();
    models.phone = phone_.get();
    models.planUsage = planUsage_.get();
    models.appUpdates = appUpdates_.get();
    models.usage = usage_.get();
    if (const auto &services = startUp_->services())
        models.clock = services->clock().get();
    models.background = background_.get();
    models.sleeper = sleeper_.get();
    models.terminals = terminals_.get();
    if (runner_) {
        models.runViews = &runner_->views();
        models.installations = &runner_->installations();
        models.lookup = &runner_->lookup();
    }
    models.updates = installationUpdates_.get();
    models.machines = machines_.get();
    models.machineService = machineService_.get();
    models.home = startUp_->environment().home;
    return models;
}

void ApplicationScenes::giveSettingsModels() {
    if (settingsWindow_)
        settingsWindow_->setModels(settingsModels());
}

void ApplicationScenes::requestQuit() {
    detach(
        [](QuitCoordinator *coordinator) -> QCoro::Task<> {
            co_await coordinator->requestQuit();
        }(coordinator_.get()),
        "quitting");
}

} // namespace corvane::ui
