/*
 * Builds the command line, environment and support files that start the agent, and hands usage
 * checks and status-line reports to their own decoders. New and resumed sessions both go through
 * spec, which adds a settings file when hooks or a status line are wanted; the console launch
 * builds its own argument list and carries a settings file in every case. Settings travel as a
 * support file next to the arguments, which refer to it by a placeholder. A launch throws when the
 * executable is not found, while the usage check just reports nothing.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"

#include "CorvaneProviders/ClaudeCode/ClaudeLaunchSettings.h"
#include "CorvaneProviders/ClaudeCode/ClaudeStatusLine.h"
#include "CorvaneProviders/ClaudeCode/ClaudeUsageCheck.h"
#include "CorvaneProviders/Support/ExecutableProbe.h"
#include "CorvaneProviders/Support/SessionIDArgument.h"
#include "model/CorvaneError.h"
#include "model/Json.h"

namespace corvane::providers {

namespace {

// Names the support file and also forms its placeholder in the arguments, so both uses must stay
// on this one constant for "--settings" to point at the file.
const std::string settingsFileName = "settings.json";

// The folder's own name, also when the path ends with "/".
std::string lastComponent(const std::filesystem::path &folder) {
    // A path ending in "/" has an empty filename(), so the slashes are cut first: "/home/me/app//"
    // gives "app". The size test leaves "/" itself alone, and its name comes out empty.
    std::string path = folder.string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return std::filesystem::path(path).filename().string();
}

} // namespace

std::filesystem::path ClaudeCodeProvider::requireExecutable() const {
    auto executable = ExecutableProbe::resolve(executableName, context_);
    if (!executable)
        throw CorvaneError::providerNotInstalled(ProviderID::claudeCode);
    return *executable;
}

std::optional<nlohmann::json>
ClaudeCodeProvider::personalStatusLine(const std::filesystem::path &folder) const {
    // The order is the precedence: the folder's local file, the folder's shared file, then the one
    // under root(). The first status-line object found is returned whole; nothing is merged
    // between files.
    const std::filesystem::path candidates[] = {
        folder / ".claude" / "settings.local.json",
        folder / ".claude" / "settings.json",
        root() / "settings.json",
    };
    for (const auto &candidate : candidates) {
        Bytes bytes;
        try {
            bytes = context_.fileSystem->read(candidate);
        } catch (const std::exception &) {
            // A file that cannot be read counts as one without a status line, so the launch goes
            // on with the next candidate.
            continue;
        }
        // The last argument turns parse exceptions off. Broken JSON then gives a discarded value,
        // which fails the object test below just as an array would.
        auto settings = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!settings.is_object())
            continue;
        auto statusLine = settings.find("statusLine");
        // A "statusLine" of another type does not end the search; a later file may still supply an
        // object.
        if (statusLine != settings.end() && statusLine->is_object())
            return *statusLine;
    }
    return std::nullopt;
}

LaunchSpec ClaudeCodeProvider::spec(std::vector<std::string> arguments,
                                    const std::filesystem::path &folder,
                                    const LaunchOptions &options) const {
    // Resolved before the settings are put together, so a missing agent throws before any personal
    // settings file is read.
    std::filesystem::path executable = requireExecutable();
    std::vector<SupportFile> supportFiles;
    if (options.hooks() || options.statusLine()) {
        std::optional<nlohmann::json> personal;
        if (options.statusLine())
            personal = personalStatusLine(folder);
        // Hooks and status line share one settings object. With a status line alone it starts as
        // an empty object, to which the assignment below adds its single key.
        nlohmann::json settings = options.hooks()
                                      ? ClaudeLaunchSettings::hookSettings(*options.hooks())
                                      : nlohmann::json::object();
        if (options.statusLine())
            settings["statusLine"] =
                ClaudeLaunchSettings::relayedStatusLine(*options.statusLine(), personal);
        supportFiles.push_back({settingsFileName, ClaudeLaunchSettings::encoded(settings)});
        arguments.push_back("--settings");
        arguments.push_back(LaunchSpec::supportFilePlaceholder(settingsFileName));
    }
    arguments.insert(arguments.end(), options.extraArguments().begin(),
                     options.extraArguments().end());
    auto environment = context_.storageRootEnvironment(std::string(rootVariable));
    if (options.remoteControl()) {
        arguments.push_back("--remote-control");
        // For the folder "/home/me/app" the prefix is "app".
        environment["CLAUDE_REMOTE_CONTROL_SESSION_NAME_PREFIX"] = lastComponent(folder);
    }
    return LaunchSpec(std::move(executable), std::move(arguments), folder, std::move(environment),
                      std::move(supportFiles), std::nullopt);
}

LaunchSpec ClaudeCodeProvider::launchSpecForNewSession(const std::filesystem::path &folder,
                                                       const LaunchOptions &options) {
    // Stays empty when no ID was requested, and the command line then says nothing about the
    // session's ID.
    std::vector<std::string> arguments;
    if (options.requestedSessionID())
        arguments = {"--session-id", options.requestedSessionID()->rawValue};
    return spec(std::move(arguments), folder, options);
}

std::optional<LaunchSpec>
ClaudeCodeProvider::launchSpecForResuming(const ProviderSessionID &session,
                                          const std::filesystem::path &folder,
                                          const LaunchOptions &options) {
    // The ID becomes an argument of its own after "--resume", so this check has to come before the
    // list is built.
    refuseOptionLikeSessionID(ProviderID::claudeCode, session);
    return spec({"--resume", session.rawValue}, folder, options);
}

std::optional<LaunchSpec>
ClaudeCodeProvider::consoleLaunchSpec(const std::filesystem::path &folder,
                                      const ConsoleLaunchOptions &options) {
    std::filesystem::path executable = requireExecutable();
    std::vector<std::string> arguments;
    if (options.resuming) {
        refuseOptionLikeSessionID(ProviderID::claudeCode, *options.resuming);
        arguments.push_back("--resume");
        arguments.push_back(options.resuming->rawValue);
    }
    arguments.insert(arguments.end(), {"--model", "haiku", "--system-prompt",
                                       ClaudeLaunchSettings::consoleSystemPrompt, "--tools", "",
                                       "--strict-mcp-config"});
    // This switch and the permission mode below are passed only when the capability set lists
    // them, so an agent without the capability is not started with the matching argument.
    if (options.capabilities.contains(ProviderCapabilities::chromeSwitch()))
        arguments.push_back("--no-chrome");
    if (options.capabilities.contains(ProviderCapabilities::denyUnapproved()))
        arguments.insert(arguments.end(), {"--permission-mode", "dontAsk"});
    // "--remote-control" must stay last here, because the optional session name pushed next is
    // read as belonging to it.
    arguments.insert(arguments.end(),
                     {"--setting-sources", "project", "--settings",
                      LaunchSpec::supportFilePlaceholder(settingsFileName), "--remote-control"});
    if (!options.name.empty())
        arguments.push_back(options.name);
    auto environment = context_.storageRootEnvironment(std::string(rootVariable));
    Bytes settings = ClaudeLaunchSettings::encoded(
        ClaudeLaunchSettings::consoleSettings(options.helper, options.socket));
    // An empty name is turned into an absent one, in step with the argument list, which then has
    // no name either.
    std::optional<std::string> name;
    if (!options.name.empty())
        name = options.name;
    return LaunchSpec(std::move(executable), std::move(arguments), folder, std::move(environment),
                      {SupportFile{settingsFileName, std::move(settings)}}, std::move(name));
}

std::optional<Command>
ClaudeCodeProvider::planUsageCheck(const std::filesystem::path &folder) const {
    // Resolves directly instead of through requireExecutable, since a missing agent here means
    // that there is no check to run, not an error.
    auto executable = ExecutableProbe::resolve(executableName, context_);
    if (!executable)
        return std::nullopt;
    return ClaudeUsageCheck::command(*executable, folder,
                                     context_.storageRootEnvironment(std::string(rootVariable)));
}

PlanUsageCheckOutcome ClaudeCodeProvider::planUsageCheckOutcome(const CommandResult &result) const {
    return ClaudeUsageCheck::outcome(result);
}

std::optional<SessionReport>
ClaudeCodeProvider::sessionReportFromStatusLine(const Bytes &report, Date observedAt) const {
    auto input = ClaudeStatusLineInput::decode(report);
    if (!input)
        return std::nullopt;
    return input->report(observedAt);
}

} // namespace corvane::providers
