/*
 * Runs shell scripts on a remote machine through a RemoteRunning and turns their output into
 * answers: a connect report, the tools found there, whether a folder exists, whether an executable
 * can be used. readMachine comes first, since its report feeds probeTools, executable and facts;
 * the tools map that probeTools fills has the shape facts takes. folder needs no report. Each run
 * has its own time and output limit, and whatever the runner throws is turned into text by reason
 * rather than passed on. No state is kept between calls.
 */
#include "CorvaneCore/Remote/Machines/MachineReading.h"

#include "CorvaneCore/Remote/Connection/MachineConnectReading.h"
#include "CorvaneCore/Remote/Connection/ToolProbe.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "model/Bytes.h"
#include "model/Unicode.h"

#include <cmath>

namespace corvane::core::MachineReading {

namespace {

using namespace std::chrono_literals;

constexpr auto connectTimeout = 30s;
constexpr std::int64_t connectOutputLimit = 8 * 1024 * 1024;
constexpr auto probeTimeout = 45s;
constexpr std::int64_t probeOutputLimit = 1024 * 1024;
// Goes into ToolProbe rather than to the runner, whose own limits for those scripts are
// probeTimeout and executableTimeout.
constexpr std::int64_t versionDeadline = 15;
constexpr auto folderTimeout = 10s;
constexpr auto executableTimeout = 30s;
constexpr std::int64_t smallOutputLimit = 64 * 1024;

// Picks the variant's alternative by position, so the failure text could not be mistaken for a
// value even if T were itself a std::string.
template <typename T> Answer<T> unreachableAnswer(std::string reason) {
    return Answer<T>{std::variant<T, std::string>(std::in_place_index<1>, std::move(reason))};
}

template <typename T> Answer<T> readAnswer(T value) {
    return Answer<T>{std::variant<T, std::string>(std::in_place_index<0>, std::move(value))};
}

// A PATH that is set but empty comes back as an empty string; only a missing one gives nullopt.
std::optional<std::string> searchPath(const RemoteConnectReport &report) {
    const auto found = report.environment.find("PATH");
    if (found == report.environment.end())
        return std::nullopt;
    return found->second;
}

// The folder counts only while its state is ready; in any other state the probe is built without
// one, whatever runtimeFolder holds.
std::optional<std::string> readyRuntimeFolder(const RemoteConnectReport &report) {
    if (report.runtimeState.kind != RemoteConnectReport::RuntimeState::Kind::ready)
        return std::nullopt;
    return report.runtimeFolder;
}

// Strips line breaks from both ends but keeps spaces and tabs, which can belong to a folder's
// name: "\r\nyes\t/srv/a \n" becomes "yes\t/srv/a ".
std::string trimmedLineBreaks(std::string text) {
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    while (!text.empty() && isBreak(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && isBreak(text[start]))
        ++start;
    return text.substr(start);
}

// The fixed part of the folder look: "~" and "~/" lead home; nothing else is expanded.
constexpr const char *folderLook = R"SH(case "$cv_p" in
  "~") cv_p=$HOME ;;
  "~/"*) cv_p=$HOME/${cv_p#"~/"} ;;
esac
if [ -d "$cv_p" ]; then
  if cd -- "$cv_p" 2>/dev/null; then
    printf 'yes\t%s\n' "$(pwd)"
  else
    printf 'unknown\tit cannot be entered\n'
  fi
else
  cv_e=$(LC_ALL=C ls -d -- "$cv_p" 2>&1 >/dev/null)
  case "$cv_e" in
    ""|*"No such file or directory"*) printf 'no\n' ;;
    *) printf 'unknown\t%s\n' "$(printf '%s' "$cv_e" | tr '\t\n' '  ')" ;;
  esac
fi
)SH";

} // namespace

// Needs a non-null pointer, because rethrowing a null one is undefined; the callers here pass
// std::current_exception() from inside a catch block, where it is set.
std::string reason(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RemoteError &remote) {
        switch (remote.kind()) {
        case RemoteError::Kind::timedOut:
            return RemoteError::noAnswer(remote.after());
        case RemoteError::Kind::notConnected:
            return "not connected";
        case RemoteError::Kind::unreachable:
        case RemoteError::Kind::refused:
        case RemoteError::Kind::unreadable:
            return remote.text();
        }
        // Reached by the kinds that have no case above. The switch has no default, so a compiler
        // that checks enum switches can point out a newly added kind.
        return remote.description();
    } catch (const std::exception &other) {
        return other.what();
    } catch (...) {
        return "an unknown error";
    }
}

Answer<ConnectReading> readMachine(RemoteRunning &runner, const std::string &installID,
                                   const std::optional<std::string> &codexExecutable,
                                   bool asksCodexAppServer, const ConnectScript::Reach &reach,
                                   const std::vector<RemoteStagingFile> &stagingFiles) {
    // Optional so that the script can be built inside the try block and still be used after it,
    // for both the run and the parsing.
    std::optional<ConnectScript> script;
    try {
        script.emplace(installID, codexExecutable, asksCodexAppServer, reach, stagingFiles);
    } catch (const ConnectScript::Refusal &) {
        // Only a Refusal becomes an answer here; anything else the constructor throws goes on to
        // the caller.
        return unreachableAnswer<ConnectReading>(
            "the install's id is not one a computer can be given");
    }
    RemoteRunResult result;
    try {
        result = runner.run(script->script(), connectTimeout, connectOutputLimit);
    } catch (...) {
        return unreachableAnswer<ConnectReading>(reason(std::current_exception()));
    }
    // The runner answers what followed the start mark; the parser looks for the mark itself.
    Bytes output = bytes::fromText(script->script().startMark + "\n");
    output.insert(output.end(), result.output.begin(), result.output.end());
    try {
        return readAnswer(ConnectReading{script->report(output), result.elapsed});
    } catch (const std::exception &error) {
        return unreachableAnswer<ConnectReading>(error.what());
    }
}

Answer<ToolAnswers> probeTools(RemoteRunning &runner, const RemoteConnectReport &report,
                               const std::map<ProviderID, std::string> &overrides) {
    const auto paths = MachineConnectReading::executablePaths(report, overrides);
    std::map<std::string, ToolProbe::Answer> answers;
    // With no paths to check, nothing is run on the machine, and the loop below still gives each
    // provider an entry.
    if (!paths.empty()) {
        // ToolProbe works with text keys, so the provider's raw value is used here and again when
        // its answer is looked up; the two must stay the same.
        std::map<std::string, std::string> byKey;
        for (const auto &[provider, path] : paths)
            byKey[std::string(rawValue(provider))] = path.path;
        const ToolProbe probe(byKey, report.stat, searchPath(report), readyRuntimeFolder(report),
                              versionDeadline);
        RemoteRunResult result;
        try {
            result = runner.run(probe.script(), probeTimeout, probeOutputLimit);
        } catch (...) {
            return unreachableAnswer<ToolAnswers>(reason(std::current_exception()));
        }
        auto read = probe.answers(result.output, result.exitStatus);
        // An incomplete answer fails the whole probe, since otherwise tools it never got to would
        // be shown as not installed.
        if (!read)
            return unreachableAnswer<ToolAnswers>(
                "the computer's answer about its tools stopped part way");
        answers = std::move(*read);
    }
    const bool codexInBackground =
        report.codexAppServer && report.codexAppServer->isAppServerMode();
    ToolAnswers tools;
    for (const auto provider : allProviderIDs) {
        RemoteTool tool;
        const auto path = paths.find(provider);
        // Set before the answer is looked at, so an override whose file was not found still shows
        // as an override, with path and version left at their defaults.
        tool.isOverride = path != paths.end() && path->second.isOverride;
        const auto answer = answers.find(std::string(rawValue(provider)));
        if (answer != answers.end() && answer->second.metadata) {
            tool.path = answer->second.path;
            tool.version = answer->second.version;
            tool.runsInBackgroundService = provider == ProviderID::codex && codexInBackground;
            // Keyed by path, so two providers that resolve to the same executable share one entry.
            tools.executables[answer->second.path] = *answer->second.metadata;
        }
        tools.tools[provider] = tool;
    }
    return readAnswer(std::move(tools));
}

// Stops at one character so that the root folder survives: "/home/ana//" becomes "/home/ana", "//"
// becomes "/", and an empty text stays empty.
std::string trimmedHome(const std::string &home) {
    std::string trimmed = home;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed;
}

MachineFacts facts(const RemoteConnectReport &report, std::map<ProviderID, RemoteTool> tools,
                   Date now) {
    MachineFacts facts;
    switch (report.system.kind) {
    case RemoteConnectReport::System::Kind::linux:
        facts.system = "linux";
        break;
    case RemoteConnectReport::System::Kind::darwin:
        facts.system = "darwin";
        break;
    case RemoteConnectReport::System::Kind::unsupported:
        // An unsupported system keeps the name the machine reported, so this field can hold more
        // than "linux" and "darwin".
        facts.system = report.system.name;
        break;
    }
    facts.systemName = report.systemName.value_or("");
    facts.user = report.user.value_or("");
    facts.home = report.home ? trimmedHome(*report.home) : "";
    facts.tmux = MachineConnectReading::tmuxSupport(report);
    facts.tools = std::move(tools);
    if (const auto git = report.toolPaths.find("git"); git != report.toolPaths.end())
        facts.gitPath = git->second;
    // An unknown skew is stored as 0 and can't be told apart later from clocks that agree.
    facts.clockSkew = report.clockSkew(now).value_or(0);
    facts.connectedAt = now;
    return facts;
}

RemoteFolderAnswer folder(RemoteRunning &runner, const std::string &path,
                          const std::string &machineName) {
    // Quoting stops the shell from expanding anything in the path, which is why folderLook handles
    // the tilde itself. With HOME at /home/ana, "~/src" becomes /home/ana/src and, if it can be
    // entered, prints "yes", a tab and the folder's pwd.
    const RemoteScript script("cv_p=" + RemoteQuoting::singleQuoted(path) + "\n" + folderLook,
                              RemoteToken::make("CORVANE_"));
    RemoteRunResult result;
    try {
        result = runner.run(script, folderTimeout, smallOutputLimit);
    } catch (...) {
        return {RemoteFolderAnswer::Unknown{reason(std::current_exception())}};
    }
    // A path may hold bytes that aren't UTF-8; after the repair the text can differ from the name
    // on disk.
    const auto text = trimmedLineBreaks(unicode::repairUtf8(bytes::toText(result.output)));
    if (text == "no")
        return {RemoteFolderAnswer::Missing{}};
    // The 4 skips "yes" and its tab, as the 8 below skips "unknown" and its tab; change them
    // together with the words folderLook prints.
    if (text.starts_with("yes\t"))
        return {RemoteFolderAnswer::Exists{text.substr(4)}};
    if (text.starts_with("unknown\t"))
        return {RemoteFolderAnswer::Unknown{text.substr(8)}};
    // Empty output ends up here too. The exit status is not consulted; the printed word alone
    // decides.
    return {RemoteFolderAnswer::Unknown{machineName + " answered something Corvane can't read"}};
}

RemoteExecutableCheck executable(RemoteRunning &runner, const RemoteConnectReport &report,
                                 const std::string &path, ProviderID provider,
                                 const std::string &machineName) {
    const std::string key(rawValue(provider));
    // The same probe as in probeTools, but for a single path, hence the shorter time limit and
    // smaller output limit.
    const ToolProbe probe({{key, path}}, report.stat, searchPath(report),
                          readyRuntimeFolder(report), versionDeadline);
    RemoteRunResult result;
    try {
        result = runner.run(probe.script(), executableTimeout, smallOutputLimit);
    } catch (...) {
        return {RemoteExecutableCheck::Unknown{reason(std::current_exception())}};
    }
    const auto answers = probe.answers(result.output, result.exitStatus);
    if (!answers)
        return {RemoteExecutableCheck::Unknown{machineName + "'s answer stopped part way"}};
    const auto answer = answers->find(key);
    // A whole answer without metadata for the path means not there, while a broken-off one was
    // already reported as unknown above.
    if (answer == answers->end() || !answer->second.metadata)
        return {RemoteExecutableCheck::NotThere{}};
    RemoteTool tool;
    tool.path = answer->second.path;
    tool.version = answer->second.version;
    // The path came from the caller and not from the report's own findings, so it is marked as an
    // override.
    tool.isOverride = true;
    return {RemoteExecutableCheck::Found{tool}};
}

} // namespace corvane::core::MachineReading
