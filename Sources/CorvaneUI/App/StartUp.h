#pragma once

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/CoreServices.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/SessionListObservation.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/Park.h"

#include "CorvaneCore/Files/FileLink.h"

#include "model/CorvaneError.h"
#include "model/SessionFilter.h"
#include "model/UsageWeek.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace corvane::ui {

class DefaultsStore;

// Turns the launched process into a running application, once: the core services, then the
// interface's shared objects and windows, then the first index pass. Every window shows progress
// until `isReady`, or the failure once `failure` is set. Nothing here blocks the main thread:
// each slow step runs on the background pool.
class StartUp : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)

public:
    struct Environment {
        // $XDG_DATA_HOME (or ~/.local/share): the support folder goes under it.
        std::filesystem::path dataHome;
        std::filesystem::path home;
        // The helpers installed beside the program; absent when not there.
        std::optional<std::filesystem::path> bundledHook;
        std::optional<std::filesystem::path> bundledTmux;
        std::map<std::string, std::string> processEnvironment;
        // The shell asked for the login environment; absent: the person's own.
        std::optional<std::filesystem::path> loginShell;
        // The running program's folder. When known, the application's scenes make the
        // launch-location guard over it start-up's first step.
        std::optional<std::filesystem::path> programFolder;
        // Answers false when another copy takes over; absent: always go on.
        std::function<QCoro::Task<bool>()> settleLaunchLocation;
        // Makes a computer's transcript mirror; absent: no remote machines service is made.
        core::RemoteMachines::Mirrors mirrors;
        // The list the first window shows: read and grouped while the rest of the core is
        // found, so that the window shows it as soon as it exists (see takeFirstList).
        std::optional<SessionFilter> firstList;
        // The pinned sessions the first window's restored tabs start from, read beside it.
        std::optional<SessionFilter> pinnedTabs;
        // How the windows carry a clicked link's destination out to the desktop (opener, file
        // manager, browser, clipboard): whether it did anything. Absent: the application's
        // scenes give the desktop's own.
        std::function<bool(const core::FileLink::Destination &destination)> carryOutside;
    };

    // The second half, given by the application: the runner, shared models and the window
    // registry. It runs after the core services exist and before the first index pass.
    using InterfaceMaker = std::function<QCoro::Task<>(StartUp &)>;

    StartUp(Environment environment, DefaultsStore &defaults, Background &background,
            QObject *parent = nullptr);
    ~StartUp() override;

    InterfaceMaker makeInterface;
    // Told where the database is and how sessions are held, once both are known: the usage
    // counters count the launch. Absent: nothing is counted.
    std::function<void(const std::filesystem::path &database, UsageWeek::Hosting hosting)>
        countLaunch;
    // When set, the first index pass waits for allowIndexing(), at most this long: the pass
    // reads and writes the session tables, and would slow the first list a person waits for.
    std::optional<std::chrono::milliseconds> indexingHold;
    void allowIndexing() const { indexingGate_.wake(); }

    AppSettings &settings() { return *settings_; }
    IndexStatus &indexStatus() { return *indexStatus_; }
    Background &background() { return background_; }
    const Environment &environment() const { return environment_; }

    // The first list, once, when it was read ahead: the filter it was read for and the list.
    std::optional<std::pair<SessionFilter, GroupedSessionList>> takeFirstList() {
        return std::exchange(firstList_, std::nullopt);
    }
    // The pinned sessions, once, when they were read ahead.
    std::optional<std::vector<SessionSummary>> takePinnedTabs() {
        return std::exchange(pinnedTabs_, std::nullopt);
    }

    // Set once the core services are built.
    const std::optional<CoreServices> &services() const { return services_; }
    // The reason sessions run in process: no tmux could be prepared.
    const std::optional<std::string> &hostingNotice() const { return hostingNotice_; }
    // The variables the person's login shell sets (its PATH among them), captured once while the
    // core is found; set once the core services are built.
    const std::map<std::string, std::string> &loginEnvironment() const { return loginEnvironment_; }

    // An index file opened for reading alone: its sessions are listed, but no index pass runs,
    // since every one would fail to record anything; the windows say so once.
    struct ReadOnlyIndex {
        std::filesystem::path file;
        std::error_code cause;
        // The index's files that must be made writable.
        std::vector<std::filesystem::path> unwritable;
    };
    // Set before `isReady`.
    const std::optional<ReadOnlyIndex> &readOnlyIndex() const { return readOnlyIndex_; }

    // Whether the index's disk is full, as the indexer's writes or the index's own upkeep (its
    // log's copy into the file, its merges) tell: nothing new is recorded until there is space
    // again, when indexing goes on by itself.
    bool indexDiskFull() const { return track(indexDiskFull_, &StartUp::indexDiskFullChanged); }

    // Set once the launch-location guard let start-up go on (at once without a guard). A
    // misplaced copy that is ending never gets here, and so never shows a window.
    bool isLaunchLocationSettled() const {
        return track(launchLocationSettled_, &StartUp::launchLocationSettledChanged);
    }
    bool isReady() const { return track(ready_, &StartUp::isReadyChanged); }
    // The check of every page of the index: it waits for the hold on indexing (the first
    // window's list painted), and the first index pass waits for it to pass.
    enum class IndexCheck { waiting, running, passed };
    IndexCheck indexCheck() const { return track(indexCheck_, &StartUp::indexCheckChanged); }
    const std::optional<CorvaneError> &failure() const {
        track(failed_, &StartUp::failureChanged);
        return failure_;
    }

    // Runs the sequence once; later calls return at once. Never throws.
    QCoro::Task<> run();

    // Ends, at a quit, the work the start left in the background, without waiting for the pool:
    // the check of the index and the core's command runs (the login shell, tmux, git, the
    // agents' probes) are stopped, every read of the store fails from now on (those under way
    // are broken off), the indexer runs no pass any more and no computer is connected. Later
    // calls do nothing more. The destructor does it too, then waits for the pool's work.
    void stopBackgroundWork();

    // Any error turned into the start-up's error: a CorvaneError as it is, anything else as
    // "database unavailable" with its description.
    static CorvaneError startUpError(std::exception_ptr error);
    // What the log line of a failure says: the underlying description, or an em dash.
    static std::string failureLogText(const CorvaneError &error);

Q_SIGNALS:
    void launchLocationSettledChanged();
    void isReadyChanged();
    void failureChanged();
    void indexDiskFullChanged();
    void indexCheckChanged();

private:
    struct ReadingAhead;

    QCoro::Task<> runSequence(Token token);
    QCoro::Task<bool> settleLaunchLocation(Token token);
    QCoro::Task<std::optional<ReadingAhead>> startCore(Token token);
    QCoro::Task<bool> buildServices(CoreServices::Ports ports, Token token);
    QCoro::Task<bool> makeFirstInterface(ReadingAhead &ahead, Token token);
    QCoro::Task<std::shared_ptr<core::Indexer>> startIndexing(Token token);
    QCoro::Task<bool> checkIndex(Token token);
    QCoro::Task<> waitForFirstPass(std::shared_ptr<core::Indexer> indexer, Token token);
    void fail(CorvaneError error);
    // What the indexer's writes and the index's upkeep each tell; the disk counts as full while
    // either finds it so.
    enum class DiskWriter { indexer, upkeep };
    void setIndexDiskFull(DiskWriter writer, bool full);
    // Runs a start-up step on the pool; a failure fails the start. Answers whether to go on.
    QCoro::Task<bool> stepOffMain(std::function<void()> step, Token token);

    Environment environment_;
    Background &background_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<IndexStatus> indexStatus_;
    TaskSlot slot_;
    bool hasRun_ = false;
    bool launchLocationSettled_ = false;
    bool ready_ = false;
    bool failed_ = false;
    bool indexDiskFull_ = false;
    bool indexerFoundDiskFull_ = false;
    bool upkeepFoundDiskFull_ = false;
    IndexCheck indexCheck_ = IndexCheck::waiting;
    std::optional<CorvaneError> failure_;
    std::optional<CoreServices> services_;
    std::optional<std::string> hostingNotice_;
    std::map<std::string, std::string> loginEnvironment_;
    std::optional<ReadOnlyIndex> readOnlyIndex_;
    std::optional<std::pair<SessionFilter, GroupedSessionList>> firstList_;
    std::optional<std::vector<SessionSummary>> pinnedTabs_;
    Park indexingGate_;
    // Requested by stopBackgroundWork(): stops the check of the index and the core's command
    // runs, and closes the store for reading.
    std::stop_source stop_;
    std::shared_ptr<std::stop_callback<std::function<void()>>> storeReadsEnd_;
};

} // namespace corvane::ui
