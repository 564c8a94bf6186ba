/*
 * Tells whether a conversation is already held by a process outside the application. check() reads
 * the register of the session's own instance afresh and returns the matching records, with a
 * failed read expressed as unavailable coverage. RunningElsewhere answers the same question from
 * an earlier survey and carries over what was last seen on computers that are silent now.
 */
#include "CorvaneCore/Execution/LaunchGuard.h"

#include "CorvaneCore/Remote/Scripts/RemoteError.h"

#include "model/ProviderID.h"

namespace corvane::core {

namespace {

ExternalSessionSurvey unread(std::string reason, Date now, bool onMachine) {
    ExternalSessionSurvey survey;
    // The text is copied here and moved only below, so this line has to come first.
    survey.coverage = LiveSessionSurvey::Coverage::unavailable(reason);
    survey.takenAt = now;
    if (onMachine)
        survey.machineDidNotAnswer = std::move(reason);
    return survey;
}

} // namespace

std::string LaunchGuard::reason(const std::exception &error) {
    const auto *remote = dynamic_cast<const RemoteError *>(&error);
    if (!remote)
        return error.what();
    switch (remote->kind()) {
    case RemoteError::Kind::unreachable:
        return remote->text().empty() ? "it did not answer" : remote->text();
    case RemoteError::Kind::timedOut:
        return RemoteError::noAnswer(remote->after());
    case RemoteError::Kind::refused:
    case RemoteError::Kind::unreadable:
        return remote->text();
    case RemoteError::Kind::notConnected:
        return "it is not connected";
    }
    // Reached only by a kind that the switch does not list.
    return remote->what();
}

ExternalSessionSurvey LaunchGuard::check(const SessionSummary &summary, const IsOwn &isOwn) const {
    const ProviderInstance instance = summary.instance();
    const bool onMachine = instance.machine.has_value();
    const auto entry = registry_->entry(instance);
    if (!entry) {
        // Passes false even for a remote instance, so that the provider's text stays in the
        // coverage and the machine gets its own words below.
        ExternalSessionSurvey survey =
            unread(std::string(displayName(instance.provider)) + " is not available", clock_->now(),
                   false);
        if (onMachine)
            survey.machineDidNotAnswer = "it has not connected";
        return survey;
    }
    const auto inspector = entry->ports.processInspector;
    if (onMachine) {
        // The refresh comes before the question whether the computer answers; if it throws, the
        // check ends without reading the register.
        if (entry->ports.link && entry->ports.link->refresh) {
            try {
                entry->ports.link->refresh();
            } catch (const std::exception &error) {
                return unread(reason(error), clock_->now(), true);
            }
        }
        if (!inspector || !inspector->isAnswering())
            return unread("it has not answered completely for more than three ticks", clock_->now(),
                          true);
    }
    LiveSessionSurvey read;
    try {
        read = entry->provider->liveSessions();
    } catch (const std::exception &error) {
        read = LiveSessionSurvey::unavailable(error.what());
    }
    // Records read while the computer went silent are thrown away, since a partial list could pass
    // for a free conversation.
    if (onMachine && !inspector->isAnswering())
        return unread("it stopped answering while it was being read", clock_->now(), true);

    const auto services =
        inspector ? codexServices(read, instance, *inspector) : std::set<std::int32_t>{};
    ExternalSessionSurvey survey;
    for (const auto &record : read.records) {
        auto holder = ExternalSession::Holder::agent;
        // The service is tested before isOwn, so it is reported as a holder even if isOwn would
        // claim its pid.
        if (services.contains(record.pid))
            holder = ExternalSession::Holder::codexService;
        else if (isOwn && isOwn(ProcessRef::make(instance.machine, record.pid)))
            continue;
        const auto found = match(record.sessionID, conversationOf(record, instance), summary);
        if (found)
            survey.matches.emplace_back(instance, *found, record, holder);
    }
    // An empty list of matches means that nobody holds the conversation only as far as this
    // coverage reaches, so callers need to look at both.
    survey.coverage = read.coverage;
    survey.takenAt = clock_->now();
    return survey;
}

// --- RunningElsewhere ---

bool RunningElsewhere::contains(const SessionSummary &summary) const {
    for (const auto &conversation : identities) {
        if (conversation.matches(summary))
            return true;
    }
    return false;
}

bool RunningElsewhere::isUnknown(const SessionSummary &summary) const {
    // A conversation seen running is not unknown, even if an older sighting is also on the list.
    if (unknown.empty() || contains(summary))
        return false;
    for (const auto &conversation : unknown) {
        if (conversation.matches(summary))
            return true;
    }
    return false;
}

RunningElsewhere
RunningElsewhere::carrying(const RunningElsewhere &previous,
                           const std::unordered_set<ProviderInstance> &unanswered) const {
    // Starts with nothing unknown, so once every instance answers even this value's own unknown
    // list is dropped.
    RunningElsewhere result{identities, {}};
    if (unanswered.empty())
        return result;
    result.unknown = unknown;
    // Both lists are needed for a long silence. A conversation seen on a computer comes from
    // `identities` in the first silent round and from `unknown` in the next; when that computer
    // answers, it is no longer carried over.
    for (const auto *set : {&previous.identities, &previous.unknown}) {
        for (const auto &conversation : *set) {
            if (unanswered.contains(conversation.instance))
                result.unknown.insert(conversation);
        }
    }
    return result;
}

} // namespace corvane::core
