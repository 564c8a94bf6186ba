/*
 * Reads every provider instance's register of running agent processes and sorts the records into
 * the application's own executions and conversations live elsewhere. survey() goes in two passes:
 * the first reads each register and asks the caller's `owner` which execution a process belongs
 * to, the second fills the result. ranBySessions() runs between them because it needs the rows of
 * all registers at once. The matching helpers at the top also serve the check made for a single
 * session. Failures of a register or a thread lookup become part of the result and do not end the
 * survey.
 */
#include "CorvaneCore/Execution/LaunchGuard.h"

#include "CorvaneCore/System/CodexService.h"
#include "CorvaneCore/System/SystemClock.h"

#include "model/Hashing.h"
#include "model/ProviderID.h"

namespace corvane::core {

namespace {

// Parents looked at when telling whether a session's process was started by another one.
constexpr int parentLimit = 64;

bool hasProviderPrefix(const SessionKey &key) {
    return fromRawValue<ProviderID>(key.prefix()).has_value();
}

// Compares identifiers only, not providers or machines, so the instance has to be settled
// beforehand. An empty identifier is no match, even against an empty session id.
bool isSameSession(const std::optional<ProviderSessionID> &sessionID, const SessionKey &key) {
    return sessionID && hasProviderPrefix(key) && !key.identifier().empty() &&
           key.identifier() == sessionID->rawValue;
}

ProcessRef processOf(const ProviderInstance &instance, std::int32_t pid) {
    return ProcessRef::make(instance.machine, pid);
}

} // namespace

// --- LiveConversation ---

std::optional<SessionKey> LiveConversation::sessionKey() const {
    if (!sessionID)
        return std::nullopt;
    return SessionKey::session(instance.provider, *sessionID).qualified(instance.machine);
}

bool LiveConversation::matches(const SessionSummary &summary) const {
    return instance == summary.instance() &&
           LaunchGuard::match(sessionID, conversationID, summary).has_value();
}

bool LiveConversation::isWriting(const SessionSummary &summary) const {
    return instance == summary.instance() && isSameSession(sessionID, summary.key());
}

// --- LaunchGuard ---

LaunchGuard::LaunchGuard(std::shared_ptr<ProviderRegistry> registry,
                         std::shared_ptr<const WallClock> clock, std::chrono::nanoseconds stopGrace,
                         ThreadLookup threadOf, std::shared_ptr<Clock> waits)
    : registry_(std::move(registry)), clock_(std::move(clock)), threadOf_(std::move(threadOf)),
      machineStopGrace_(stopGrace),
      waits_(waits ? std::move(waits) : std::make_shared<MonotonicClock>()) {}

std::optional<ExternalSession::Match>
LaunchGuard::match(const std::optional<ProviderSessionID> &sessionID,
                   const std::optional<std::string> &conversationID,
                   const SessionSummary &summary) {
    // The session is tested first, so a record that agrees in both session and thread is reported
    // as the closer match, sameConversation.
    if (isSameSession(sessionID, summary.key()))
        return ExternalSession::Match::sameConversation;
    // Both sides need a conversation id: two absent ones do not make a shared thread.
    if (conversationID && summary.conversationID() && *conversationID == *summary.conversationID())
        return ExternalSession::Match::sameThread;
    return std::nullopt;
}

std::optional<std::string> LaunchGuard::conversationOf(const LiveSessionRecord &record,
                                                       const ProviderInstance &instance) const {
    if (record.conversationID)
        return record.conversationID;
    // The lookup may be left out at construction; records without their own conversation id then
    // match by session alone.
    if (!record.sessionID || !threadOf_)
        return std::nullopt;
    try {
        return threadOf_(
            SessionKey::session(instance.provider, *record.sessionID).qualified(instance.machine));
    } catch (...) {
        // A failed lookup costs only the thread: the record still counts by its session id.
        return std::nullopt;
    }
}

std::set<std::int32_t> LaunchGuard::codexServices(const LiveSessionSurvey &survey,
                                                  const ProviderInstance &instance,
                                                  ProcessInspecting &inspector) {
    if (instance.provider != ProviderID::codex || survey.records.empty())
        return {};
    std::set<std::int32_t> pids;
    for (const auto &record : survey.records)
        pids.insert(record.pid);
    return CodexService::services(pids, inspector);
}

std::unordered_set<ProcessRef> LaunchGuard::ranBySessions(const std::vector<RegisterRows> &list) {
    // Pids are grouped over all registers, and a set is used so that a pid listed twice counts
    // once in the size test below.
    std::unordered_map<ExecutionID, std::set<std::int32_t>> pidsOf;
    for (const auto &entry : list) {
        for (const auto &row : entry.rows) {
            if (row.execution)
                pidsOf[*row.execution].insert(row.record.pid);
        }
    }
    std::unordered_set<ProcessRef> found;
    for (const auto &entry : list) {
        for (const auto &row : entry.rows) {
            // An execution with a single pid has no other process that could have started it, and
            // without an inspector no parent can be read.
            if (!row.execution || pidsOf[*row.execution].size() < 2 || !entry.inspector)
                continue;
            // A copy, because the erased pid must stay in the group for the execution's other
            // rows.
            auto others = pidsOf[*row.execution];
            others.erase(row.record.pid);
            std::int32_t current = row.record.pid;
            // Climbs from the process towards the root. With pids 500 and 700 in one execution,
            // and 700 started by 600, which 500 started, the first step finds 600 and goes on, the
            // second finds 500 and marks 700. Pid 500 meets no relative and stays unmarked. The
            // limit ends the climb even if the parents read form a loop.
            for (int looked = 0; looked < parentLimit; ++looked) {
                const auto parent = entry.inspector->parent(current);
                if (!parent || *parent <= 1)
                    break;
                if (others.contains(*parent)) {
                    found.insert(processOf(entry.instance, row.record.pid));
                    break;
                }
                current = *parent;
            }
        }
    }
    return found;
}

LiveSurvey LaunchGuard::survey(const Owner &owner) const {
    LiveSurvey result;
    std::vector<RegisterRows> list;
    for (const auto &entry : registry_->all()) {
        const auto &instance = entry.instance;
        auto inspector = entry.ports.processInspector;
        const bool remote = instance.machine.has_value();
        // A silent remote instance is skipped before its register is read, so it gets no entry in
        // `registers`. A local instance goes on even without an inspector.
        if (remote && (!inspector || !inspector->isAnswering())) {
            result.unanswered.insert(instance);
            continue;
        }
        LiveSessionSurvey read;
        try {
            read = entry.provider->liveSessions();
        } catch (const std::exception &error) {
            // The error becomes the coverage, so one unreadable register does not stop the reading
            // of the others.
            read = LiveSessionSurvey::unavailable(error.what());
        }
        if (remote) {
            // Not skipped here: the instance is unanswered, yet its reading still carries the
            // unavailable coverage into `registers`.
            if (read.coverage.kind() == LiveSessionSurvey::Coverage::Kind::unavailable)
                result.unanswered.insert(instance);
            // Asked again because the computer may have gone silent during the read; what was read
            // is then dropped whole.
            if (!inspector->isAnswering()) {
                result.unanswered.insert(instance);
                continue;
            }
        }
        const auto services =
            inspector ? codexServices(read, instance, *inspector) : std::set<std::int32_t>{};
        RegisterRows rows{instance, read.coverage, inspector, {}};
        for (const auto &record : read.records) {
            LiveConversation conversation{instance, record.sessionID,
                                          conversationOf(record, instance)};
            std::optional<ExecutionID> execution;
            // Codex's service is not put to `owner`, so its row has no execution and its
            // conversation ends up among those running elsewhere.
            if (!services.contains(record.pid) && owner)
                execution = owner(processOf(instance, record.pid));
            rows.rows.push_back({record, std::move(conversation), std::move(execution)});
        }
        list.push_back(std::move(rows));
    }

    const auto ranBySession = ranBySessions(list);
    for (const auto &entry : list) {
        RegisterReading reading;
        reading.coverage = entry.coverage;
        for (const auto &row : entry.rows) {
            const auto &record = row.record;
            // Done before own and outside processes are told apart, so the ids and chosen names of
            // both are kept.
            if (record.conversationID) {
                RemoteControlEntry seen{entry.instance.machine, *record.conversationID};
                result.entries.insert(seen);
                if ((record.isNameUserChosen || record.isNameSetByHook) && record.name &&
                    !record.name->empty())
                    result.chosenNames[seen] = *record.name;
            }
            if (!row.execution) {
                result.elsewhere.identities.insert(row.conversation);
                continue;
            }
            const ExecutionID &execution = *row.execution;
            // A process started by another session of its execution must not speak for it: its
            // conversation, activity, status and version are left out. It is not counted as
            // running elsewhere either.
            if (ranBySession.contains(processOf(entry.instance, record.pid)))
                continue;
            result.own[execution].insert(row.conversation);
            // One execution may have several records; the louder activity wins, whatever the order
            // of the records.
            if (auto activity = record.reportedActivity()) {
                auto known = result.activity.find(execution);
                if (known == result.activity.end())
                    result.activity.emplace(execution, *activity);
                else
                    known->second = ReportedActivity::louder(known->second, *activity);
            }
            // With several records for one execution the last one read overwrites the text; the
            // version below works the same way.
            if (record.unrecognizedStatus)
                reading.unrecognizedStatuses[execution] = *record.unrecognizedStatus;
            if (record.cliVersion)
                reading.versions[execution] = *record.cliVersion;
            if (!record.sessionID)
                reading.unidentified.insert(execution);
            // A status that was given but not understood is kept above and does not count as
            // unstated.
            if (!record.status && !record.unrecognizedStatus)
                reading.unstated.insert(execution);
            if (record.conversationID)
                result.registerBridges[execution].insert(*record.conversationID);
        }
        // Set for a register without rows too, so its coverage can still be looked up.
        result.registers[entry.instance] = std::move(reading);
    }
    return result;
}

} // namespace corvane::core

// Takes in the same three fields that equality compares, so equal conversations get equal hashes,
// as the unordered containers need. A field added to the struct may be left out here, but one that
// equality ignores must not be added.
std::size_t std::hash<corvane::core::LiveConversation>::operator()(
    const corvane::core::LiveConversation &conversation) const noexcept {
    return corvane::hashValues(conversation.instance, conversation.sessionID,
                               conversation.conversationID);
}

std::size_t std::hash<corvane::core::RemoteControlEntry>::operator()(
    const corvane::core::RemoteControlEntry &entry) const noexcept {
    return corvane::hashValues(entry.machine, entry.bridge);
}
