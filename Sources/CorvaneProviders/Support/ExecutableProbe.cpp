/*
 * Finds an agent's program and learns from running it whether it is usable, which version it is
 * and what it can do. The path comes from the chosen program or from a search. The version and
 * help runs then go side by side, and the version run is judged first: if it fails, the help run
 * is stopped. Markers found in the help text add capabilities to those the caller asserts.
 */
#include "CorvaneProviders/Support/ExecutableProbe.h"

#include "CorvaneCore/ExecutableSearch.h"
#include "model/Log.h"
#include "model/Unicode.h"

#include <exception>
#include <thread>

namespace corvane::providers::ExecutableProbe {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// What may follow the three numbers of a version, as in "-rc1" or "+build.5". A space or a bracket
// ends it.
bool isVersionTail(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-';
}

Command probeCommand(const std::filesystem::path &program, const ProviderContext &context,
                     std::string flag) {
    Command command;
    command.executable = program;
    command.arguments = {std::move(flag)};
    command.environment = context.environment;
    // The time and output limits apply to each run separately, as both commands are made here.
    command.timeout = probeTimeout;
    command.outputLimit = probeOutputLimit;
    command.inheritsEnvironment = true;
    return command;
}

// "claude --help exited 2: error: bad option": the first line the program wrote, preferring
// what it wrote to standard error.
std::string reason(const std::filesystem::path &executable, std::string_view flag,
                   const CommandResult &result) {
    // Trimming takes away the joining line feed when one of the two streams is empty. If nothing
    // is left, the loop does not run and "no output" stands.
    std::string text = unicode::trimmingWhitespace(result.errorText() + "\n" + result.outputText());
    std::string line = "no output";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t feed = text.find('\n', start);
        // A last line without a line feed runs to the end of the text.
        if (feed == std::string::npos)
            feed = text.size();
        if (feed > start) {
            line = text.substr(start, feed - start);
            break;
        }
        start = feed + 1;
    }
    return executable.filename().string() + " " + std::string(flag) + " exited " +
           std::to_string(result.exitCode) + ": " + line;
}

std::string didNotAnswer(const std::filesystem::path &executable, std::string_view flag) {
    return executable.filename().string() + " " + std::string(flag) + " did not answer";
}

} // namespace

std::optional<std::filesystem::path> resolve(std::string_view name,
                                             const ProviderContext &context) {
    // A chosen program is final: if it is missing or its lookup throws, the answer is absent, with
    // no fall back to the search.
    if (context.executableOverride) {
        try {
            if (context.fileSystem->metadata(*context.executableOverride))
                return context.executableOverride;
        } catch (const std::exception &) {
        }
        return std::nullopt;
    }
    return onPath(name, context);
}

std::optional<std::filesystem::path> onPath(std::string_view name, const ProviderContext &context) {
    using core::ExecutableSearch::Place;
    return core::ExecutableSearch::first(name, context.environment, *context.fileSystem,
                                         context.processDomain.isThisMac() ? Place::thisComputer
                                                                           : Place::otherComputer);
}

ProviderAvailability availability(std::string_view name, const ProviderContext &context,
                                  const std::vector<ProbedCapability> &probing,
                                  ProviderCapabilities asserting) {
    std::optional<std::filesystem::path> program = resolve(name, context);
    if (!program) {
        // The notice names where the program was looked for: a chosen program is not searched.
        std::optional<std::string> searched;
        // Left absent for a chosen program. For a search it holds the PATH of the context's
        // environment, the same environment the search was given.
        if (!context.executableOverride) {
            const auto path = context.environment.find("PATH");
            searched = path != context.environment.end() ? path->second : std::string();
        }
        return ProviderAvailability::notInstalled(std::move(searched));
    }

    CommandRunning &runner = *context.commandRunner;
    Command versionCommand = probeCommand(*program, context, "--version");
    Command helpCommand = probeCommand(*program, context, "--help");

    // Written by the help thread and read here only after the join, which is what makes the access
    // without a lock sound.
    std::optional<CommandResult> help;
    // The thread refers to locals of this function. It is declared after them, so even when an
    // exception leaves the function its destructor stops and joins it before they are destroyed.
    // Nothing may escape the body, as an exception leaving a thread's function ends the process.
    std::jthread helpRun([&](std::stop_token stop) {
        try {
            help = runner.run(helpCommand, stop);
        } catch (...) {
            // A run that fails in any way counts as no answer.
        }
    });
    std::optional<CommandResult> versionResult;
    try {
        versionResult = runner.run(versionCommand);
    } catch (...) {
    }

    // Once the version run has decided the answer, the help run is stopped; either way it has
    // ended before this returns.
    auto finishHelp = [&](bool stop) {
        if (stop)
            helpRun.request_stop();
        helpRun.join();
    };
    if (!versionResult) {
        finishHelp(true);
        return ProviderAvailability::unusable(didNotAnswer(*program, "--version"));
    }
    if (versionResult->exitCode != 0) {
        finishHelp(true);
        return ProviderAvailability::unusable(reason(*program, "--version", *versionResult));
    }
    // Output without a recognisable version does not make the program unusable. The version is
    // then absent from the answer and logged as "?".
    std::optional<std::string> found = version(versionResult->outputText());

    // The version run succeeded, so the help run is left to finish; its text is needed below.
    finishHelp(false);
    if (!help)
        return ProviderAvailability::unusable(didNotAnswer(*program, "--help"));
    if (help->exitCode != 0)
        return ProviderAvailability::unusable(reason(*program, "--help", *help));

    // A line feed between the two keeps a marker from being made of the end of one and the
    // start of the other.
    std::string helpText = help->outputText() + "\n" + help->errorText();
    // Probing only adds. An asserted capability stays even when the help text does not mention it.
    ProviderCapabilities capabilities = asserting;
    for (const ProbedCapability &probed : probing) {
        if (helpText.find(probed.marker) != std::string::npos)
            capabilities.insert(probed.capability);
    }

    Log::providers().info("{} {}, capabilities {}", Log::pub(name),
                          Log::pub(found ? *found : std::string("?")),
                          Log::pub(capabilities.rawValue));
    return ProviderAvailability::installed(*program, found, capabilities);
}

// Finds the first three numbers joined by dots, with their tail: "tool v1.20.3-rc1 (x)" gives
// "1.20.3-rc1". "10.2" gives nothing, as the third number is missing.
std::optional<std::string> version(std::string_view text) {
    for (std::size_t start = 0; start < text.size(); ++start) {
        // A match can only begin where a run of digits begins: one starting inside a run
        // would fail wherever the run's start fails. This keeps the search linear.
        if (!isDigit(text[start]) || (start > 0 && isDigit(text[start - 1])))
            continue;
        std::size_t at = start;
        bool matched = true;
        for (int number = 0; number < 3 && matched; ++number) {
            // The second and third numbers need a dot directly before them.
            if (number > 0) {
                if (at >= text.size() || text[at] != '.') {
                    matched = false;
                    break;
                }
                ++at;
            }
            std::size_t digits = at;
            while (at < text.size() && isDigit(text[at]))
                ++at;
            // At least one digit must have been read, so "1..2" fails at its second number.
            matched = at > digits;
        }
        if (!matched)
            continue;
        while (at < text.size() && isVersionTail(text[at]))
            ++at;
        return std::string(text.substr(start, at - start));
    }
    return std::nullopt;
}

} // namespace corvane::providers::ExecutableProbe
