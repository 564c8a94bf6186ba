/*
 * Builds the command line that starts or resumes Codex. Both public launch methods supply their
 * leading arguments and go through one shared launchSpec, which finds the executable and adds the
 * embedded flag, the hooks and the user's own arguments, in that order. The hook settings travel
 * as one argument: a shell command placed inside a TOML string, inside an inline table.
 */
#include "CorvaneProviders/Codex/CodexProvider.h"

#include "CorvaneProviders/Support/ExecutableProbe.h"
#include "CorvaneProviders/Support/SessionIDArgument.h"
#include "model/CorvaneError.h"
#include "model/ShellQuoting.h"

#include <fmt/format.h>

#include <array>

namespace corvane::providers {

namespace {

// A TOML basic string: backslashes doubled, double quotes escaped, and control characters
// (which TOML does not allow in such a string) written as \uXXXX.
std::string tomlQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\\')
            quoted += "\\\\";
        else if (character == '"')
            quoted += "\\\"";
        else if (byte < 0x20 || byte == 0x7f)
            quoted += fmt::format("\\u{:04X}", byte);
        else
            quoted += character;
    }
    quoted += '"';
    return quoted;
}

} // namespace

bool CodexProvider::runsEmbedded(const LaunchOptions &options) {
    if (!options.embeddedSession())
        return false;
    for (const std::string &argument : options.extraArguments()) {
        // False means that the flag is not to be added, not that Codex runs otherwise: a user who
        // already passes "--no-daemon" gets false too, which avoids giving it twice. "--remote"
        // counts alone or with "=", so that a longer option merely starting the same way does not.
        if (argument == "--no-daemon" || argument == "--remote" ||
            argument.starts_with("--remote="))
            return false;
    }
    return true;
}

std::string CodexProvider::hooksConfiguration(const HookDelivery &delivery) {
    // Quoted in two layers, and the order matters: first each word for the shell, so that a space
    // in a path does not split it, then the whole line for TOML.
    std::string command = shellQuoted(delivery.helper.string()) + ' ' +
                          shellQuoted(delivery.socket.string()) + ' ' +
                          shellQuoted(rawValue(ProviderID::codex));
    std::string handler =
        "[{ hooks = [{ type = \"command\", command = " + tomlQuoted(command) + " }] }]";
    constexpr std::array<std::string_view, 3> events{"SessionStart", "UserPromptSubmit", "Stop"};
    std::string table = "hooks={ ";
    for (std::size_t index = 0; index < events.size(); ++index) {
        if (index > 0)
            table += ", ";
        table += std::string(events[index]) + " = " + handler;
    }
    table += " }";
    return table;
}

namespace {

LaunchSpec launchSpec(const ProviderContext &context, std::vector<std::string> arguments,
                      const std::filesystem::path &folder, const LaunchOptions &options) {
    std::optional<std::filesystem::path> executable =
        ExecutableProbe::resolve(CodexProvider::executableName, context);
    if (!executable)
        throw CorvaneError::providerNotInstalled(ProviderID::codex);
    if (CodexProvider::runsEmbedded(options))
        arguments.push_back("--no-daemon");
    if (options.hooks()) {
        arguments.push_back("-c");
        arguments.push_back(CodexProvider::hooksConfiguration(*options.hooks()));
    }
    // The user's arguments come last. A resume with everything set reads: resume, the id, -C, the
    // folder, --no-daemon, -c, the hooks table, then the extra arguments.
    arguments.insert(arguments.end(), options.extraArguments().begin(),
                     options.extraArguments().end());
    return LaunchSpec(*executable, std::move(arguments), folder,
                      context.storageRootEnvironment(std::string(CodexProvider::rootVariable)), {},
                      std::nullopt);
}

} // namespace

LaunchSpec CodexProvider::launchSpecForNewSession(const std::filesystem::path &folder,
                                                  const LaunchOptions &options) {
    return launchSpec(context_, {"-C", folder.string()}, folder, options);
}

std::optional<LaunchSpec> CodexProvider::launchSpecForResuming(const ProviderSessionID &session,
                                                               const std::filesystem::path &folder,
                                                               const LaunchOptions &options) {
    // Comes before anything is built, because the id stands as a bare word after "resume", where a
    // leading dash would make it read as an option.
    refuseOptionLikeSessionID(ProviderID::codex, session);
    return launchSpec(context_, {"resume", session.rawValue, "-C", folder.string()}, folder,
                      options);
}

} // namespace corvane::providers
