#pragma once

#include "CorvaneCore/Console/StartupQuestionScreen.h"
#include "CorvaneCore/System/TmuxServer.h"

#include "model/WallClock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>

namespace corvane::core {

// Presses the answer to a startup menu into the agent's terminal, key by key. Before the first
// key and after every key but the last it waits for the screen to settle and checks that the
// menu there is still the question answered; it stops at once when the screen shows something
// else, and gives up with a short reason when a key is refused, the screen does not settle, the
// cursor does not get where it should, or the time runs out. It presses nothing blindly.
class StartupQuestionPresser {
public:
    // The session's current screen text, or nothing when it cannot be read.
    using Read = std::function<std::optional<std::string>()>;
    // Sends one key; true when it was delivered.
    using Press = std::function<bool(TerminalKey)>;

    static constexpr std::chrono::milliseconds defaultKeyBound{1500};

    struct Outcome {
        // pressed: all of the answer went in. changed: the screen no longer shows the question
        // (`menu` is what it shows now, if a menu, and `screen` its text). gaveUp: `reason`, a
        // lower-case phrase without a final stop.
        enum class Kind { pressed, changed, gaveUp };
        Kind kind = Kind::pressed;
        std::optional<StartupMenu> menu;
        std::string screen;
        std::string reason;

        static Outcome pressed() { return {}; }
        static Outcome changed(std::optional<StartupMenu> menu, std::string screen) {
            return {Kind::changed, std::move(menu), std::move(screen), {}};
        }
        static Outcome gaveUp(std::string reason) {
            return {Kind::gaveUp, std::nullopt, {}, std::move(reason)};
        }
        bool operator==(const Outcome &) const = default;
    };

    // `deadline`: the whole time for one answer; `settle`: the pause before each reading while
    // the screen settles; `keyBound`: the longest wait for it after one key. Stopping `stop`
    // ends a wait for the screen, which then counts as not settled.
    StartupQuestionPresser(Read read, Press press, std::shared_ptr<Clock> clock,
                           std::chrono::nanoseconds deadline, std::chrono::nanoseconds settle,
                           std::chrono::nanoseconds keyBound = defaultKeyBound,
                           std::stop_token stop = {});

    // Moves the cursor down to the choice of that label and presses Enter.
    Outcome choose(const std::string &label, const StartupMenu &menu) const;
    // Leaves exactly the boxes of those labels ticked and confirms.
    Outcome tick(const std::set<std::string> &labels, const StartupMenu &menu) const;
    // Rejects all of a box list with Escape.
    Outcome rejectAll(const StartupMenu &menu) const;

private:
    struct State {
        std::string screen;
        StartupMenu menu;
    };
    enum class Settling { settled, unsettled, unreadable };

    // The state when the screen still shows the question, else the outcome that ends the
    // answer.
    using Step = std::variant<State, Outcome>;

    Step begin(const StartupMenu &relayed, Date by) const;
    Step step(TerminalKey key, const State &state, Date by) const;
    Outcome finish(TerminalKey key, Date by) const;
    std::pair<Settling, std::string> settled(const std::string &before, Date by) const;

    Read read_;
    Press press_;
    std::shared_ptr<Clock> clock_;
    std::chrono::nanoseconds deadline_;
    std::chrono::nanoseconds settle_;
    std::chrono::nanoseconds keyBound_;
    std::stop_token stop_;
};

} // namespace corvane::core
