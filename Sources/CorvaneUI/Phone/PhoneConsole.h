#pragma once

#include "CorvaneCore/Console/ConsoleCommand.h"
#include "CorvaneCore/Console/ConsoleListener.h"
#include "CorvaneCore/Console/ConsoleListing.h"
#include "CorvaneCore/Console/ConsolePlace.h"
#include "CorvaneCore/Console/ConsoleReplies.h"
#include "CorvaneCore/Console/StartupQuestionPresser.h"
#include "CorvaneCore/Console/StartupQuestionScreen.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Phone/PhoneConsoleProcess.h"
#include "CorvaneUI/Phone/PhoneConsoleRecords.h"
#include "CorvaneUI/Phone/PhoneConsoleSessions.h"
#include "CorvaneUI/Phone/PhoneConsoleStatus.h"
#include "CorvaneUI/Runner/RunnerPorts.h"

#include "model/Calendar.h"
#include "model/CorvaneError.h"
#include "model/Date.h"
#include "model/ExitStatus.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProject.h"
#include "model/WallClock.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::core {
class LocalSubfolders;
class ProjectFileSystem;
class RemoteControlNameStore;
class SessionStore;
} // namespace corvane::core

namespace corvane::ui {

class AppSettings;
class DefaultsStore;
class MachinesModel;
class OpenSessions;
class UserProjects;

// The conversation that the phone holds with the application through the console session: every
// prompt relayed from the phone gets one Markdown reply. It lists, searches and resumes Claude
// Code sessions, follows the launches it asked for until their agent is up, and keeps the last
// numbered list that numbers and "more" refer to. One request is answered at a time; nothing
// here throws to its caller: a failed store read counts as finding nothing.
//
// It also keeps that console session itself running: `start` opens the console socket, takes
// back a console an earlier run left in tmux or launches one with a fresh token, watches its
// start-up until Remote Control is up, checks it every 2 s, and after a failed start launches
// it again after 5, 30 and 300 s, giving up at the fourth failure within ten minutes. Every wait
// is on the injected clock and sleeper. Main thread only.
class PhoneConsole : public ObservableObject {
    Q_OBJECT
public:
    struct Services {
        PhoneConsoleSessions *sessions = nullptr;
        std::shared_ptr<const core::SessionStore> store;
        // The store's kept Remote Control names, when it keeps them.
        const core::RemoteControlNameStore *names = nullptr;
        UserProjects *userProjects = nullptr;
        MachinesModel *machines = nullptr;
        OpenSessions *openSessions = nullptr;
        AppSettings *settings = nullptr;
        std::filesystem::path home;
        Calendar calendar = Calendar::current();
        const WallClock *clock = nullptr;
        Sleeper *sleeper = nullptr;
        Background *background = nullptr;
        // The clock of the presser that answers startup questions, which waits off the main
        // thread.
        std::shared_ptr<Clock> pressClock;
        // This computer's files, where "new folder" makes folders, and the reader that looks at
        // local folders within a time limit.
        std::shared_ptr<core::ProjectFileSystem> fileSystem;
        std::shared_ptr<core::LocalSubfolders> localFolders;
        // Where the log is kept; none keeps it in memory only.
        DefaultsStore *defaults = nullptr;

        // The console's own agent process; without it the console is never started. Shared
        // with the calls still running on the pool when the console goes.
        std::shared_ptr<PhoneConsoleProcess> process;
        // The console socket's listener; without it no prompt reaches the console.
        std::shared_ptr<core::ConsoleListener> listener;
        // The hook helper that the console's prompt hook runs; absent when the application has
        // none.
        std::optional<std::filesystem::path> helper;
        std::filesystem::path socket;
        // The console folder, which holds "state.json".
        std::filesystem::path folder;
        std::string computerName = "this computer";
        // The application's version and build number joined by a blank, when known.
        std::optional<std::string> build;
        // Whether `start` runs the 2 s check.
        bool ticks = true;
    };

    // The console process being run.
    struct Current {
        ExecutionID execution;
        // The launch resumed the saved conversation.
        bool resumed = false;
        // The runner has seen the console's Remote Control bridge.
        bool isUp = false;
        // The build for which the conversation was given its instructions.
        std::optional<std::string> promptBuild;
        // While a clear is pending: the conversation it was on when the clear was typed.
        std::optional<ProviderSessionID> clearedFrom;
        std::optional<std::string> helper;
        std::optional<Date> upAt;
        bool restartWhenIdle = false;
        bool wantsClear = false;
        std::optional<Date> clearTypedAt;
        int clearTries = 0;
        // The start-up watch gave this start up, Remote Control not having come up: its end
        // counts as a failed start, and the screen it last showed stays in view.
        bool notUpInTime = false;
        std::optional<std::string> lastScreen;
        bool operator==(const Current &) const = default;
    };

    // The answer given on this computer to the console's own start-up question.
    struct OwnAnswer {
        enum class Kind { choose, tick, rejectAll };
        Kind kind = Kind::rejectAll;
        // choose: the option's label; tick: the labels of the boxes that end ticked.
        std::set<std::string> labels;

        static OwnAnswer choose(std::string label) { return {Kind::choose, {std::move(label)}}; }
        static OwnAnswer tick(std::set<std::string> labels) {
            return {Kind::tick, std::move(labels)};
        }
        static OwnAnswer rejectAll() { return {Kind::rejectAll, {}}; }
        bool operator==(const OwnAnswer &) const = default;
    };

    // The places gathered for one command.
    struct Places {
        std::vector<core::ConsolePlace> projects;
        std::vector<core::ConsolePlace> folders;
        std::vector<core::ConsolePlace> currentFolders;
    };
    // Whether a session is in the current list tier.
    using TierTest = std::function<bool(const SessionSummary &)>;

    // What a look at a folder before a start found.
    struct FolderLook {
        enum class Kind { there, missing, notAnswering };
        Kind kind = Kind::missing;
        // there: the folder's common git directory.
        std::optional<std::string> repository;
        bool operator==(const FolderLook &) const = default;
    };

    // The last numbered list shown on the phone.
    struct LastListing {
        enum class Kind { search, places, sessions, recent, startPlaces };

        core::ConsoleListing listing;
        // One per item: the heading it is shown under.
        std::vector<std::optional<core::ConsoleSection>> sections;
        Kind kind = Kind::recent;
        // search, places: the typed words.
        std::string words;
        // places: no place is called so, these come close; the places are to start in.
        bool isNear = false;
        bool starting = false;
        // sessions: the place whose sessions were listed.
        std::optional<core::ConsolePlace> in;
        // The place behind each place item.
        std::vector<core::ConsolePlace> places;
        // A first prompt for the session started from a picked place.
        std::optional<std::string> prompt;

        const core::ConsolePlace *place(const core::ConsoleScope &scope) const;
    };

    // One launch asked for from the phone.
    struct PhoneLaunch {
        SessionKey key;
        // The place, literal for replies and plain for the log.
        std::string folder;
        std::string folderForLog;
        // The folder's path as shown, literal.
        std::string path;
        std::optional<std::string> project;
        std::optional<std::string> prompt;
        std::optional<SessionSummary> resumed;

        bool operator==(const PhoneLaunch &) const = default;
    };

    // The one launch that waits at a startup screen.
    struct WaitingLaunch {
        struct Screen {
            std::optional<core::StartupMenu> menu;
            // The screen's text when it reads as no question.
            std::string text;

            static Screen question(core::StartupMenu menu) { return {std::move(menu), {}}; }
            static Screen plain(std::string text) { return {std::nullopt, std::move(text)}; }
            bool isQuestion() const { return menu.has_value(); }
            bool operator==(const Screen &) const = default;
        };

        PhoneLaunch launch;
        Screen screen;
        Date since;
        Date shownAt;
        bool isRelayed = false;

        bool operator==(const WaitingLaunch &) const = default;
    };

    using LogEntry = PhoneConsoleLog::Entry;

    // Where the started-anew flag is kept.
    static constexpr std::string_view startedAnewKey = "PhoneConsole.StartedAnew";

    static constexpr std::size_t recentLimit = 50;
    static constexpr int recentReadLimit = 400;
    static constexpr int searchLimit = 200;
    static constexpr std::size_t searchRows = 30;
    static constexpr std::chrono::seconds replyDeadline{17};
    static constexpr std::chrono::milliseconds pollInterval{250};

    explicit PhoneConsole(Services services, QObject *parent = nullptr);
    ~PhoneConsole() override;

    // Answers the console listener's requests one at a time, in arrival order, until their feed
    // ends or the console goes; a request left unanswered the listener answers by itself.
    void serve(Feed<core::ConsoleListener::Request> requests);
    // The whole answer to one relayed prompt.
    QCoro::Task<std::string> respond(std::string prompt);

    // The console's status as the user sees it.
    const PhoneConsoleStatus &status() const {
        return track(status_, &PhoneConsole::statusChanged);
    }
    // Each change is logged, so that a console that did not start can be told apart later.
    void setStatus(PhoneConsoleStatus status);

    // The console's own start-up question, waiting for an answer on this computer.
    const std::optional<core::StartupMenu> &ownQuestion() const {
        return track(ownQuestion_, &PhoneConsole::ownQuestionChanged);
    }
    // The console's screen, while a start it watches has not come up within a minute.
    const std::optional<std::string> &startupScreen() const {
        return track(startupScreen_, &PhoneConsole::startupScreenChanged);
    }
    // The console had to begin a new conversation, until the user dismisses the notice.
    bool startedAnew() const { return track(startedAnew_, &PhoneConsole::startedAnewChanged); }

    // The console's log, newest first.
    const std::vector<LogEntry> &log() const { return track(log_, &PhoneConsole::logChanged); }
    // Adds a line to the log and stores the log.
    void note(std::string line);

    // The conversation's state.
    const std::optional<LastListing> &lastListing() const { return lastListing_; }
    const std::optional<WaitingLaunch> &waiting() const { return waiting_; }
    bool isAnswering() const { return isAnswering_; }
    int commandsSinceClear() const { return commandsSinceClear_; }
    void clearedConversation() { commandsSinceClear_ = 0; }
    bool isFollowing(const SessionKey &key) const { return followers_.contains(key); }
    // Stops following every launch; the sessions keep running.
    void letGoOfLaunches();

    // The naming rules shared by rows and replies.
    static std::vector<std::string> shown(const std::vector<std::string> &projects,
                                          const std::optional<SessionSummary> &besides);
    static std::string reason(const CorvaneError &error);
    std::string parentFolderShown() const;
    std::vector<ConsoleRunningSession> orderedRunning() const;
    std::string folderName(const SessionSummary &summary) const;
    // The numbered row of one session.
    QCoro::Task<core::ConsoleRow> row(SessionKey key, std::optional<core::ConsoleSection> section);

    // Follows a launch after its reply went, until it is up or ten minutes have passed.
    void followLater(PhoneLaunch launch);
    // Makes the launch the one waiting at a startup screen; false when another one, already
    // relayed to the phone, keeps its place.
    bool hold(const PhoneLaunch &launch, WaitingLaunch::Screen screen, bool relayed);

    // --- Keeping the console session running ---

    // Runs once: installs the setting's callback, follows the process events, opens the socket
    // and serves its requests, starts the tick and takes back (or launches) the console.
    QCoro::Task<> start(std::vector<core::HostedSurvey::Adoption> adoptions);
    // The setting changed.
    void switched(bool on);
    // The user's retry after the console gave up.
    void tryAgain();
    void dismissStartedAnew();
    // Presses the answer given on this computer into the console, in the background.
    void answerOwnQuestion(OwnAnswer answer);

    // The 2 s check of the running console.
    QCoro::Task<> tick();
    // The runner has seen the console's Remote Control bridge.
    QCoro::Task<> cameUp(ExecutionID execution);
    // Writes the console's conversation to "state.json" when it changed.
    void saveState(ExecutionID execution);
    QCoro::Task<> stopConsole(ExecutionID execution);
    // The console process ended; its end counts as a failed start unless it was stopped.
    void ended(ExecutionID execution, std::optional<ExitStatus> exit);
    void failed(std::string reason);

    const std::optional<Current> &current() const { return current_; }
    bool isLaunching() const { return isLaunching_; }
    const std::vector<ExecutionID> &leftRunning() const { return leftRunning_; }
    const PhoneConsoleRetries &retries() const { return retries_; }
    bool startsAnewNext() const { return startAnewNext_; }
Q_SIGNALS:
    void logChanged();
    void statusChanged();
    void ownQuestionChanged();
    void startupScreenChanged();
    void startedAnewChanged();

private:
    struct Matches {
        std::vector<SessionSummary> rows;
        bool isWhole = true;
    };
    struct Follower {
        std::uint64_t token = 0;
        std::unique_ptr<TaskSlot> slot;
    };

    // --- Answering a prompt ---

    QCoro::Task<std::string> answer(core::ConsoleCommand command);

    // Names.
    std::optional<std::string> machineName(const SessionSummary &summary) const;
    std::string phoneName(const ConsoleRunningSession &running,
                          const std::optional<SessionSummary> &summary) const;
    std::optional<std::string> keptName(const std::string &entry,
                                        const std::optional<MachineID> &machine) const;
    std::optional<std::string> listedName(const ConsoleRunningSession &running) const;

    // Lists.
    QCoro::Task<std::vector<core::ConsoleRow>> rows(std::pair<std::size_t, std::size_t> range,
                                                    LastListing list);
    QCoro::Task<LastListing> recentListing();
    QCoro::Task<std::string> listRecent();
    QCoro::Task<std::string> search(std::string words);
    QCoro::Task<std::string> resumeMatching(std::string words);
    QCoro::Task<std::string> pick(long long number);
    QCoro::Task<std::string> more();
    QCoro::Task<std::string> redo(LastListing list, std::optional<std::string> prompt);
    QCoro::Task<std::string> render(LastListing list, std::pair<std::size_t, std::size_t> range);
    std::optional<std::string> takeListingPrompt();

    // Places and the new command.
    QCoro::Task<Places> places(bool withCurrentTier);
    QCoro::Task<TierTest> currentTier();
    core::ConsolePlace folderPlace(const ProjectKey &folder) const;
    std::string folderName(const ProjectKey &folder) const;
    std::string machineName(const MachineID &machine) const;
    QCoro::Task<std::string> listMatching(std::string words);
    QCoro::Task<std::string> placeListing(std::string words, bool starting,
                                          std::optional<std::string> prompt,
                                          std::optional<Places> among);
    QCoro::Task<std::string> listSessions(core::ConsolePlace place);
    QCoro::Task<std::string> newList(std::optional<std::string> prompt);
    QCoro::Task<std::string> newNumber(long long number, std::optional<std::string> prompt);
    QCoro::Task<std::string> newMatching(std::string words, std::optional<std::string> prompt);
    QCoro::Task<std::string> newFolder(std::string name, std::optional<std::string> prompt);
    QCoro::Task<std::string> start(core::ConsoleScope scope, std::optional<std::string> prompt);
    QCoro::Task<std::string> startIn(ProjectKey folder, std::optional<UserProject> from,
                                     std::optional<std::string> prompt);
    QCoro::Task<FolderLook> look(ProjectKey folder);

    // Resuming.
    QCoro::Task<std::string> resume(SessionKey key);
    std::string alreadyRunning(const ConsoleRunningSession &running) const;
    std::string resumedReply(const ConsoleRunningSession &running,
                             const SessionSummary &summary) const;
    std::string resuming(const std::optional<ConsoleRunningSession> &running,
                         const SessionSummary &summary) const;

    // Following a launch.
    QCoro::Task<std::string> follow(PhoneLaunch launch, std::optional<std::string> lead);
    std::string displayPath(const ProjectKey &folder) const;
    QCoro::Task<bool> typeFirstPrompt(PhoneLaunch launch);
    QCoro::Task<std::optional<WaitingLaunch>> review(WaitingLaunch waiting, bool fromItsWatch);
    QCoro::Task<bool> abandon(PhoneLaunch launch);
    void release(const WaitingLaunch &waiting, bool fromItsWatch);
    QCoro::Task<std::string> cancel(WaitingLaunch waiting);
    // Answers a message while a launch waits on a startup screen.
    QCoro::Task<std::string> answerWhileWaiting(std::string message, WaitingLaunch waiting);

    // --- Keeping the console session running ---

    // The live consoles of this computer among the adoptions, newest first.
    static std::vector<Execution> consoles(const std::vector<core::HostedSurvey::Adoption> &found);
    QCoro::Task<> takeBack(std::vector<core::HostedSurvey::Adoption> adoptions);
    // Whether the execution is still the current console and alive; ends it when it is gone.
    QCoro::Task<bool> isStillCurrent(ExecutionID execution);
    QCoro::Task<> launch();
    void watchStartup(ExecutionID execution);
    // Stops a console whose Remote Control did not come up; its end is a failed start.
    QCoro::Task<> giveUpStart(ExecutionID execution, std::optional<std::string> screen);
    // Hangs up, then kills, each console left behind; true when none of them still lives.
    QCoro::Task<bool> stopAll(std::vector<ExecutionID> executions);
    QCoro::Task<> clear(ExecutionID execution);

    Date now() const;
    QCoro::Task<> answerRequests(std::shared_ptr<AsyncQueue<core::ConsoleListener::Request>> queue,
                                 Token life);
    QCoro::Task<bool> pause(Duration duration, Token token);
    // Hangs the console up; when it ended at once, handles its end.
    QCoro::Task<> hangUp(ExecutionID execution);
    QCoro::Task<std::optional<SessionSummary>> storedSession(SessionKey key);
    QCoro::Task<Matches> matches(std::string words);
    QCoro::Task<std::string> upReply(PhoneLaunch launch, Date deadline);
    // The pause before the next look at a launch; every fourth look brings the runner's survey
    // up to date first. False once the console is gone.
    QCoro::Task<bool> nextLook(int look, Token life);
    QCoro::Task<> runFollower(PhoneLaunch launch, std::uint64_t token, Token life);
    QCoro::Task<> keepFollowing(PhoneLaunch launch, Token life);
    QCoro::Task<> watchWaiting(SessionKey key, Token life);
    QCoro::Task<bool> mayStop(PhoneLaunch launch, std::optional<WaitingLaunch::Screen> showing);
    QCoro::Task<> timeOut(WaitingLaunch waiting, bool fromItsWatch);
    QCoro::Task<std::string> relay(WaitingLaunch waiting, std::optional<std::string> lead);
    QCoro::Task<std::string> press(core::ConsoleQuestionReply answer, core::StartupMenu menu,
                                   WaitingLaunch waiting);
    QCoro::Task<> questionLeaves(core::StartupMenu menu, SessionKey key);
    QCoro::Task<std::string> abandonFor(core::ConsoleCommand command, WaitingLaunch waiting);
    void removeFollower(const SessionKey &key);
    // Folders on this computer always; on another only while the machines model shows it.
    bool offers(const std::optional<MachineID> &machine) const;

    // A blocking call of the process port, made off the main thread.
    template <class F>
    auto onPort(F f) -> QCoro::Task<std::invoke_result_t<F, PhoneConsoleProcess &>> {
        std::shared_ptr<PhoneConsoleProcess> process = services_.process;
        auto job = [process, f] { return f(*process); };
        co_return co_await offMain(*services_.background, job);
    }
    QCoro::Task<> followEvents(std::shared_ptr<AsyncQueue<core::ExecutionEvent>> queue, Token life);
    QCoro::Task<> runTicks(Token token);
    QCoro::Task<> watch(ExecutionID execution, Token token);
    QCoro::Task<> restartAfter(std::chrono::seconds delay, Token token);
    QCoro::Task<> pressOwnAnswer(ExecutionID execution, OwnAnswer answer, core::StartupMenu menu);
    QCoro::Task<core::StartupQuestionPresser::Outcome>
    pressAnswer(ExecutionID execution, OwnAnswer answer, core::StartupMenu menu);
    QCoro::Task<bool> waitForEnd(ExecutionID execution, int looks);
    QCoro::Task<> authorize(ExecutionID execution, std::string token);
    QCoro::Task<> revoke();
    QCoro::Task<> switchedOff(ExecutionID execution);
    void setOwnQuestion(std::optional<core::StartupMenu> menu);
    void setStartupScreen(std::optional<std::string> screen);
    void setStartedAnew(bool value);

    struct StateWrites;

    Services services_;
    std::shared_ptr<void> requests_;
    TaskSlot lifeSlot_;
    Token life_;

    std::optional<LastListing> lastListing_;
    bool isAnswering_ = false;
    std::optional<Date> answerStartedAt_;
    int commandsSinceClear_ = 0;
    std::vector<std::string> nextReplyLeads_;
    std::optional<WaitingLaunch> waiting_;
    std::unique_ptr<TaskSlot> waitingWatch_;
    std::unordered_map<SessionKey, Follower> followers_;
    std::uint64_t nextToken_ = 0;
    std::unordered_map<ProjectKey, ProjectRef> knownFolders_;
    std::vector<LogEntry> log_;
    PhoneConsoleStatus status_;

    std::optional<core::StartupMenu> ownQuestion_;
    std::optional<std::string> startupScreen_;
    bool startedAnew_ = false;
    std::string name_;
    std::optional<Current> current_;
    std::vector<ExecutionID> leftRunning_;
    bool isLaunching_ = false;
    std::optional<std::string> socketFailure_;
    std::optional<PhoneConsoleState> savedState_;
    PhoneConsoleRetries retries_;
    bool startAnewNext_ = false;
    bool hasStarted_ = false;
    Date startedAt_;
    bool isStopping_ = false;
    bool isPressingOwnAnswer_ = false;
    int ownAnswers_ = 0;
    std::optional<Date> waitingSince_;
    std::shared_ptr<void> events_;
    TaskSlot restartSlot_;
    TaskSlot startupSlot_;
    TaskSlot tickSlot_;
    std::shared_ptr<StateWrites> stateWrites_;
};

} // namespace corvane::ui
