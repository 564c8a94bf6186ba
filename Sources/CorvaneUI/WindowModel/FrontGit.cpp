/*
 * Keeps one git subscription pointed at the folder of the session in front. A change of front goes
 * through followGit, which either leaves the running subscription alone or tears it down and
 * starts another, for this computer or for the session's own. Observations arrive through the
 * feed's queue and are read by a coroutine; local ones are published as they come, a computer's
 * pass through receiveMachineGit, which also maintains the kept reading. The coroutines hold a
 * token of subscription_ and check it after every wait, so a loop whose folder is no longer
 * followed ends without publishing.
 */
#include "CorvaneUI/WindowModel/FrontGit.h"

#include "CorvaneUI/Kit/AsyncQueue.h"
#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/StreamFeed.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Git/GitObserving.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/WallClock.h"

namespace corvane::ui {

namespace {

std::optional<SessionKey> keyOf(const std::optional<SessionSummary> &session) {
    return session ? std::optional<SessionKey>(session->key()) : std::nullopt;
}

// The agent handed the turn back: it was working and now waits for the person.
bool handedTurnBack(const std::optional<ReportedActivity> &before,
                    const std::optional<ReportedActivity> &now) {
    // A state that already asked for attention does not count, so running, then running with
    // attention, then waitingForInput is one hand-over, reported at the second step.
    if (!before || before->state.kind() != SessionState::Kind::running || before->attention)
        return false;
    return now && (now->attention || now->state.kind() == SessionState::Kind::waitingForInput);
}

} // namespace

FrontGit::FrontGit(Services services, WindowTabs &tabs) : services_(services), tabs_(tabs) {}

// The following task and the feed end with the window.
FrontGit::~FrontGit() {
    // The token is cancelled before the feed goes, so a reader that resumes afterwards leaves
    // without storing anything.
    subscription_.cancel();
    feed_.reset();
}

void FrontGit::setObservation(std::optional<GitObservation> observation) {
    assign(observation_, std::move(observation), &FrontGit::gitObservationChanged);
}

void FrontGit::setKept(std::optional<GitKeptReading> kept) {
    assign(kept_, std::move(kept), &FrontGit::gitKeptReadingChanged);
}

bool FrontGit::isSameGitFolder(const std::optional<std::filesystem::path> &a,
                               const std::optional<MachineID> &onA,
                               const std::optional<std::filesystem::path> &b,
                               const std::optional<MachineID> &onB) {
    if (onA.has_value() != onB.has_value())
        return false;
    if (onA && !(*onA == *onB))
        return false;
    // Two missing folders are the same, a missing and a present one are not.
    if (!a || !b)
        return !a && !b;
    // lexically_normal works on the text alone: "/w/app/../lib" and "/w/lib" reach key() as one
    // path without the disk being asked.
    if (!onA)
        return core::FilePaths::key(a->lexically_normal()) ==
               core::FilePaths::key(b->lexically_normal());
    return core::FilePaths::key(*a) == core::FilePaths::key(*b);
}

void FrontGit::followGit(const std::optional<SessionSummary> &before) {
    const std::optional<SessionSummary> &front = tabs_.openSession();
    std::optional<std::filesystem::path> folder = front ? front->workingDirectory() : std::nullopt;
    // A session without a folder gets no machine either, so moving between two folderless sessions
    // counts as no change wherever they run.
    std::optional<MachineID> machine = folder ? front->machine() : std::nullopt;
    if (isSameGitFolder(folder, machine, folder_, machine_)) {
        // Another session in the same folder keeps the subscription and only asks for a fresh
        // look; the same session with refreshed details asks for nothing.
        if (keyOf(before) != keyOf(front))
            nudgeGit();
        return;
    }
    // Has to come before the assignments below, since it also clears folder_ and machine_.
    stopFollowingGit();
    folder_ = folder;
    machine_ = machine;
    if (!folder)
        return;
    if (machine) {
        followMachineGit(*folder, *machine);
        return;
    }
    core::GitObserving *git = services_.git;
    if (!git)
        return;
    // The application's git service outlives every window: it is shared, not owned.
    std::shared_ptr<core::GitObserving> local(std::shared_ptr<void>(), git);
    Token token = subscription_.begin();
    // The coroutine takes the queue by value, so it does not refer into feed_, which
    // stopFollowingGit destroys while the coroutine may still be suspended.
    detach(readLocal(this, token, subscribe(std::move(local), *folder)), "following git");
}

AsyncQueue<GitObservation> &FrontGit::subscribe(std::shared_ptr<core::GitObserving> service,
                                                std::filesystem::path folder) {
    // Kept for nudgeGit, which has no other way to reach the followed service.
    service_ = service;
    // Subscribing only registers with the service; the feed's thread waits for what it sends.
    auto stream = std::make_shared<std::optional<Stream<GitObservation>>>(service->observe(folder));
    // The stream is moved out of the shared holder, so this function can hand it over only once.
    // Capturing the service keeps a computer's service alive as long as the feed holds the
    // function.
    feed_ = std::make_unique<Feed>([stream, service] { return std::move(**stream); });
    return feed_->queue();
}

QCoro::Task<> FrontGit::readLocal(QPointer<FrontGit> self, Token token,
                                  AsyncQueue<GitObservation> queue) {
    while (true) {
        std::optional<GitObservation> next = co_await queue.next();
        // The window, the token and the stream can each have ended during the wait. When the
        // stream ends, the last observation stays published.
        if (!self || !token.alive() || !next)
            co_return;
        self->setObservation(std::move(*next));
    }
}

void FrontGit::followMachineGit(const std::filesystem::path &folder, const MachineID &machine) {
    MachinesModel *machines = services_.machines;
    if (!machines)
        return;
    Token token = subscription_.begin();
    detach(followMachine(this, token, machines, folder, machine), "following a computer's git");
}

// Parameters are values because references would dangle once the first wait returns control to the
// caller.
QCoro::Task<> FrontGit::followMachine(QPointer<FrontGit> self, Token token,
                                      QPointer<MachinesModel> machines,
                                      std::filesystem::path folder, MachineID machine) {
    std::shared_ptr<core::GitObserving> service = machines->service().git(machine);
    if (!service) {
        // No service usually means no connection yet, so the service is asked for once more after
        // the wait; if there is still none, the following ends.
        co_await machines->waitUntilConnected(machine, token);
        if (!token.alive() || !machines)
            co_return;
        service = machines->service().git(machine);
        if (!service)
            co_return;
    }
    // Checked before subscribing: a superseded coroutine would otherwise replace the service_ and
    // feed_ of the folder followed now.
    if (!self || !token.alive())
        co_return;
    AsyncQueue<GitObservation> queue = self->subscribe(std::move(service), folder);
    while (true) {
        std::optional<GitObservation> next = co_await queue.next();
        if (!self || !token.alive() || !next)
            co_return;
        self->receiveMachineGit(std::move(*next));
    }
}

// Example: a repository reading followed by unavailable "offline" keeps that status, dated at the
// moment of the loss. A second unavailable with "timed out" changes only the reason, not the date,
// because observation_ is by then itself unavailable. The next observation of another kind drops
// the kept reading.
void FrontGit::receiveMachineGit(GitObservation observation) {
    if (observation.kind() != GitObservation::Kind::unavailable) {
        setKept(std::nullopt);
    } else {
        const std::string reason = observation.message().value_or("");
        if (observation_ && observation_->kind() == GitObservation::Kind::repository &&
            observation_->status()) {
            setKept(GitKeptReading{*observation_->status(), services_.clock->now(), reason});
        } else if (kept_ && kept_->reason != reason) {
            GitKeptReading kept = *kept_;
            kept.reason = reason;
            setKept(std::move(kept));
        }
    }
    // Comes last because the branches above read observation_ as the previous observation.
    setObservation(std::move(observation));
}

void FrontGit::stopFollowingGit() {
    subscription_.cancel();
    feed_.reset();
    folder_.reset();
    machine_.reset();
    service_.reset();
    setObservation(std::nullopt);
    setKept(std::nullopt);
}

void FrontGit::nudgeGit() {
    if (!service_ || !folder_)
        return;
    // Copies, because the nudge may run on another thread after the window has moved on to another
    // folder.
    std::shared_ptr<core::GitObserving> service = service_;
    const std::filesystem::path folder = *folder_;
    Background *background = services_.background;
    if (!background) {
        service->nudge(folder);
        return;
    }
    // Nobody waits for the nudge: the service answers through the stream.
    detach(offMain(*background, [service, folder] { service->nudge(folder); }), "nudging git");
}

void FrontGit::windowBecameKey() {
    nudgeGit();
}

// Each run reads the front and its activity under tracking, and a change of either calls this
// method again, which arms the next watch.
void FrontGit::trackFrontActivity() {
    std::pair<std::optional<SessionKey>, std::optional<ReportedActivity>> now;
    QPointer<FrontGit> self(this);
    Tracking::run(
        [this, &now] {
            const std::optional<SessionSummary> &front = tabs_.openSession();
            now.first = keyOf(front);
            if (const RunLookup *lookup = services_.lookup; lookup && front)
                now.second = lookup->activity(*front);
        },
        [self] {
            if (self)
                self->trackFrontActivity();
        },
        this);
    auto before = std::exchange(frontActivity_, now);
    // Both readings must belong to one session: switching from a running session to one that waits
    // is no hand-over. The first call has no earlier key and never nudges.
    if (before.first && now.first && *before.first == *now.first &&
        handedTurnBack(before.second, now.second))
        nudgeGit();
}

} // namespace corvane::ui
