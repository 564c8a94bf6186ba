#include "CorvaneUI/Runner/SessionRunner.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Usage/UsageCounters.h"

#include <algorithm>

namespace corvane::ui {

namespace {

// The newest of the runs by launch; the first met among those launched at the same instant.
std::optional<SessionKey> newest(const std::vector<const SessionRunner::Running *> &runs) {
    const SessionRunner::Running *best = nullptr;
    for (const auto *run : runs)
        if (!best || run->execution.launchedAt() > best->execution.launchedAt())
            best = run;
    if (!best)
        return std::nullopt;
    return best->session;
}

bool writes(const SessionRunner::Running &run, const SessionSummary &summary) {
    return std::any_of(run.writing.begin(), run.writing.end(),
                       [&](const core::LiveConversation &c) { return c.isWriting(summary); });
}

// The run belongs to the listed session: it writes some segment of its conversation, or both
// carry the same conversation on the same computer.
bool belongs(const SessionRunner::Running &run, const SessionSummary &summary) {
    if (std::any_of(run.writing.begin(), run.writing.end(),
                    [&](const core::LiveConversation &c) { return c.matches(summary); }))
        return true;
    return run.conversationID && summary.conversationID() &&
           *run.conversationID == *summary.conversationID() &&
           run.session.machine() == summary.key().machine();
}

// Of the runs that are live (or not), the newest that writes the listed session, else the
// newest that belongs to it.
std::optional<SessionKey> newestFor(const std::vector<SessionRunner::Running> &runs,
                                    const SessionSummary &summary, bool live) {
    std::vector<const SessionRunner::Running *> writers, members;
    for (const auto &run : runs) {
        if (run.isLive() != live)
            continue;
        if (writes(run, summary))
            writers.push_back(&run);
        if (belongs(run, summary))
            members.push_back(&run);
    }
    if (!writers.empty())
        return newest(writers);
    return newest(members);
}

} // namespace

SessionRunner::Request SessionRunner::Request::newSession(std::filesystem::path directory,
                                                          ProviderInstance instance,
                                                          std::vector<UserProjectID> userProjects) {
    Request request;
    request.kind = Kind::newSession;
    request.directory = std::move(directory);
    request.instance = std::move(instance);
    request.userProjects = std::move(userProjects);
    return request;
}

SessionRunner::Request
SessionRunner::Request::resume(SessionSummary session,
                               std::optional<std::filesystem::path> directory,
                               core::SessionLauncher::RemoteControlPolicy remoteControl) {
    Request request;
    request.kind = Kind::resume;
    request.session = std::move(session);
    request.directory = std::move(directory);
    request.remoteControl = remoteControl;
    return request;
}

ProviderInstance SessionRunner::Request::agent() const {
    return kind == Kind::newSession ? *instance : session->instance();
}

SessionRunner::SessionRunner(SessionRunnerServices services, QObject *parent)
    : ObservableObject(parent), services_(std::move(services)),
      table_(std::make_unique<RunTable>()) {
    shells_ = std::make_unique<SessionShells>(services_.shellProcesses, services_.shellTerminals,
                                              *services_.background);
    views_ = std::make_unique<RunViews>(*this, services_.processes, *services_.terminals, *shells_,
                                        *services_.background);
    installations_ = std::make_unique<AgentInstallations>(services_.launcher, *services_.background,
                                                          services_.clock);
    console_ = std::make_unique<ConsoleRuns>(*this, services_);
    hosting_ = std::make_unique<RunHosting>(*this, services_);
    stopping_ = std::make_unique<RunStopping>(*this, services_);
    elsewhere_ = std::make_unique<ElsewhereSessions>(*this, services_);
    reports_ = std::make_unique<RunReports>(*this, services_);
    launching_ = std::make_unique<RunLaunching>(*this, services_);
    survey_ = std::make_unique<RunSurvey>(*this, *table_, services_);
    shells_->theme = [this](const SessionKey &key) { return views_->theme(key); };
}

SessionRunner::~SessionRunner() = default;

// --- Setters ---

void SessionRunner::setUsage(const std::shared_ptr<UsageCounters> &usage) {
    installations_->setUsage(usage);
    std::weak_ptr<UsageCounters> weak = usage;
    shells_->countUsage = [weak](const UsageWeek::Event &event) {
        if (auto counters = weak.lock())
            counters->record(event);
    };
}

// --- Queries ---

const SessionRunner::Running *SessionRunner::entry(const SessionKey &key) const {
    return table_->find(key);
}

std::optional<SessionRunner::Running> SessionRunner::running(const SessionKey &key) const {
    if (const auto *run = entry(key))
        return *run;
    return std::nullopt;
}

bool SessionRunner::isLive(const SessionKey &key) const {
    const auto *run = entry(key);
    return run && run->isLive();
}

std::vector<SessionRunner::Running> SessionRunner::liveSessions() const {
    std::vector<Running> live;
    for (const auto &run : running())
        if (run.isLive())
            live.push_back(run);
    std::stable_sort(live.begin(), live.end(), [](const Running &a, const Running &b) {
        return a.execution.launchedAt() < b.execution.launchedAt();
    });
    return live;
}

std::optional<SessionKey> SessionRunner::runningKey(const SessionSummary &summary) const {
    if (isLive(summary.key()))
        return summary.key();
    return newestFor(running(), summary, true);
}

std::optional<SessionKey> SessionRunner::heldKey(const SessionSummary &summary) const {
    if (auto key = runningKey(summary))
        return key;
    if (entry(summary.key()))
        return summary.key();
    return newestFor(running(), summary, false);
}

std::optional<SessionKey> SessionRunner::writerKey(const SessionSummary &summary) const {
    if (isLive(summary.key()))
        return summary.key();
    std::vector<const Running *> writers;
    for (const auto &run : running())
        if (run.isLive() && writes(run, summary))
            writers.push_back(&run);
    return newest(writers);
}

bool SessionRunner::isStateUnknown(const Running &run) const {
    if (!run.isLive())
        return false;
    auto machine = run.session.machine();
    if (!machine)
        return false;
    auto computers = machines();
    if (!computers || !computers->isConnected(*machine))
        return true;
    return survey_->unansweredInstances().contains(run.instance());
}

bool SessionRunner::isOwnStateUnknown(const SessionSummary &summary) const {
    if (auto key = runningKey(summary))
        if (const auto *run = entry(*key))
            return isStateUnknown(*run);
    auto key = heldKey(summary);
    const auto *run = key ? entry(*key) : nullptr;
    if (!run || !run->execution.exit() ||
        run->execution.exit()->kind() != ExitStatus::Kind::connectionDropped ||
        run->execution.host().kind() != ExecutionHost::Kind::remoteDirect)
        return false;
    auto machine = run->session.machine();
    auto computers = machines();
    if (!machine || !computers || !computers->isConnected(*machine))
        return true;
    return survey_->unansweredInstances().contains(run->instance());
}

bool SessionRunner::isRunningStateUnknown(const SessionSummary &summary) const {
    return !runningKey(summary) && elsewhere_->runningElsewhere().isUnknown(summary);
}

bool SessionRunner::machineConnected(const SessionKey &key) const {
    auto machine = key.machine();
    if (!machine)
        return true;
    auto computers = machines();
    return computers && computers->isConnected(*machine);
}

std::optional<ReportedActivity> SessionRunner::activity(const SessionSummary &summary) const {
    auto key = runningKey(summary);
    const auto *run = key ? entry(*key) : nullptr;
    if (!run)
        return std::nullopt;
    return table_->activityOf(*run);
}

// --- Recording ---

void SessionRunner::record(Running run, const SessionKey &key) {
    const Running recorded = table_->insert(std::move(run), key);
    if (onRecorded)
        onRecorded(recorded);
}

} // namespace corvane::ui
