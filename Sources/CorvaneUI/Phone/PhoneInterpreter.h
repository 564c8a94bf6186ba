#pragma once

#include "CorvaneCore/Console/ConsoleCommand.h"
#include "CorvaneCore/Console/ConsoleListing.h"
#include "CorvaneCore/Console/ConsolePlace.h"
#include "CorvaneCore/Console/ConsoleReplies.h"
#include "CorvaneCore/Console/StartupQuestionScreen.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Phone/PhoneConsoleSessions.h"

#include "model/Calendar.h"
#include "model/CorvaneError.h"
#include "model/Date.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProject.h"
#include "model/WallClock.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
class MachinesModel;
class OpenSessions;
class UserProjects;

// What the phone says and what it is told back: every prompt relayed from the phone gets one
// Markdown reply. It lists, searches and resumes Claude Code sessions, starts new ones, follows
// the launches it asked for until their agent is up, relays a launch's start-up question and
// presses its answer, and keeps the last numbered list that numbers and "more" refer to. One
// prompt is answered at a time; nothing here throws to its caller: a failed store read counts
// as finding nothing. Its waits end as soon as it goes. Main thread only.
class PhoneInterpreter : public QObject {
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
        // Adds a line to the console's log.
        std::function<void(std::string)> note;
    };

    static constexpr std::size_t recentLimit = 50;
    static constexpr int recentReadLimit = 400;
    static constexpr int searchLimit = 200;
    static constexpr std::size_t searchRows = 30;
    static constexpr std::chrono::seconds replyDeadline{17};
    static constexpr std::chrono::milliseconds pollInterval{250};

    explicit PhoneInterpreter(Services services, QObject *parent = nullptr);
    ~PhoneInterpreter() override;

    // The whole answer to one relayed prompt.
    QCoro::Task<std::string> respond(std::string prompt);

    // While a prompt is being answered.
    bool isAnswering() const { return isAnswering_; }
    // The prompts answered since the console's conversation was last cleared.
    int commandsSinceClear() const { return commandsSinceClear_; }
    void clearedConversation() { commandsSinceClear_ = 0; }
    // Stops following every launch; the sessions keep running.
    void letGoOfLaunches();

private:
    // The places gathered for one command.
    struct Places {
        std::vector<core::ConsolePlace> projects;
        std::vector<core::ConsolePlace> folders;
        std::vector<core::ConsolePlace> currentFolders;

        std::vector<core::ConsolePlace> joined() const;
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
        std::vector<std::optional<core::ConsoleSection>> sections{};
        Kind kind = Kind::recent;
        // search, places: the typed words.
        std::string words{};
        // places: no place is called so, these come close; the places are to start in.
        bool isNear = false;
        bool starting = false;
        // sessions: the place whose sessions were listed.
        std::optional<core::ConsolePlace> in{};
        // The place behind each place item.
        std::vector<core::ConsolePlace> places{};
        // A first prompt for the session started from a picked place.
        std::optional<std::string> prompt{};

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

    struct Matches {
        std::vector<SessionSummary> rows;
        bool isWhole = true;
    };
    struct Follower {
        std::uint64_t token = 0;
        std::unique_ptr<TaskSlot> slot;
    };

    QCoro::Task<std::string> answer(core::ConsoleCommand command);

    // Names.
    static std::vector<std::string> shown(const std::vector<std::string> &projects,
                                          const std::optional<SessionSummary> &besides);
    static std::string reason(const CorvaneError &error);
    std::string parentFolderShown() const;
    std::vector<ConsoleRunningSession> orderedRunning() const;
    std::string folderName(const SessionSummary &summary) const;
    std::optional<std::string> machineName(const SessionSummary &summary) const;
    std::string phoneName(const ConsoleRunningSession &running,
                          const std::optional<SessionSummary> &summary) const;
    std::optional<std::string> keptName(const std::string &entry,
                                        const std::optional<MachineID> &machine) const;
    std::optional<std::string> listedName(const ConsoleRunningSession &running) const;

    // Lists.
    // The numbered row of one session.
    QCoro::Task<core::ConsoleRow> row(SessionKey key, std::optional<core::ConsoleSection> section);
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
    QCoro::Task<std::optional<SessionSummary>> storedSession(SessionKey key);
    QCoro::Task<Matches> matches(std::string words);

    // Places and the new command.
    QCoro::Task<Places> places(bool withCurrentTier);
    QCoro::Task<TierTest> currentTier();
    core::ConsolePlace folderPlace(const ProjectKey &folder) const;
    std::string folderName(const ProjectKey &folder) const;
    std::string machineName(const MachineID &machine) const;
    // Folders on this computer always; on another only while the machines model shows it.
    bool offers(const std::optional<MachineID> &machine) const;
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
    QCoro::Task<std::string> upReply(PhoneLaunch launch, Date deadline);
    // The pause before the next look at a launch; every fourth look brings the runner's survey
    // up to date first. False once the interpreter is gone.
    QCoro::Task<bool> nextLook(int look, Token life);
    QCoro::Task<bool> typeFirstPrompt(PhoneLaunch launch);
    // Follows a launch after its reply went, until it is up or ten minutes have passed.
    void followLater(PhoneLaunch launch);
    QCoro::Task<> runFollower(PhoneLaunch launch, std::uint64_t token, Token life);
    QCoro::Task<> keepFollowing(PhoneLaunch launch, Token life);
    void removeFollower(const SessionKey &key);
    QCoro::Task<bool> abandon(PhoneLaunch launch);

    // A launch waiting at a startup screen.
    // Makes the launch the one waiting at a startup screen; false when another one, already
    // relayed to the phone, keeps its place.
    bool hold(const PhoneLaunch &launch, WaitingLaunch::Screen screen, bool relayed);
    QCoro::Task<> watchWaiting(SessionKey key, Token life);
    QCoro::Task<std::optional<WaitingLaunch>> review(WaitingLaunch waiting, bool fromItsWatch);
    QCoro::Task<bool> mayStop(PhoneLaunch launch, std::optional<WaitingLaunch::Screen> showing);
    QCoro::Task<> timeOut(WaitingLaunch waiting, bool fromItsWatch);
    void release(const WaitingLaunch &waiting, bool fromItsWatch);
    QCoro::Task<std::string> cancel(WaitingLaunch waiting);
    // Answers a message while a launch waits on a startup screen.
    QCoro::Task<std::string> answerWhileWaiting(std::string message, WaitingLaunch waiting);
    QCoro::Task<std::string> relay(WaitingLaunch waiting, std::optional<std::string> lead);
    QCoro::Task<std::string> press(core::ConsoleQuestionReply answer, core::StartupMenu menu,
                                   WaitingLaunch waiting);
    QCoro::Task<> questionLeaves(core::StartupMenu menu, SessionKey key);
    QCoro::Task<std::string> abandonFor(core::ConsoleCommand command, WaitingLaunch waiting);

    Date now() const;
    QCoro::Task<bool> pause(Duration duration, Token token);
    void note(std::string line);

    Services services_;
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
};

} // namespace corvane::ui
