/*
 * Decides whether the Codex on this system may be updated through npm, and answers with either the
 * npm command or a refusal sentence. It finds codex and npm, asks npm for its global prefix and
 * package root, and then compares resolved paths: the codex found, the package's script and the
 * link in the prefix must all come down to one file. An unanswered question travels as a thrown
 * Unanswered, which update turns into a refusal. The questions run here through the context's
 * command runner, while the install command is only built and returned.
 */
#include "CorvaneProviders/Codex/CodexInstallation.h"

#include "CorvaneProviders/Codex/CodexProvider.h"
#include "CorvaneProviders/Support/ExecutableProbe.h"
#include "model/Unicode.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::providers {

namespace {

// Starts with a comma because it is joined straight onto a clause that has no full stop.
constexpr std::string_view refusalTail =
    ", so Corvane won’t update it. Run `codex update` in a terminal, or use the installer it "
    "came from; Restart Process then moves a running session onto the new version.";

// Why npm did not say where its global installation lies.
struct Unanswered {
    std::string reason;
};

// The questions and the install share this set-up, so npm installs under the same home directory
// and environment in which it named its prefix and root.
Command npmCommand(const std::filesystem::path &npm, std::vector<std::string> arguments,
                   std::chrono::seconds timeout, const ProviderContext &context) {
    Command command;
    command.executable = npm;
    command.arguments = std::move(arguments);
    command.workingDirectory = context.homeDirectory;
    command.environment = context.environment;
    command.timeout = timeout;
    command.outputLimit = Command::defaultOutputLimit;
    command.inheritsEnvironment = true;
    return command;
}

// The one absolute folder path that the npm query prints.
std::filesystem::path globalDirectory(const std::vector<std::string> &query,
                                      const std::filesystem::path &npm,
                                      const ProviderContext &context) {
    std::string label = "npm";
    for (const std::string &word : query)
        label += ' ' + word;

    CommandResult result;
    try {
        result =
            context.commandRunner->run(npmCommand(npm, query, std::chrono::seconds(20), context));
    } catch (const std::exception &error) {
        throw Unanswered{label + " did not answer (" + error.what() + ")."};
    }

    std::string output = unicode::trimmingWhitespace(result.outputText());
    // Exit code 0 alone is not enough: "/usr/local" plus a line feed is trimmed and accepted,
    // while a notice printed above the path leaves two lines and is turned down.
    if (result.exitCode == 0 && output.starts_with('/') &&
        output.find_first_of("\n\r") == std::string::npos)
        return std::filesystem::path(output);

    // Also reached after exit code 0 with unusable output, so the reason can read "npm root -g
    // exited 0: " and then what was printed.
    std::string detail = unicode::trimmingWhitespace(result.errorText() + result.outputText());
    if (detail.empty())
        detail = "no output";
    throw Unanswered{label + " exited " + std::to_string(result.exitCode) + ": " + detail};
}

// Symbolic links resolved, then the path made standard; a path that cannot be resolved any
// further keeps its unresolved rest.
std::string canonicalText(const std::filesystem::path &path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        resolved = path.lexically_normal();
    return resolved.string();
}

// A lookup that throws counts as an absent file, so update ends in a refusal and keeps its promise
// not to throw.
bool exists(const std::filesystem::path &file, const ProviderContext &context) {
    try {
        return context.fileSystem->metadata(file).has_value();
    } catch (...) {
        return false;
    }
}

} // namespace

InstallationUpdate CodexInstallation::update(const ProviderContext &context) {
    std::optional<std::filesystem::path> codex =
        ExecutableProbe::resolve(CodexProvider::executableName, context);
    if (!codex)
        return InstallationUpdate::refused(
            "Codex was not found, and Corvane updates an installation rather than making one.");

    std::optional<std::filesystem::path> npm = ExecutableProbe::onPath("npm", context);
    if (!npm)
        return InstallationUpdate::refused("npm is not on the login shell’s PATH" +
                                           std::string(refusalTail));

    std::filesystem::path prefix;
    std::filesystem::path packages;
    try {
        prefix = globalDirectory({"prefix", "-g"}, *npm, context);
        packages = globalDirectory({"root", "-g"}, *npm, context);
    } catch (const Unanswered &unanswered) {
        return InstallationUpdate::refused(
            "Corvane could not check which installation npm would update: " + unanswered.reason);
    }

    std::filesystem::path script = packages / "@openai/codex/bin/codex.js";
    std::filesystem::path link = prefix / "bin/codex";
    std::string found = canonicalText(*codex);
    // The existence test comes first because canonicalText gives a text even for a path that is
    // not there. With prefix /usr/local, the link /usr/local/bin/codex has to resolve to codex.js
    // under the package root, and so does the codex that was found.
    if (!exists(script, context) || found != canonicalText(script) || found != canonicalText(link))
        return InstallationUpdate::refused(
            "This Codex is not the one installed by the npm on Corvane’s PATH" +
            std::string(refusalTail));

    // Uses the very npm path that answered the questions; another npm could have a different
    // prefix, and the comparison above would say nothing about it.
    return InstallationUpdate::run(npmCommand(*npm, {"install", "-g", "@openai/codex@latest"},
                                              std::chrono::seconds(600), context));
}

} // namespace corvane::providers
