#include "CorvaneUI/App/StartUp.h"

#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Git/GitLocator.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemFileWatcher.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "CorvaneProviders/InstalledProviders.h"

#include "model/Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace corvane::ui {

namespace {

// Everything the core is built from, found off the main thread.
struct CoreParts {
    CoreServices::Ports ports;
    std::map<std::string, std::string> loginEnvironment;
    std::optional<std::string> hostingNotice;
    std::string hostingDescription;
    UsageWeek::Hosting hosting = UsageWeek::Hosting::none;
    bool foundGit = false;
};

// The first tmux of the process's own environment, tried at once on a thread of its own while
// the login shell is asked for the PATH: that trial stands when the login PATH names the same
// program (the usual case), and is set aside otherwise.
core::WorkerAnswer<std::optional<core::TmuxServer::Trial>>
checkTmuxAhead(const std::map<std::string, std::string> &processEnvironment,
               const core::CoreConfiguration &configuration,
               std::shared_ptr<core::SystemFileSystem> fileSystem,
               std::shared_ptr<core::SystemCommandRunner> runner) {
    return core::WorkerAnswer<std::optional<core::TmuxServer::Trial>>::start(
        [processEnvironment, configuration, fileSystem,
         runner]() -> std::optional<core::TmuxServer::Trial> {
            const auto programs =
                core::TmuxServer::candidates(processEnvironment, configuration, *fileSystem);
            if (programs.empty())
                return std::nullopt;
            return core::TmuxServer::trial(programs.front(), configuration, runner);
        });
}

// `ending`: the start-up's stop, which ends every command run through the core's runner (the
// login shell, tmux, git, the agents' probes) at a quit.
CoreParts findCoreParts(const StartUp::Environment &environment,
                        const AppSettings::Executables &executableOverrides,
                        std::shared_ptr<Clock> clock, std::stop_token ending) {
    auto runner = std::make_shared<core::SystemCommandRunner>(std::chrono::milliseconds(500),
                                                              std::move(ending));
    auto fileSystem = std::make_shared<core::SystemFileSystem>();
    auto watcher = std::make_shared<core::SystemFileWatcher>(std::chrono::milliseconds(300));
    auto inspector = std::make_shared<core::SystemProcessInspector>();

    auto configuration = core::CoreConfiguration::standard(environment.dataHome);
    // tmux's configuration and socket go into the support folder: one another user could have
    // put in place is refused before anything is written or started there.
    core::makeSupportFolder(configuration.supportDirectory);
    configuration.statusLineHelperURL = environment.bundledHook;
    configuration.bundledTmuxURL = environment.bundledTmux;

    // tmux's check takes as long as the login shell does; it only needs to know which tmux.
    auto tmuxAhead =
        checkTmuxAhead(environment.processEnvironment, configuration, fileSystem, runner);
    const auto login = core::ShellEnvironment(runner, environment.loginShell).values();

    ProviderContext context(login, environment.home, std::nullopt, fileSystem, watcher, runner,
                            inspector, clock, ProcessDomain::thisMac());
    const auto own = configuration.ownFolders();
    context.ownFolders.assign(own.begin(), own.end());

    CoreParts parts;
    parts.loginEnvironment = login;
    parts.ports.configuration = configuration;
    parts.ports.clock = clock;
    parts.ports.fileSystem = fileSystem;
    parts.ports.watcher = watcher;
    parts.ports.commandRunner = runner;
    parts.ports.processInspector = inspector;
    parts.ports.homeDirectory = environment.home;
    parts.ports.loginShell = environment.loginShell;

    const auto tried = tmuxAhead.get();
    auto tmux = core::TmuxServer::prepare(login, configuration, *fileSystem, runner,
                                          tried ? &*tried : nullptr);
    if (tmux.isAvailable()) {
        const bool bundled = configuration.bundledTmuxURL &&
                             tmux.server->executable() == *configuration.bundledTmuxURL;
        parts.hostingDescription = bundled ? "the bundled tmux" : "the tmux on the PATH";
        parts.hosting = bundled ? UsageWeek::Hosting::bundled : UsageWeek::Hosting::path;
        parts.ports.tmux = std::move(tmux.server);
    } else {
        parts.hostingNotice = tmux.reason;
    }

    const auto git = core::GitLocator::locate(login, *fileSystem);
    parts.foundGit = git.has_value();
    parts.ports.providers = providers::InstalledProviders::all(context, executableOverrides);
    parts.ports.git = core::GitCommands::local(git, login, environment.processEnvironment);
    parts.ports.mirrors = environment.mirrors;
    parts.ports.remoteProviders = [](ProviderID provider, const ProviderContext &machineContext) {
        return providers::InstalledProviders::make(provider, machineContext);
    };
    return parts;
}

// The store, opened beside the search for the rest of the core (the login shell's environment,
// tmux, git, the agents), which it does not need. The first list's pages are then read from the
// file while that search goes on: after a reboot they come from the disk, and the list itself
// took several times longer reading them there. Its upkeep (merging the prompt index down) is
// held until the first index pass has settled: over a store left unmerged it took two cores
// for seconds, and the first list took nearly twice as long to be painted. The open itself
// checks what must hold before anything is read (a database, of a format this SQLite reads,
// its migrations recorded and applied); the check of every page waits for the first paint.
std::shared_ptr<core::SQLiteSessionStore> openStore(const std::filesystem::path &dataHome,
                                                    std::shared_ptr<Clock> clock) {
    auto configuration = core::CoreConfiguration::standard(dataHome);
    core::makeSupportFolder(configuration.supportDirectory);
    return std::make_shared<core::SQLiteSessionStore>(
        core::CorvaneDatabase::open(configuration.databaseURL,
                                    core::WalCheckpointer::UpkeepStart::held),
        std::move(clock));
}

// The first window's list, read and grouped ahead. The window's own query reads it again and
// replaces what changed since, so a failure here is only logged.
std::optional<GroupedSessionList> readAheadOf(const core::SQLiteSessionStore &store,
                                              const SessionFilter &filter) {
    try {
        return GroupedSessionList::next(GroupedSessionList::empty(), store.sessions(filter));
    } catch (const std::exception &error) {
        Log::ui().notice("reading the first list ahead failed: {}", Log::priv(error));
        return std::nullopt;
    }
}

// The first window's pinned tabs, read ahead; on a failure its restore asks the store itself.
std::optional<std::vector<SessionSummary>> pinnedAheadOf(const core::SQLiteSessionStore &store,
                                                         const SessionFilter &filter) {
    try {
        return store.sessions(filter);
    } catch (const std::exception &error) {
        Log::ui().notice("reading the pinned tabs ahead failed: {}", Log::priv(error));
        return std::nullopt;
    }
}

using FirstListAhead = core::WorkerAnswer<std::optional<GroupedSessionList>>;
using PinnedTabsAhead = core::WorkerAnswer<std::optional<std::vector<SessionSummary>>>;

// Closes the store for reading once the start-up's stop is requested (at once when it was).
using ReadsEnd = std::stop_callback<std::function<void()>>;

struct OpenedStore {
    std::shared_ptr<core::SQLiteSessionStore> store;
    std::shared_ptr<ReadsEnd> readsEnd;
    // The first list and the pinned tabs, still being read on threads of their own; absent
    // when not read ahead.
    std::optional<FirstListAhead> firstList;
    std::optional<PinnedTabsAhead> pinnedTabs;
    // Why the file could only be opened for reading.
    std::optional<core::CorvaneDatabase::ReadOnly> readOnly;
};

// The core services and the interface's first half need only the open store, so the sequence
// goes on while the first list and the pinned tabs are read; it waits for them only before the
// first window's model is made.
template <typename Read>
auto readAhead(Read read) -> std::optional<core::WorkerAnswer<decltype(read())>> {
    try {
        return core::WorkerAnswer<decltype(read())>::start(std::move(read));
    } catch (const std::exception &error) {
        // No thread to read on: the window reads it itself.
        Log::ui().notice("reading ahead failed: {}", Log::priv(error));
        return std::nullopt;
    }
}

// The store opened and the rest of the core found.
struct OpenedCore {
    CoreParts parts;
    OpenedStore opened;
};

// Opens the store, reading ahead from it, while the rest of the core is found. The store is
// awaited even when the search failed, so that its job never outlives the start.
QCoro::Task<OpenedCore> openAndFind(Background &background, StartUp::Environment environment,
                                    AppSettings::Executables overrides, std::stop_token ending) {
    std::shared_ptr<Clock> clock = std::make_shared<core::SystemClock>();
    // Jobs are named before they are awaited: GCC 12 destroys a capturing temporary twice
    // when it is built inside a co_await expression.
    auto open = [dataHome = environment.dataHome, firstList = environment.firstList,
                 pinnedTabs = environment.pinnedTabs, clock, ending] {
        OpenedStore opened{openStore(dataHome, clock), nullptr, std::nullopt, std::nullopt,
                           std::nullopt};
        // A quit breaks off the reads ahead as well as the others.
        opened.readsEnd = std::make_shared<ReadsEnd>(
            ending, [weak = std::weak_ptr<const core::SQLiteSessionStore>(opened.store)] {
                if (const auto store = weak.lock())
                    store->database().writer.closeForReading();
            });
        std::shared_ptr<const core::SQLiteSessionStore> store = opened.store;
        opened.readOnly = store->database().readOnlyCause();
        if (firstList)
            opened.firstList =
                readAhead([store, filter = *firstList] { return readAheadOf(*store, filter); });
        if (pinnedTabs)
            opened.pinnedTabs =
                readAhead([store, filter = *pinnedTabs] { return pinnedAheadOf(*store, filter); });
        return opened;
    };
    auto findParts = [environment = std::move(environment), overrides = std::move(overrides), clock,
                      ending] { return findCoreParts(environment, overrides, clock, ending); };
    auto opening = offMain(background, std::move(open));
    std::optional<CoreParts> found;
    std::exception_ptr findFailure;
    try {
        found = co_await offMain(background, std::move(findParts));
    } catch (...) {
        findFailure = std::current_exception();
    }
    OpenedStore opened = co_await std::move(opening);
    if (findFailure)
        std::rethrow_exception(findFailure);
    co_return OpenedCore{std::move(*found), std::move(opened)};
}

// Says in the log how sessions are hosted and whether git was found.
void logHosting(const CoreParts &parts) {
    if (parts.hostingNotice)
        Log::ui().notice("sessions will run in process: {}", Log::pub(*parts.hostingNotice));
    else
        Log::ui().notice("sessions are held by {}", Log::pub(parts.hostingDescription));
    if (!parts.foundGit)
        Log::ui().notice("git not found; the status bar will say so");
}

} // namespace

// What the core's start leaves running: the first list and the pinned tabs read ahead.
struct StartUp::ReadingAhead {
    std::optional<FirstListAhead> firstList;
    std::optional<PinnedTabsAhead> pinnedTabs;
};

StartUp::StartUp(Environment environment, DefaultsStore &defaults, Background &background,
                 QObject *parent)
    : ObservableObject(parent), environment_(std::move(environment)), background_(background),
      settings_(std::make_unique<AppSettings>(defaults, environment_.home)),
      indexStatus_(std::make_unique<IndexStatus>(false)), slot_(this) {}

// Nothing the services are used by on the pool outlives them.
StartUp::~StartUp() {
    stopBackgroundWork();
    background_.waitForRunning();
}

// A sequence still waiting to index wakes, finds its owner gone and ends. What the start has
// under way in the background is ended rather than waited out: a quit early in a start waited
// for the check to read the whole file, the agents' probes, a pass over every transcript.
void StartUp::stopBackgroundWork() {
    indexingGate_.wake();
    stop_.request_stop();
    if (!services_)
        return;
    // Held, not only stopped: a start still queued on the pool would begin the passes again.
    services_->indexer()->hold();
    if (const auto machines = services_->machines())
        machines->stop();
}

QCoro::Task<> StartUp::run() {
    // Marked before the first await, so that every window may call this and it runs once.
    if (hasRun_)
        co_return;
    hasRun_ = true;
    co_await runSequence(slot_.begin());
}

QCoro::Task<bool> StartUp::stepOffMain(std::function<void()> step, Token token) {
    try {
        co_await offMain(background_, std::move(step));
    } catch (...) {
        if (token.alive())
            fail(startUpError(std::current_exception()));
        co_return false;
    }
    co_return token.alive();
}

// The launch location settles, the core starts beside the reads ahead, the first interface is
// made over them, and indexing starts.
QCoro::Task<> StartUp::runSequence(Token token) {
    if (!co_await settleLaunchLocation(token))
        co_return;
    std::optional<ReadingAhead> ahead = co_await startCore(token);
    if (!ahead)
        co_return;
    if (!co_await makeFirstInterface(*ahead, token))
        co_return;
    if (!ready_) {
        ready_ = true;
        Q_EMIT isReadyChanged();
    }
    std::shared_ptr<core::Indexer> indexer = co_await startIndexing(token);
    if (!indexer)
        co_return;
    if (auto machines = services_->machines()) {
        // Runs on its own: it reads the stored computers and begins connecting them.
        auto starting = [machines] { machines->start(); };
        detach(offMain(background_, std::move(starting)), "starting the remote machines");
    }
    if (readOnlyIndex_) {
        indexStatus_->settled();
        services_->store()->database().writer.allowUpkeep();
    } else {
        detach(waitForFirstPass(indexer, token), "waiting for the first index pass");
    }
}

// Asks the launch-location guard, when there is one, whether to go on.
QCoro::Task<bool> StartUp::settleLaunchLocation(Token token) {
    if (environment_.settleLaunchLocation) {
        const bool goOn = co_await environment_.settleLaunchLocation();
        if (!token.alive() || !goOn)
            co_return false;
    }
    assign(launchLocationSettled_, true, &StartUp::launchLocationSettledChanged);
    co_return true;
}

// Opens the store, finds the core's parts and builds the core's services; a failure fails the
// start. Gives what is still being read ahead, or nothing when the start ends here.
QCoro::Task<std::optional<StartUp::ReadingAhead>> StartUp::startCore(Token token) {
    // Outlives a failure until it has been told, as the reads it holds end only with it.
    ReadingAhead ahead;
    try {
        OpenedCore core = co_await openAndFind(
            background_, environment_, settings_->executableOverridesInEffect(), stop_.get_token());
        if (!token.alive())
            co_return std::nullopt;
        CoreParts &parts = core.parts;
        OpenedStore &opened = core.opened;
        parts.ports.store = opened.store;
        storeReadsEnd_ = std::move(opened.readsEnd);
        ahead.firstList = std::move(opened.firstList);
        ahead.pinnedTabs = std::move(opened.pinnedTabs);
        if (opened.readOnly) {
            readOnlyIndex_ = ReadOnlyIndex{parts.ports.configuration.databaseURL,
                                           opened.readOnly->cause, opened.readOnly->files};
            Log::ui().error("the index can only be read ({}); no index pass will run",
                            Log::pub(opened.readOnly->cause.message()));
        }
        logHosting(parts);
        hostingNotice_ = parts.hostingNotice;
        loginEnvironment_ = std::move(parts.loginEnvironment);
        if (countLaunch)
            countLaunch(parts.ports.configuration.databaseURL, parts.hosting);
        if (!co_await buildServices(std::move(parts.ports), token))
            co_return std::nullopt;
    } catch (...) {
        fail(startUpError(std::current_exception()));
        co_return std::nullopt;
    }
    co_return std::move(ahead);
}

// Builds the core's services off the main thread and hands their launcher the settings' extra
// arguments; keeps the services unless the start ended meanwhile.
QCoro::Task<bool> StartUp::buildServices(CoreServices::Ports ports, Token token) {
    auto build = [ports = std::move(ports)] { return CoreServices(ports); };
    CoreServices services = co_await offMain(background_, std::move(build));
    if (!token.alive())
        co_return false;

    auto launcher = services.launcher();
    AppSettings::ArgumentsConsumer deliver = [this, launcher](AppSettings::Arguments arguments,
                                                              int revision) {
        return offMain(background_, [launcher, arguments, revision] {
            launcher->update({arguments}, revision);
        });
    };
    co_await settings_->deliverExtraArguments(std::move(deliver));
    if (!token.alive())
        co_return false;
    services_ = std::move(services);
    co_return true;
}

// Makes the interface, then takes the first list and the pinned tabs read ahead, waited for off
// the main thread.
QCoro::Task<bool> StartUp::makeFirstInterface(ReadingAhead &ahead, Token token) {
    if (makeInterface) {
        co_await makeInterface(*this);
        if (!token.alive())
            co_return false;
    }
    if (ahead.firstList) {
        auto wait = [ahead = std::move(*ahead.firstList)]() mutable { return ahead.get(); };
        auto list = co_await offMain(background_, std::move(wait));
        if (!token.alive())
            co_return false;
        if (list)
            firstList_.emplace(*environment_.firstList, std::move(*list));
    }
    if (ahead.pinnedTabs) {
        auto wait = [ahead = std::move(*ahead.pinnedTabs)]() mutable { return ahead.get(); };
        auto pinned = co_await offMain(background_, std::move(wait));
        if (!token.alive())
            co_return false;
        pinnedTabs_ = std::move(pinned);
    }
    co_return true;
}

// After the hold on indexing, checks every page of the index, then starts the indexer, or holds
// it over an index that can only be read. Gives the indexer, or none when the start ends here.
QCoro::Task<std::shared_ptr<core::Indexer>> StartUp::startIndexing(Token token) {
    if (indexingHold) {
        QTimer::singleShot(*indexingHold, this, [this] { allowIndexing(); });
        co_await indexingGate_;
        if (!token.alive())
            co_return std::shared_ptr<core::Indexer>();
    }
    if (!co_await checkIndex(token))
        co_return std::shared_ptr<core::Indexer>();
    auto indexer = services_->indexer();
    // The pass's thread and the checkpointer's tell; the windows hear it on the main thread's
    // turn.
    auto tell = [self = QPointer<StartUp>(this)](DiskWriter writer) {
        return [self, writer](bool full) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, writer, full] {
                    if (self)
                        self->setIndexDiskFull(writer, full);
                },
                Qt::QueuedConnection);
        };
    };
    indexer->onDiskFull = tell(DiskWriter::indexer);
    // The upkeep writes without the indexer: a catch-up whose writes all fit may leave no room
    // for the copy of its log into the file, or for the merges after it.
    services_->store()->database().writer.onUpkeepDiskFull(tell(DiskWriter::upkeep));
    // Over an index that can only be read every pass would fail, and a launch or a file change
    // would run another: the indexer is held instead.
    auto start = [indexer, held = readOnlyIndex_.has_value()] {
        if (held)
            indexer->hold();
        else
            indexer->start();
    };
    if (!co_await stepOffMain(std::move(start), token))
        co_return std::shared_ptr<core::Indexer>();
    co_return indexer;
}

// The check reads the whole file (over a second for a gigabyte, more from a cold disk): begun
// with the first list, it read beside that list's pages and the first paint. A damaged file may
// open and show most of its list; what must not begin over it is the index pass, which writes
// into it at length, so the check comes after the paint and before the pass.
QCoro::Task<bool> StartUp::checkIndex(Token token) {
    assign(indexCheck_, IndexCheck::running, &StartUp::indexCheckChanged);
    auto check = [database = services_->store()->database(), stop = stop_.get_token()] {
        database.verify(stop);
    };
    if (!co_await stepOffMain(std::move(check), token))
        co_return false;
    assign(indexCheck_, IndexCheck::passed, &StartUp::indexCheckChanged);
    co_return true;
}

QCoro::Task<> StartUp::waitForFirstPass(std::shared_ptr<core::Indexer> indexer, Token token) {
    auto settle = [indexer] { indexer->settle(); };
    co_await offMain(background_, std::move(settle));
    if (!token.alive())
        co_return;
    services_->store()->database().writer.allowUpkeep();
    indexStatus_->settled();
}

void StartUp::setIndexDiskFull(DiskWriter writer, bool found) {
    (writer == DiskWriter::indexer ? indexerFoundDiskFull_ : upkeepFoundDiskFull_) = found;
    const bool full = indexerFoundDiskFull_ || upkeepFoundDiskFull_;
    if (indexDiskFull_ == full)
        return;
    indexDiskFull_ = full;
    Log::ui().notice("{}", Log::pub(std::string(full ? "the index's disk is full"
                                                     : "the index can be written again")));
    Q_EMIT indexDiskFullChanged();
}

void StartUp::fail(CorvaneError error) {
    indexStatus_->settled();
    Log::ui().error("bootstrap failed: {}", Log::priv(failureLogText(error)));
    const bool changed = !failure_ || !(*failure_ == error);
    failure_ = std::move(error);
    failed_ = true;
    if (changed)
        Q_EMIT failureChanged();
}

CorvaneError StartUp::startUpError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CorvaneError &known) {
        return known;
    } catch (const std::exception &other) {
        return CorvaneError::databaseUnavailable(other.what());
    } catch (...) {
        return CorvaneError::databaseUnavailable("unknown error");
    }
}

std::string StartUp::failureLogText(const CorvaneError &error) {
    return error.underlyingDescription().value_or("—");
}

} // namespace corvane::ui
