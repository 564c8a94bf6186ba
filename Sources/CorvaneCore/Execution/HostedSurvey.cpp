/*
 * Rebuilds an `Execution` from a tmux pane and the variables kept with its session, and lists
 * launch folders that belong to no kept execution. Only a known provider is required; role,
 * working folder and launch time each have a fallback, so a session with some variables missing
 * can still be described. Stale folders are only listed here, and removing them is left to the
 * caller.
 */
#include "CorvaneCore/Execution/HostedSurvey.h"

#include "CorvaneCore/System/HostedLaunch.h"
#include "model/RawValueEnum.h"
#include "model/Uuid.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace corvane::core {

namespace {

// A decimal number of seconds since 1970; text that is not one whole finite number gives none,
// so that a damaged variable falls back to the pane's creation time instead of a wild date.
std::optional<Date> launchTime(const std::string &text) {
    double seconds = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] =
        std::from_chars(text.data(), end, seconds, std::chars_format::general);
    // `from_chars` skips no leading blank and stops at the first character it cannot use, so `17x`
    // leaves `stop` short of `end`. It accepts `inf` and `nan`, hence the finite check.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return date::fromSecondsSince1970(seconds);
}

} // namespace

// A missing or unknown role reads as an agent.
ExecutionRole hostedRole(const std::map<std::string, std::string> &metadata) {
    const auto role = hostedVariable(metadata, hostedVariables::role);
    if (role == "shell") {
        return ExecutionRole::shell;
    }
    if (role == "console") {
        return ExecutionRole::console;
    }
    return ExecutionRole::agent;
}

std::optional<SessionKey> hostedSessionKey(const std::map<std::string, std::string> &metadata) {
    const auto text = hostedVariable(metadata, hostedVariables::sessionKey);
    if (!text) {
        return std::nullopt;
    }
    return SessionKey::fromRawValue(*text);
}

std::optional<Execution> hostedExecution(const ExecutionID &execution, const TmuxServer::Pane &pane,
                                         const std::map<std::string, std::string> &metadata,
                                         const TmuxServer &server,
                                         const std::filesystem::path &home, Date now) {
    const auto providerText = hostedVariable(metadata, hostedVariables::provider);
    if (!providerText) {
        return std::nullopt;
    }
    const auto provider = corvane::fromRawValue<ProviderID>(*providerText);
    if (!provider) {
        return std::nullopt;
    }

    const auto folder = hostedVariable(metadata, hostedVariables::workingDirectory);
    // Taken from the variable, else from the pane's creation, else `now`; a variable of `12s` is
    // refused and the pane's time used.
    std::optional<Date> launchedAt;
    if (const auto text = hostedVariable(metadata, hostedVariables::launchedAt)) {
        launchedAt = launchTime(*text);
    }
    if (!launchedAt) {
        launchedAt = pane.createdAt;
    }
    const auto rejoined = HostedLaunch::rejoinedEntry(metadata);
    return Execution(
        execution, *provider, folder ? std::filesystem::path(*folder) : home,
        launchedAt.value_or(now), ExecutionOrigin::corvane, ProcessRef::local(pane.pid),
        std::nullopt, ExecutionHost::tmux(server.socket().string(), pane.session),
        hostedRole(metadata), hostedVariable(metadata, hostedVariables::remoteControlName),
        rejoined.entry, rejoined.isKnown);
}

// Only entries whose name parses as a UUID are considered; others are left out of the answer. A
// directory that cannot be opened gives an empty list, and a failure midway gives what was found
// until then.
std::vector<std::pair<ExecutionID, std::filesystem::path>>
staleLaunchFolders(const std::filesystem::path &launchSupportDirectory,
                   const std::unordered_set<ExecutionID> &keeping) {
    std::error_code error;
    std::vector<std::pair<ExecutionID, std::filesystem::path>> doomed;
    std::filesystem::directory_iterator entries(launchSupportDirectory, error);
    if (error) {
        return doomed;
    }
    for (const auto end = std::filesystem::directory_iterator(); entries != end;
         entries.increment(error)) {
        if (error) {
            break;
        }
        const auto uuid = Uuid::parse(entries->path().filename().string());
        if (uuid && !keeping.contains(ExecutionID(*uuid))) {
            doomed.emplace_back(ExecutionID(*uuid), entries->path());
        }
    }
    return doomed;
}

// An empty or relative `HOME` is passed over for the account's entry in the user database, with
// `/` as the last resort, so the answer is always absolute.
std::filesystem::path userHomeDirectory() {
    if (const char *home = std::getenv("HOME"); home && *home == '/') {
        return home;
    }
    // Holds the strings that `entry` points to, so it must live until `pw_dir` has been copied
    // into the answer.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    // The call also returns 0 when the user has no entry, leaving `found` null, so both are
    // checked.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/') {
        return found->pw_dir;
    }
    return "/";
}

} // namespace corvane::core
