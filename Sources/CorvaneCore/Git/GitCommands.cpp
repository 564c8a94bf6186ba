/*
 * Builds git command lines and turns what a run printed, or how it failed, into values. The two
 * factories fix the executable and environment, command adds folder, deadline and output limit,
 * and each reader takes the result of a run with the argument list that matches it. Readers go by
 * line position, so the order of the arguments in the header and the indexes here must change
 * together. An answer with an unexpected number of lines gives nothing rather than a partial
 * value.
 */
#include "CorvaneCore/Git/GitCommands.h"

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/System/SystemError.h"
#include "model/ProjectRef.h"
#include "model/Unicode.h"

#include <vector>

namespace corvane::core {

namespace {

constexpr std::size_t commandErrorTextLimit = 600;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Standard output split at line feeds, empty lines dropped, nothing else trimmed.
std::vector<std::string> outputLines(const CommandResult &result) {
    const std::string output = result.outputText();
    std::vector<std::string> lines;
    std::string_view rest = output;
    // The last line counts even without a closing line feed. Since empty lines are dropped, a
    // blank answer moves the later ones up, which the callers' checks on the line count catch.
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty())
            lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

// Needs at least three lines, in the order of the resolve arguments: top level, git directory,
// common directory.
GitWorktreeLocation locationOf(const std::vector<std::string> &lines) {
    return GitWorktreeLocation{std::filesystem::path(lines[0]), std::filesystem::path(lines[1]),
                               std::filesystem::path(lines[2])};
}

// Reads the first three lines unchecked, so callers must test the size first, to the left of this
// call in the same condition.
bool firstThreeAbsolute(const std::vector<std::string> &lines) {
    for (std::size_t index = 0; index < 3; ++index) {
        if (!lines[index].starts_with('/'))
            return false;
    }
    return true;
}

} // namespace

std::string GitWorktreeLocation::repositoryName() const {
    std::string rootName = std::filesystem::path(pathKey(root)).filename().string();
    if (pathKey(gitDirectory) == pathKey(commonGitDirectory))
        return rootName;
    return RepositoryName::ofCommonGitDirectory(commonGitDirectory.string()).value_or(rootName);
}

const std::map<std::string, std::string> &GitCommands::callEnvironment() {
    static const std::map<std::string, std::string> values{{"GIT_OPTIONAL_LOCKS", "0"},
                                                           {"GIT_NO_LAZY_FETCH", "1"},
                                                           {"GIT_TERMINAL_PROMPT", "0"},
                                                           {"LC_ALL", "C"}};
    return values;
}

GitCommands GitCommands::local(std::optional<std::filesystem::path> executable,
                               const std::map<std::string, std::string> &loginEnvironment,
                               const std::map<std::string, std::string> &processEnvironment) {
    // Later steps win. A login value replaces the process's value of the same name, the
    // repository-selecting names are then dropped whichever side they came from, and the fixed
    // values go in last so that neither side can override them.
    std::map<std::string, std::string> environment = processEnvironment;
    for (const auto &[name, value] : loginEnvironment)
        environment[name] = value;
    for (std::string_view name : repositorySelecting)
        environment.erase(std::string(name));
    for (const auto &[name, value] : callEnvironment())
        environment[name] = value;
    // The map is already the whole environment, so inheriting is off; turning it on would bring an
    // erased GIT_DIR back from the application.
    return GitCommands{std::move(executable), std::move(environment), false};
}

GitCommands GitCommands::machine(const std::string &executablePath) {
    // Inheriting is on here, unlike in local, because the map holds just the fixed values and
    // PATH, HOME and the like must come from the environment beneath.
    return GitCommands{std::filesystem::path(executablePath), callEnvironment(), true};
}

std::optional<Command> GitCommands::command(const std::vector<std::string> &arguments,
                                            const std::filesystem::path &folder,
                                            std::chrono::nanoseconds timeout,
                                            std::int64_t limit) const {
    if (!executable)
        return std::nullopt;
    Command command;
    command.executable = *executable;
    // "-C" is an option of git itself and has to stand before the subcommand. The status arguments
    // begin with "-c", another such option, and so can follow it directly.
    command.arguments = {"-C", pathKey(folder)};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.environment = environment;
    command.inheritsEnvironment = inheritsEnvironment;
    command.timeout = timeout;
    command.outputLimit = limit;
    return command;
}

GitObservation GitCommands::failure(const CommandResult &result) {
    std::string text = unicode::trimmingWhitespace(result.errorText());
    // Counting graphemes rather than bytes keeps the cut from splitting a character. A message of
    // 700 keeps 600 and gains the ellipsis, and the tests below see the shortened text.
    if (unicode::graphemeCount(text) > commandErrorTextLimit)
        text = unicode::prefixGraphemes(text, commandErrorTextLimit) + "…";

    if (contains(text, "not a git repository"))
        return GitObservation::notARepository();
    // Git prints this when the folder given with "-C" is gone. Both parts are required: "cannot
    // change to" with "Permission denied" must fall through to the refusal below.
    if (contains(text, "cannot change to") && contains(text, "No such file or directory"))
        return GitObservation::notARepository();
    if (contains(text, "detected dubious ownership") || contains(text, "Operation not permitted") ||
        contains(text, "Permission denied"))
        return GitObservation::refused(std::move(text));
    // A silent failure still needs a reason to show, so exit code 128 gives "git exited 128".
    if (text.empty())
        return GitObservation::unavailable("git exited " + std::to_string(result.exitCode));
    return GitObservation::unavailable(std::move(text));
}

GitObservation GitCommands::failure(const std::exception &error,
                                    std::chrono::nanoseconds deadline) {
    // A SystemError from the spawn operation means git never ran; any other exception is read as a
    // missed deadline.
    if (const auto *system = dynamic_cast<const SystemError *>(&error);
        system && system->operation() == "spawn") {
        std::string reason = system->message().value_or(system->description());
        return GitObservation::unavailable("Git could not be started: " + reason + ".");
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline).count();
    return GitObservation::unavailable("Git did not answer within " + std::to_string(seconds) +
                                       " seconds.");
}

std::optional<GitWorktreeLocation> GitCommands::location(const CommandResult &result) {
    const std::vector<std::string> lines = outputLines(result);
    // A folder name that contains a line feed spreads over two lines and so makes the whole answer
    // unusable, instead of yielding a wrong path.
    if (lines.size() != 3 || !firstThreeAbsolute(lines))
        return std::nullopt;
    return locationOf(lines);
}

std::optional<GitMachineLocation> GitCommands::machineLocation(const CommandResult &result) {
    const std::vector<std::string> lines = outputLines(result);
    if ((lines.size() != 3 && lines.size() != 4) || !firstThreeAbsolute(lines))
        return std::nullopt;
    // The fourth line is optional. A git that does not know the format option echoes it back as
    // text, and that, like a missing line, reads as plain files.
    GitRefFormat format =
        lines.size() == 4 && lines[3] == "reftable" ? GitRefFormat::reftable : GitRefFormat::files;
    return GitMachineLocation{locationOf(lines), format};
}

std::optional<GitHeadAnswer> GitCommands::head(const CommandResult &result) {
    const std::vector<std::string> lines = outputLines(result);
    if (lines.size() != 2)
        return std::nullopt;
    const std::string &commit = lines[0];
    // With a detached HEAD the symbolic name is the word HEAD itself, so the first 7 characters of
    // the commit serve as the label while the full commit is kept beside it.
    if (lines[1] == "HEAD")
        return GitHeadAnswer{GitHead::detached(unicode::prefixGraphemes(commit, 7)), commit};
    return GitHeadAnswer{GitHead::branch(branchName(lines[1])), commit};
}

bool GitCommands::saysUnborn(const CommandResult &result) {
    const std::string error = result.errorText();
    // Git's usual message for this case holds both phrases; either one is enough.
    return contains(error, "ambiguous argument 'HEAD'") || contains(error, "unknown revision");
}

std::string GitCommands::branchName(std::string_view reference) {
    std::string name = unicode::trimmingWhitespace(reference);
    // The longer prefix must be tested first: "refs/heads/main" also starts with "refs/" and would
    // otherwise come out as "heads/main". The numbers 11 and 5 are the lengths of the two
    // prefixes.
    if (name.starts_with("refs/heads/"))
        return name.substr(11);
    if (name.starts_with("refs/"))
        return name.substr(5);
    return name;
}

} // namespace corvane::core
