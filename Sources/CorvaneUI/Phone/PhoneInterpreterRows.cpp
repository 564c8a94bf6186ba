/*
 * Builds the rows that show sessions on the phone, and finds the names, folders and order they are
 * shown with. A row joins the stored summary, read off the main thread, with what the sessions
 * port knows to be running, and a live session takes precedence over its stored state. Names are
 * looked up from the most specific source to the most general, so that a row is left with some
 * name even when the names store or the computer's name is missing. Failed reads of the session
 * store or the names store count as nothing found.
 */
#include "CorvaneUI/Phone/PhoneInterpreter.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"

#include "model/RemoteControlName.h"
#include "model/UserProject.h"

#include <algorithm>
#include <cctype>

namespace corvane::ui {

namespace Replies = core::ConsoleReplies;

namespace {

// The name of a session's folder without its computer: its project's, else its working folder's.
std::optional<std::string> folderBase(const SessionSummary &summary) {
    if (summary.project())
        return summary.project()->displayName();
    // A path such as "/" or one ending in a slash has an empty filename, which would leave the
    // session with a blank folder name.
    if (summary.workingDirectory() && !summary.workingDirectory()->filename().empty())
        return summary.workingDirectory()->filename().string();
    return std::nullopt;
}

std::string trimmed(std::string_view text) {
    // std::isspace is undefined for negative values other than EOF, and a plain char above 127 may
    // be negative, hence the cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

QCoro::Task<std::optional<SessionSummary>> PhoneInterpreter::storedSession(SessionKey key) {
    try {
        // The background work captures its own copies of the store handle and the key, not this
        // object, so it does not depend on the interpreter while it runs.
        auto store = services_.store;
        auto work1 = [store, key] { return store->session(key); };
        co_return co_await offMain(*services_.background, work1);
    } catch (...) {
        // A read that throws looks the same to callers as a session that isn't stored.
        co_return std::nullopt;
    }
}

QCoro::Task<core::ConsoleRow> PhoneInterpreter::row(SessionKey key,
                                                    std::optional<core::ConsoleSection> section) {
    const Token life = life_;
    const auto summary = co_await storedSession(key);
    if (!life.alive())
        co_return core::ConsoleRow{};
    std::vector<std::string> projects;
    // Project ids that are no longer known are left out without a trace in the row.
    if (summary && services_.userProjects)
        for (const auto &id : summary->userProjects())
            if (auto project = services_.userProjects->project(id))
                projects.push_back(project->name);

    std::optional<ConsoleRunningSession> running;
    if (summary)
        running = services_.sessions->runningSession(*summary);
    // The key is tried second, which also covers a running session that has no stored summary yet.
    if (!running)
        running = services_.sessions->session(key);

    // A session that was found but is not live falls through and is shown from its summary.
    if (running && running->isLive) {
        auto name = listedName(*running);
        // Whether the name came from the list must be noted before the fallback fills it in. A
        // listed name keeps all project names, while a fallback name passes the summary on, so
        // that a project named like the folder is dropped.
        const bool listed = name.has_value();
        if (!name)
            name = phoneName(*running, summary);
        const std::string detail =
            running->activity ? presentation::label(*running->activity) : "Running";
        co_return core::ConsoleRow::session(Replies::literal(*name),
                                            shown(projects, listed ? std::nullopt : summary),
                                            detail, false, section);
    }
    if (!summary)
        co_return core::ConsoleRow{section, "A session that isn't listed any more", std::nullopt};

    std::string detail;
    if (services_.sessions->isRunningElsewhere(*summary)) {
        detail = "Running externally";
    } else {
        const Date at = now();
        // At 59 seconds the row says "now", at 60 it gives a relative time. An activity time ahead
        // of the clock gives a negative difference and also reads "now".
        if (at - summary->lastActivityAt() >= std::chrono::seconds(60))
            detail = RelativeTime::string(summary->lastActivityAt(), at);
        else
            detail = "now";
    }
    std::optional<std::string> name;
    std::optional<SessionSummary> besides = summary;
    if (summary->provider() == ProviderID::claudeCode && summary->conversationID()) {
        name = keptName(*summary->conversationID(), summary->machine());
        // A kept name need not mention the folder, so clearing this keeps a project that is named
        // like the folder.
        if (name)
            besides.reset();
    }
    if (!name)
        name = RemoteControlName::make(*summary, machineName(*summary))
                   .value_or(summary->displayName());
    co_return core::ConsoleRow::session(
        Replies::literal(*name), shown(projects, besides), detail,
        summary->availability() == SessionAvailability::folderMissing, section);
}

// The name kept for the session's entry wins over the one it was launched with. The result is
// empty when neither exists, which callers take as having no listed name.
std::optional<std::string>
PhoneInterpreter::listedName(const ConsoleRunningSession &running) const {
    const std::optional<std::string> entry = running.entry();
    if (!entry)
        return running.remoteControlName;
    if (auto kept = keptName(*entry, running.key.machine()))
        return kept;
    return running.remoteControlName;
}

// Unlike listedName this gives a name in every case, ending with the running session's display
// name when there is no summary to make one from.
std::string PhoneInterpreter::phoneName(const ConsoleRunningSession &running,
                                        const std::optional<SessionSummary> &summary) const {
    if (running.remoteControlName)
        return *running.remoteControlName;
    if (summary)
        return RemoteControlName::make(*summary, machineName(*summary))
            .value_or(summary->displayName());
    return running.displayName;
}

std::optional<std::string>
PhoneInterpreter::keptName(const std::string &entry,
                           const std::optional<MachineID> &machine) const {
    // The names store is optional. Its absence and a lookup that throws both give no name, so
    // callers go on to their next choice.
    if (!services_.names)
        return std::nullopt;
    try {
        return services_.names->remoteControlName(entry, machine);
    } catch (...) {
        return std::nullopt;
    }
}

// Empty only for a session of this computer. One elsewhere gets at least "another computer", and
// folderName relies on that when it dereferences the result.
std::optional<std::string> PhoneInterpreter::machineName(const SessionSummary &summary) const {
    const auto machine = summary.machine();
    if (!machine)
        return std::nullopt;
    if (services_.machines)
        if (auto name = services_.machines->name(machine))
            return name;
    return "another computer";
}

std::string PhoneInterpreter::folderName(const SessionSummary &summary) const {
    const std::string base = folderBase(summary).value_or("its folder");
    if (!summary.machine())
        return base;
    return base + " on " + *machineName(summary);
}

// Leaves out a project whose name matches the folder of the given summary, as
// UserProject::sameName compares them. Without a summary, or with one that has no folder name,
// every project stays.
std::vector<std::string> PhoneInterpreter::shown(const std::vector<std::string> &projects,
                                                 const std::optional<SessionSummary> &besides) {
    const auto folder = besides ? folderBase(*besides) : std::nullopt;
    std::vector<std::string> kept;
    for (const auto &name : projects)
        if (!folder || !UserProject::sameName(*folder, name))
            kept.push_back(Replies::literal(name));
    return kept;
}

// An underlying description of "  no such folder " becomes "No such folder". One that is missing
// or only blanks gives way to the error's own user message.
std::string PhoneInterpreter::reason(const CorvaneError &error) {
    if (auto underlying = error.underlyingDescription()) {
        std::string text = trimmed(*underlying);
        if (!text.empty()) {
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            return text;
        }
    }
    return error.userMessage();
}

// Sessions that are open in the window come first, in the window's order, followed by the others
// with the latest launch first. With A and B open in that order and C and D launched at 9:00 and
// 10:00, the result is A, B, D, C.
std::vector<ConsoleRunningSession> PhoneInterpreter::orderedRunning() const {
    std::unordered_map<SessionKey, std::size_t> positions;
    if (services_.openSessions) {
        const auto &open = services_.openSessions->sessions();
        for (std::size_t at = 0; at < open.size(); ++at)
            positions.emplace(open[at].key(), at);
    }
    auto running = services_.sessions->runningClaudeSessions();
    std::stable_sort(running.begin(), running.end(),
                     [&](const ConsoleRunningSession &a, const ConsoleRunningSession &b) {
                         const auto pa = positions.find(a.key);
                         const auto pb = positions.find(b.key);
                         if (pa != positions.end() && pb != positions.end())
                             return pa->second < pb->second;
                         // Both being open was handled above, so here at most one is, and that one
                         // sorts first. The launch time decides only between two that are not
                         // open, which keeps the ordering consistent as std::stable_sort requires.
                         if (pa != positions.end() || pb != positions.end())
                             return pa != positions.end();
                         return a.launchedAt > b.launchedAt;
                     });
    return running;
}

} // namespace corvane::ui
