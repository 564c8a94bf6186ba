#pragma once

#include "CorvaneCore/System/SystemCommandRunner.h"

#include "model/Bytes.h"
#include "model/Command.h"
#include "model/CommandRunning.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

// What a program says when it exits.
inline CommandResult resultOf(int exitCode, const std::string &output = {},
                              const std::string &error = {}) {
    CommandResult result;
    result.exitCode = exitCode;
    result.standardOutput = bytes::fromText(output);
    result.standardError = bytes::fromText(error);
    return result;
}

// The test's stand-in for the programs a runner starts. Every command is recorded, then answered
// by the first of these that takes it:
//   - the next of the one-off answers queued with `once`,
//   - the latest rule added with `on` whose match takes the command (so a test changes an
//     answer by adding a rule),
//   - the answer given at construction; without one the command runs for real on this computer.
// An answer fails the way a real runner does by throwing. Commands that `hold` matches wait,
// before they are answered, until `release`. Safe to call from many threads at once.
class FakeCommandRunner final : public CommandRunning {
public:
    using Answer = std::function<CommandResult(const Command &)>;
    using StoppableAnswer = std::function<CommandResult(const Command &, std::stop_token)>;
    using Match = std::function<bool(const Command &)>;

    explicit FakeCommandRunner(Answer otherwise = {}) : otherwise_(std::move(otherwise)) {}
    ~FakeCommandRunner() override { release(); }

    CommandResult run(const Command &command) override { return run(command, {}); }
    CommandResult run(const Command &command, std::stop_token stop) override {
        std::unique_lock guard(lock_);
        commands_.push_back(command);
        if (hold_ && hold_(command)) {
            ++held_;
            changed_.notify_all();
            changed_.wait(guard, [&] { return !hold_; });
        }
        changed_.notify_all();
        const StoppableAnswer answer = answerFor(command);
        guard.unlock();
        return answer(command, stop);
    }

    FakeCommandRunner &on(Match match, StoppableAnswer answer) {
        std::lock_guard guard(lock_);
        rules_.push_back({std::move(match), std::move(answer)});
        return *this;
    }
    FakeCommandRunner &on(Match match, Answer answer) {
        return on(std::move(match),
                  [answer = std::move(answer)](const Command &command, std::stop_token) {
                      return answer(command);
                  });
    }
    // Answers only the next command that reaches the queue, ahead of every rule.
    FakeCommandRunner &once(Answer answer) {
        std::lock_guard guard(lock_);
        onceAnswers_.push_back(std::move(answer));
        return *this;
    }

    // Commands that `match` takes wait until released; a later hold replaces an earlier one.
    void hold(Match match = everything()) {
        std::lock_guard guard(lock_);
        hold_ = std::move(match);
    }
    void release() {
        {
            std::lock_guard guard(lock_);
            hold_ = nullptr;
        }
        changed_.notify_all();
    }
    // Waits until some command has been held; false after a generous deadline.
    bool waitUntilHolding(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return held_ > 0; });
    }
    bool isHolding() const {
        std::lock_guard guard(lock_);
        return hold_ && held_ > 0;
    }

    // Runs a command on this computer whatever the rules say, for answers that change what a
    // real program said.
    CommandResult runForReal(const Command &command) { return real_.run(command); }

    std::vector<Command> commands() const {
        std::lock_guard guard(lock_);
        return commands_;
    }
    std::size_t runs() const {
        std::lock_guard guard(lock_);
        return commands_.size();
    }
    // Waits until `count` commands that `match` takes have come; false after a generous
    // deadline.
    bool waitForRuns(std::size_t count, Match match = everything(),
                     std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] {
            return static_cast<std::size_t>(std::count_if(commands_.begin(), commands_.end(),
                                                          match)) >= count;
        });
    }
    // The words after the common "-u -S socket -f configuration" prefix of tmux commands.
    std::vector<std::vector<std::string>> operations() const {
        std::vector<std::vector<std::string>> result;
        for (const auto &command : commands())
            result.emplace_back(command.arguments.begin() + 5, command.arguments.end());
        return result;
    }

    static Match everything() {
        return [](const Command &) { return true; };
    }
    // A command one of whose arguments is `word`.
    static Match withArgument(std::string word) {
        return [word = std::move(word)](const Command &command) {
            return std::find(command.arguments.begin(), command.arguments.end(), word) !=
                   command.arguments.end();
        };
    }
    // A command whose first argument is `word`.
    static Match firstArgument(std::string word) {
        return [word = std::move(word)](const Command &command) {
            return !command.arguments.empty() && command.arguments.front() == word;
        };
    }
    // A command one of whose arguments holds `text`.
    static Match mentioning(std::string text) {
        return [text = std::move(text)](const Command &command) {
            return std::any_of(command.arguments.begin(), command.arguments.end(),
                               [&](const std::string &word) {
                                   return word.find(text) != std::string::npos;
                               });
        };
    }
    static Answer answering(CommandResult result) {
        return [result = std::move(result)](const Command &) { return result; };
    }
    // A runner's own failure: the program did not start, timed out or was cut off.
    static Answer failing(std::string message) {
        return [message = std::move(message)](const Command &) -> CommandResult {
            throw std::runtime_error(message);
        };
    }

private:
    struct Rule {
        Match match;
        StoppableAnswer answer;
    };

    StoppableAnswer answerFor(const Command &command) {
        if (!onceAnswers_.empty()) {
            auto answer = std::move(onceAnswers_.front());
            onceAnswers_.pop_front();
            return [answer = std::move(answer)](const Command &command, std::stop_token) {
                return answer(command);
            };
        }
        for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
            if (rule->match(command))
                return rule->answer;
        }
        if (otherwise_)
            return [answer = otherwise_](const Command &command, std::stop_token) {
                return answer(command);
            };
        return [this](const Command &command, std::stop_token) { return real_.run(command); };
    }

    Answer otherwise_;
    core::SystemCommandRunner real_{std::chrono::milliseconds(200)};
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Command> commands_;
    std::deque<Answer> onceAnswers_;
    std::vector<Rule> rules_;
    Match hold_;
    int held_ = 0;
};

} // namespace corvane::testing
