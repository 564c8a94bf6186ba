#include "CorvaneCore/Git/GitCommands.h"

#include "model/Unicode.h"

#include <vector>

namespace corvane::core {

namespace {

constexpr std::size_t errorTextLimit = 600;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

std::optional<Command> GitCommands::command(const std::vector<std::string> &arguments,
                                            const std::filesystem::path &folder,
                                            std::chrono::nanoseconds timeout,
                                            std::int64_t outputLimit) const {
    if (!executable)
        return std::nullopt;
    Command command;
    command.executable = *executable;
    std::string path = folder.string();
    while (path.size() >= 2 && path.back() == '/')
        path.pop_back();
    command.arguments = {"-C", path};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.environment = environment;
    command.inheritsEnvironment = inheritsEnvironment;
    command.timeout = timeout;
    command.outputLimit = outputLimit;
    return command;
}

GitObservation GitCommands::failure(const CommandResult &result) {
    std::string text = unicode::trimmingWhitespace(result.errorText());
    if (unicode::graphemeCount(text) > errorTextLimit)
        text = unicode::prefixGraphemes(text, errorTextLimit) + "…";

    if (contains(text, "not a git repository"))
        return GitObservation::notARepository();
    if (contains(text, "cannot change to") && contains(text, "No such file or directory"))
        return GitObservation::notARepository();
    if (contains(text, "detected dubious ownership") || contains(text, "Operation not permitted") ||
        contains(text, "Permission denied"))
        return GitObservation::refused(std::move(text));
    if (text.empty())
        return GitObservation::unavailable("git exited " + std::to_string(result.exitCode));
    return GitObservation::unavailable(std::move(text));
}

std::optional<GitWorktreeLocation> GitCommands::location(const CommandResult &result) {
    const std::string output = result.outputText();
    std::vector<std::string_view> lines;
    std::string_view rest = output;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    if (lines.size() != 3)
        return std::nullopt;
    for (std::string_view line : lines) {
        if (!line.starts_with('/'))
            return std::nullopt;
    }
    return GitWorktreeLocation{std::filesystem::path(lines[0]), std::filesystem::path(lines[1]),
                               std::filesystem::path(lines[2])};
}

} // namespace corvane::core
