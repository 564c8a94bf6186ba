#include "CorvaneUI/WindowModel/SessionResuming.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/WindowModel/TabOpening.h"

namespace corvane::ui {

SessionResuming::SessionResuming(Services services, TabOpening &opening)
    : services_(services), opening_(opening) {}

void SessionResuming::setRestarting(KeySet keys) {
    assign(restarting_, std::move(keys), &SessionResuming::restartingChanged);
}

bool SessionResuming::hasRunner() const {
    const Services &services = services_;
    return services.resuming && services.lookup && services.elsewhere && services.stopping &&
           services.installations;
}

bool SessionResuming::isStarting(const SessionKey &key) const {
    return resumeRequested().contains(key) || restarting().contains(key);
}

void SessionResuming::mark(const SessionKey &key) {
    if (!resumeRequested_.contains(key))
        mutate(
            resumeRequested_, [&](KeySet &keys) { keys.insert(key); },
            &SessionResuming::resumeRequestedChanged);
}

void SessionResuming::unmark(const SessionKey &key) {
    if (resumeRequested_.contains(key))
        mutate(
            resumeRequested_, [&](KeySet &keys) { keys.erase(key); },
            &SessionResuming::resumeRequestedChanged);
}

void SessionResuming::setExternalPrompt(std::optional<core::ExternalSessionPrompt> prompt) {
    assignAlways(externalPrompt_, std::move(prompt), &SessionResuming::externalPromptChanged);
}

void SessionResuming::setUnansweredMachinePrompt(
    std::optional<core::UnansweredMachinePrompt> prompt) {
    assignAlways(unansweredMachinePrompt_, std::move(prompt),
                 &SessionResuming::unansweredMachinePromptChanged);
}

void SessionResuming::dismissExternalPrompt() {
    setExternalPrompt(std::nullopt);
}

void SessionResuming::dismissUnansweredMachinePrompt() {
    setUnansweredMachinePrompt(std::nullopt);
}

void SessionResuming::resume(const SessionSummary &session,
                             std::optional<std::filesystem::path> folder) {
    if (!hasRunner())
        return;
    mark(session.key());
    QPointer<SessionResuming> self(this);
    SessionSummary resumed = session;
    // The run the session holds as the resume is asked for: an ended one is let go once the
    // resume started another.
    std::optional<SessionKey> held = services_.lookup->heldKey(session);
    detach(resumeMarked(self, resumed, std::move(folder), std::move(held)), "resuming a session");
}

QCoro::Task<> SessionResuming::resumeMarked(QPointer<SessionResuming> self, SessionSummary session,
                                            std::optional<std::filesystem::path> folder,
                                            std::optional<SessionKey> held) {
    SessionSummary asked = session;
    SessionSummary target = co_await self->services_.resuming->resumeTarget(std::move(asked));
    if (!self)
        co_return;
    self->mark(target.key());
    SessionSummary resuming = target;
    co_await self->resumeAskingFirst(std::move(resuming), std::move(folder), std::move(held));
    if (!self)
        co_return;
    self->unmark(target.key());
    self->unmark(session.key());
}

QCoro::Task<> SessionResuming::resumeAskingFirst(SessionSummary session,
                                                 std::optional<std::filesystem::path> folder,
                                                 std::optional<SessionKey> superseding) {
    QPointer<SessionResuming> self(this);
    if (!hasRunner())
        co_return;
    // Watched across the waits, as they go with the runner; the lookup and resuming, which are
    // no objects to watch, are read through the window after each wait.
    QPointer<ElsewhereSessions> elsewhere(services_.elsewhere);
    QPointer<RunStopping> stopping(services_.stopping);
    SessionSummary guarded = session;
    std::optional<std::filesystem::path> where = folder;
    core::LaunchGuardAnswer answer =
        co_await elsewhere->launchGuard(std::move(guarded), std::move(where));
    if (!self || !elsewhere || !stopping)
        co_return;
    if (auto *prompt = std::get_if<core::ExternalSessionPrompt>(&answer)) {
        self->setExternalPrompt(*prompt);
        co_return;
    }
    if (auto *prompt = std::get_if<core::UnansweredMachinePrompt>(&answer)) {
        self->setUnansweredMachinePrompt(*prompt);
        co_return;
    }
    SessionSummary resumed = session;
    std::optional<SessionKey> key =
        co_await self->services_.resuming->resume(std::move(resumed), std::move(folder));
    if (!self || !elsewhere || !stopping || !key)
        co_return;
    if (superseding && !(*superseding == *key)) {
        std::optional<RunTable::Running> old = self->services_.lookup->running(*superseding);
        if (old && !old->isLive()) {
            SessionKey forgotten = *superseding;
            co_await stopping->forget(std::move(forgotten));
            if (!self)
                co_return;
        }
    }
    self->opening_.open(session, true);
}

void SessionResuming::openExternalHere(const core::ExternalSessionPrompt &prompt,
                                       std::string tmuxTarget, ProcessRef process) {
    dismissExternalPrompt();
    if (!hasRunner())
        return;
    QPointer<SessionResuming> self(this);
    core::ExternalSessionPrompt answered = prompt;
    detach(openHere(self, std::move(answered), std::move(tmuxTarget), std::move(process)),
           "opening a session that runs elsewhere");
}

QCoro::Task<> SessionResuming::openHere(QPointer<SessionResuming> self,
                                        core::ExternalSessionPrompt prompt, std::string tmuxTarget,
                                        ProcessRef process) {
    QPointer<ElsewhereSessions> elsewhere(self->services_.elsewhere);
    std::optional<core::ExternalSessionPrompt::Stoppable> proof = prompt.proof(process);
    SessionSummary session = prompt.session;
    std::optional<SessionKey> key = co_await elsewhere->openHere(
        std::move(session), std::move(tmuxTarget), std::move(process), std::move(proof));
    if (!self || !elsewhere || !key)
        co_return;
    if (prompt.session.machine())
        if (std::shared_ptr<UsageCounters> usage = self->services_.installations->usage())
            usage->record(UsageWeek::Used{UsageWeek::Feature::remote});
    self->opening_.open(prompt.session, true);
}

void SessionResuming::stopExternalAndResume(
    const core::ExternalSessionPrompt &prompt,
    std::vector<core::ExternalSessionPrompt::Stoppable> stopping) {
    if (!beginAnswer(prompt))
        return;
    detach(takeOver(QPointer<SessionResuming>(this), prompt, std::move(stopping)),
           "taking over a session that runs elsewhere");
}

QCoro::Task<>
SessionResuming::takeOver(QPointer<SessionResuming> self, core::ExternalSessionPrompt prompt,
                          std::vector<core::ExternalSessionPrompt::Stoppable> stopping) {
    ElsewhereSessions *elsewhere = self->services_.elsewhere;
    SessionSummary session = prompt.session;
    std::optional<std::filesystem::path> folder = prompt.directory;
    ElsewhereSessions::Takeover outcome =
        co_await elsewhere->takeOver(std::move(session), std::move(folder), std::move(stopping));
    if (!self)
        co_return;
    switch (outcome.kind) {
    case ElsewhereSessions::Takeover::Kind::resumed:
        self->opening_.open(prompt.session, true);
        break;
    case ElsewhereSessions::Takeover::Kind::machineDidNotAnswer:
        self->setUnansweredMachinePrompt(outcome.unanswered);
        break;
    case ElsewhereSessions::Takeover::Kind::ask:
        self->setExternalPrompt(outcome.prompt);
        break;
    case ElsewhereSessions::Takeover::Kind::notResumed:
        break;
    }
    self->unmark(prompt.session.key());
}

void SessionResuming::resumeAfterCodex(const core::ExternalSessionPrompt &prompt) {
    answerExternalPrompt(prompt, false, "resuming after another agent");
}

void SessionResuming::resumeAlongsideExternal(const core::ExternalSessionPrompt &prompt) {
    answerExternalPrompt(prompt, true, "starting a second agent");
}

void SessionResuming::answerExternalPrompt(const core::ExternalSessionPrompt &prompt,
                                           bool alongside, const char *what) {
    if (!beginAnswer(prompt))
        return;
    detach(resumeWithout(QPointer<SessionResuming>(this), prompt, alongside), what);
}

// An answer to the prompt takes it down; with a runner, its session shows as under way until
// the answer's work ends.
bool SessionResuming::beginAnswer(const core::ExternalSessionPrompt &prompt) {
    dismissExternalPrompt();
    if (!hasRunner())
        return false;
    mark(prompt.session.key());
    return true;
}

QCoro::Task<> SessionResuming::resumeWithout(QPointer<SessionResuming> self,
                                             core::ExternalSessionPrompt prompt, bool alongside) {
    const Services services = self->services_;
    SessionSummary session = prompt.session;
    std::optional<std::filesystem::path> folder = prompt.directory;
    std::optional<SessionKey> key;
    if (alongside)
        key = co_await services.elsewhere->resumeAlongside(std::move(session), std::move(folder));
    else
        key = co_await services.resuming->resume(std::move(session), std::move(folder));
    if (!self)
        co_return;
    if (key)
        self->opening_.open(prompt.session, true);
    self->unmark(prompt.session.key());
}

void SessionResuming::askMachineAgain(const core::UnansweredMachinePrompt &prompt) {
    dismissUnansweredMachinePrompt();
    if (!hasRunner())
        return;
    mark(prompt.session.key());
    QPointer<SessionResuming> self(this);
    core::UnansweredMachinePrompt answered = prompt;
    detach(askAgain(self, std::move(answered)), "asking a computer again");
}

QCoro::Task<> SessionResuming::askAgain(QPointer<SessionResuming> self,
                                        core::UnansweredMachinePrompt prompt) {
    SessionSummary session = prompt.session;
    std::optional<std::filesystem::path> folder = prompt.directory;
    std::optional<SessionKey> none;
    co_await self->resumeAskingFirst(std::move(session), std::move(folder), std::move(none));
    if (self)
        self->unmark(prompt.session.key());
}

} // namespace corvane::ui
