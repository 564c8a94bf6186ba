#pragma once

#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileWatcher.h"
#include "DatabaseTestSupport.h"

#include "Support/ManualClock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

namespace corvane::core::testing {

inline const std::filesystem::path gitProgram = "/usr/bin/git";

// Real repositories in a temporary folder, with git's configuration kept inside it, so that the
// tests behave alike for root and for a normal user on a clean machine.
class GitSandbox {
public:
    GitSandbox() {
        std::filesystem::create_directories(folder / "home");
        environment = {{"HOME", (folder / "home").string()},
                       {"GIT_CONFIG_NOSYSTEM", "1"},
                       {"GIT_CONFIG_GLOBAL", (folder / "home/.gitconfig").string()},
                       {"PATH", "/usr/bin:/bin"},
                       {"GIT_CEILING_DIRECTORIES", folder.path().string()}};
        std::ofstream(folder / "home/.gitconfig")
            << "[user]\n\tname = Test\n\temail = test@example.invalid\n"
            << "[init]\n\tdefaultBranch = main\n"
            << "[safe]\n\tdirectory = *\n"
            << "[advice]\n\tdetachedHead = false\n";
    }

    GitCommands commands() const { return GitCommands::local(gitProgram, environment, {}); }

    // Runs git in the folder; the answer's standard output.
    std::string git(const std::filesystem::path &where, std::vector<std::string> arguments,
                    bool mayFail = false) const {
        Command command;
        command.executable = gitProgram;
        command.arguments = {"-C", where.string()};
        command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
        command.environment = environment;
        command.timeout = std::chrono::seconds(30);
        CommandResult result = SystemCommandRunner(std::chrono::milliseconds(100)).run(command);
        if (result.exitCode != 0 && !mayFail)
            throw std::runtime_error("git failed: " + result.errorText());
        return result.outputText();
    }

    void write(const std::filesystem::path &file, const std::string &text) const {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // A repository at `name` with one commit, pushed to a bare "origin" it tracks.
    std::filesystem::path repositoryWithOrigin(const std::string &name) const {
        std::filesystem::path repository = folder / name;
        git(folder.path(), {"init", "-q", "--bare", (folder / (name + "-origin.git")).string()});
        git(folder.path(), {"init", "-q", repository.string()});
        write(repository / "a.txt", "one\n");
        git(repository, {"add", "a.txt"});
        git(repository, {"commit", "-q", "-m", "first"});
        git(repository, {"remote", "add", "origin", (folder / (name + "-origin.git")).string()});
        git(repository, {"push", "-q", "-u", "origin", "main"});
        return repository;
    }

    TemporaryFolder folder;
    std::map<std::string, std::string> environment;
};

// Reads a stream of observations while moving the manual clock on in small steps, so that the
// service's debounces and holds pass while real git runs answer.
inline std::optional<GitObservation>
waitForObservation(Stream<GitObservation> &stream, ManualClock &clock,
                   const std::function<bool(const GitObservation &)> &wanted,
                   std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        std::stop_source quiet;
        std::jthread timer([&quiet](std::stop_token stop) {
            std::mutex lock;
            std::condition_variable_any never;
            std::unique_lock guard(lock);
            never.wait_for(guard, stop, std::chrono::milliseconds(50), [] { return false; });
            quiet.request_stop();
        });
        if (auto observation = stream.next(quiet.get_token())) {
            if (wanted(*observation))
                return observation;
            continue;
        }
        clock.advance(step);
    }
    return std::nullopt;
}

inline bool isCounted(const GitObservation &observation) {
    return observation.status() &&
           observation.status()->changes.kind() != ChangeState::Kind::checking;
}

} // namespace corvane::core::testing
