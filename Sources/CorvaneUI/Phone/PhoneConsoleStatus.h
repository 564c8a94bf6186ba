#pragma once

#include "model/Date.h"
#include "model/ExitStatus.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// The phone console's status as the user sees it. Equal by case and payload.
struct PhoneConsoleStatus {
    enum class Kind { off, starting, restarting, notUp, running, unavailable, gaveUp };

    Kind kind = Kind::off;
    // restarting, unavailable, gaveUp: the reason; running: the console's name.
    std::string text;

    static PhoneConsoleStatus off() { return {Kind::off, {}}; }
    static PhoneConsoleStatus starting() { return {Kind::starting, {}}; }
    static PhoneConsoleStatus restarting(std::string reason) {
        return {Kind::restarting, std::move(reason)};
    }
    static PhoneConsoleStatus notUp() { return {Kind::notUp, {}}; }
    static PhoneConsoleStatus running(std::string name) { return {Kind::running, std::move(name)}; }
    static PhoneConsoleStatus unavailable(std::string reason) {
        return {Kind::unavailable, std::move(reason)};
    }
    static PhoneConsoleStatus gaveUp(std::string reason) {
        return {Kind::gaveUp, std::move(reason)};
    }

    // The words the phone settings show for it.
    std::string words() const;
    // The name the console is listed under in the agent's Code list, while it runs.
    std::optional<std::string> nameInCodeList() const;

    bool operator==(const PhoneConsoleStatus &) const = default;
};

// What the user reads for how the console's process ended; `lastWords`, what the agent last
// printed, is quoted after it.
std::string describeConsoleEnd(const std::optional<ExitStatus> &exit,
                               const std::optional<std::string> &lastWords = std::nullopt);
// What the agent said on its screen as it ended, on one line: the first line of the paragraph
// after its banner (of the only paragraph when there is one), where lines without a letter or
// digit (drawings, rules, frames) part paragraphs as blank ones do; spaces collapsed, cut short
// when long. Absent when the screen holds no words.
std::optional<std::string> consoleLastWords(const std::string &screen);

// The ladder of restarts after failed starts: relaunch after 5, 30 and 300 s, and give up at the
// fourth failure within 600 s. Failures are only trimmed when a new one is recorded.
class PhoneConsoleRetries {
public:
    static constexpr std::chrono::seconds window{600};

    struct Decision {
        PhoneConsoleStatus status;
        // Absent when it gave up.
        std::optional<std::chrono::seconds> restartAfter;
        bool operator==(const Decision &) const = default;
    };

    // Records a failed start at `now`.
    Decision failed(const std::string &reason, Date now);
    // Forgets every failure: trying again or switching the console anew starts the ladder over.
    void reset();

    const std::vector<Date> &failures() const { return failures_; }
    const std::optional<std::string> &lastFailure() const { return lastFailure_; }

private:
    std::vector<Date> failures_;
    std::optional<std::string> lastFailure_;
};

} // namespace corvane::ui
