#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Presentation/GitKeptReading.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/GitStatus.h"
#include "model/MachineID.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace corvane::core {
class GitObserving;
} // namespace corvane::core

namespace corvane::ui {

class WindowTabs;
template <class T> class AsyncQueue;
template <class T> class StreamFeed;

// The git state of the front session's folder, on this computer or on the computer the session
// runs on, as the git service publishes it. Keeps the last good reading of a computer's folder
// while git there cannot be asked, and asks the service for a fresh look when another session
// of the folder comes to the front, when the agent in front hands the turn back, and when the
// window becomes key. Main thread.
class FrontGit : public ObservableObject {
    Q_OBJECT
public:
    // Git on this computer, the computers whose git service is asked, the clock a kept reading
    // is dated by, where blocking calls run and the runs that report the front's activity.
    struct Services {
        core::GitObserving *git = nullptr;
        MachinesModel *machines = nullptr;
        const WallClock *clock = nullptr;
        Background *background = nullptr;
        const RunLookup *lookup = nullptr;
    };

    FrontGit(Services services, WindowTabs &tabs);
    ~FrontGit() override;

    // The latest state of the followed folder; none while nothing is followed or known.
    const std::optional<GitObservation> &gitObservation() const {
        return track(observation_, &FrontGit::gitObservationChanged);
    }
    // The last good reading of a computer's folder while its git is unavailable.
    const std::optional<GitKeptReading> &gitKeptReading() const {
        return track(kept_, &FrontGit::gitKeptReadingChanged);
    }
    const std::optional<std::filesystem::path> &folder() const { return folder_; }
    // Whether a service is being followed (so that a nudge reaches somebody).
    bool hasService() const { return service_ != nullptr; }

    // Follows the front session's folder; `before` is the session in front until now.
    void followGit(const std::optional<SessionSummary> &before);
    // Folders on this computer compare as standardized paths, a computer's by their path keys;
    // a folder on this computer is never the same as one on a computer.
    static bool isSameGitFolder(const std::optional<std::filesystem::path> &a,
                                const std::optional<MachineID> &onA,
                                const std::optional<std::filesystem::path> &b,
                                const std::optional<MachineID> &onB);
    // Ends the following and clears every git state.
    void stopFollowingGit();
    // One observation of a computer's folder.
    void receiveMachineGit(GitObservation observation);
    // Asks the followed service for a fresh look; dropped while none is followed.
    void nudgeGit();
    // The window became the key window.
    void windowBecameKey();
    // Watches the front session's activity: a turn handed back to the person nudges git.
    void trackFrontActivity();

Q_SIGNALS:
    void gitObservationChanged();
    void gitKeptReadingChanged();

private:
    using Feed = StreamFeed<GitObservation>;

    void setObservation(std::optional<GitObservation> observation);
    void setKept(std::optional<GitKeptReading> kept);
    // Starts reading the service's stream for the followed folder.
    AsyncQueue<GitObservation> &subscribe(std::shared_ptr<core::GitObserving> service,
                                          std::filesystem::path folder);
    void followMachineGit(const std::filesystem::path &folder, const MachineID &machine);
    static QCoro::Task<> readLocal(QPointer<FrontGit> self, Token token,
                                   AsyncQueue<GitObservation> queue);
    static QCoro::Task<> followMachine(QPointer<FrontGit> self, Token token,
                                       QPointer<MachinesModel> machines,
                                       std::filesystem::path folder, MachineID machine);

    Services services_;
    WindowTabs &tabs_;
    std::optional<GitObservation> observation_;
    std::optional<GitKeptReading> kept_;
    std::optional<std::filesystem::path> folder_;
    std::optional<MachineID> machine_;
    std::shared_ptr<core::GitObserving> service_;
    std::unique_ptr<Feed> feed_;
    TaskSlot subscription_{this};
    std::pair<std::optional<SessionKey>, std::optional<ReportedActivity>> frontActivity_;
};

} // namespace corvane::ui
