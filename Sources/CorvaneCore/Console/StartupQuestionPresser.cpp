/*
 * Answers a startup menu by sending terminal keys one at a time, taking the screen's response as
 * proof that a key worked. choose, tick and rejectAll check the request against the relayed menu,
 * fix one time limit `by` for the whole answer, and start from begin, which matches the live
 * screen to that menu. Each step then presses a key, waits in settled for a changed, steady
 * screen, and returns the next State or the Outcome that ends the answer. finish sends the closing
 * key and reads nothing afterwards. Progress travels in State and local variables, not in the
 * object.
 */
#include "CorvaneCore/Console/StartupQuestionPresser.h"

#include <algorithm>
#include <limits>

namespace corvane::core {

namespace {

std::string inDoubleQuotes(const std::string &label) {
    return "\"" + label + "\"";
}

std::string keyName(TerminalKey key) {
    return std::string(tmuxKeyName(key));
}

Date::duration asDate(std::chrono::nanoseconds duration) {
    return std::chrono::duration_cast<Date::duration>(duration);
}

} // namespace

StartupQuestionPresser::StartupQuestionPresser(Read read, Press press, std::shared_ptr<Clock> clock,
                                               std::chrono::nanoseconds deadline,
                                               std::chrono::nanoseconds settle,
                                               std::chrono::nanoseconds keyBound,
                                               std::stop_token stop)
    : read_(std::move(read)), press_(std::move(press)), clock_(std::move(clock)),
      deadline_(deadline), settle_(settle), keyBound_(keyBound), stop_(std::move(stop)) {}

// Takes one reading and returns the live menu, not the relayed one, so the moves start from the
// cursor and ticks that are on the screen now.
StartupQuestionPresser::Step StartupQuestionPresser::begin(const StartupMenu &relayed,
                                                           Date by) const {
    auto screen = read_();
    if (!screen)
        return Outcome::gaveUp("the terminal could not be read");
    auto menu = StartupQuestionScreen::read(*screen);
    if (!menu || !menu->isSameQuestion(relayed))
        return Outcome::changed(std::move(menu), std::move(*screen));
    if (clock_->now() >= by)
        return Outcome::gaveUp("ran out of time");
    return State{std::move(*screen), std::move(*menu)};
}

StartupQuestionPresser::Step StartupQuestionPresser::step(TerminalKey key, const State &state,
                                                          Date by) const {
    // Checked before the press, so no key goes out once the time is up; finish does the same.
    if (clock_->now() >= by)
        return Outcome::gaveUp("ran out of time");
    if (!press_(key))
        return Outcome::gaveUp("the terminal did not take " + keyName(key));
    auto [settling, screen] = settled(state.screen, by);
    if (settling == Settling::unsettled)
        return Outcome::gaveUp("the screen did not settle after " + keyName(key));
    if (settling == Settling::unreadable)
        return Outcome::gaveUp("the terminal could not be read");
    auto menu = StartupQuestionScreen::read(screen);
    // isSameQuestion leaves out cursor and ticks, so the effect of an arrow or Space passes here
    // while different words or labels end the answer.
    if (!menu || !menu->isSameQuestion(state.menu))
        return Outcome::changed(std::move(menu), std::move(screen));
    return State{std::move(screen), std::move(*menu)};
}

// Reports pressed as soon as the key is delivered. The closing key is expected to take the menu
// away, so there is no question left to compare with.
StartupQuestionPresser::Outcome StartupQuestionPresser::finish(TerminalKey key, Date by) const {
    if (clock_->now() >= by)
        return Outcome::gaveUp("ran out of time");
    if (!press_(key))
        return Outcome::gaveUp("the terminal did not take " + keyName(key));
    return Outcome::pressed();
}

// Waits until two readings in a row agree with each other and differ from `before`. A key that
// changes nothing on the screen therefore ends as unsettled, not as settled.
std::pair<StartupQuestionPresser::Settling, std::string>
StartupQuestionPresser::settled(const std::string &before, Date by) const {
    // One key may not outlast the whole answer: with a key bound of 1.5 s and 0.4 s left until
    // `by`, the wait ends after 0.4 s.
    const Date end = std::min(clock_->now() + asDate(keyBound_), by);
    std::optional<std::string> candidate;
    while (clock_->now() < end && !stop_.stop_requested()) {
        // Sleeping first gives the terminal time to draw. The loop tests the time before the
        // sleep, so the last reading can come up to about one pause after `end`.
        clock_->sleep(settle_, stop_);
        auto screen = read_();
        if (!screen)
            return {Settling::unreadable, {}};
        // Seeing the old screen again drops the candidate. With A as the old screen, readings A,
        // B, C, C settle at the fourth, while B, A, B still has no match.
        if (*screen == before)
            candidate.reset();
        else if (screen == candidate)
            return {Settling::settled, std::move(*screen)};
        else
            candidate = std::move(screen);
    }
    return {Settling::unsettled, {}};
}

// Moves only with Down, so a choice above the cursor is reached only where the menu wraps round at
// its end.
StartupQuestionPresser::Outcome StartupQuestionPresser::choose(const std::string &label,
                                                               const StartupMenu &menu) const {
    const bool hasChoice =
        std::any_of(menu.options.begin(), menu.options.end(),
                    [&](const StartupMenu::Option &option) { return option.label == label; });
    if (menu.kind != StartupMenu::Kind::singleChoice || !hasChoice)
        return Outcome::gaveUp(inDoubleQuotes(label) + " is not one of the menu's choices");
    const Date by = clock_->now() + asDate(deadline_);
    Step current = begin(menu, by);
    // As many Downs as there are options make a full round of a wrapping menu: with three options,
    // the cursor on the second and the first wanted, two Downs arrive, and after three the search
    // ends.
    const std::size_t limit = menu.options.size();
    for (std::size_t downs = 0;; ++downs) {
        if (auto *outcome = std::get_if<Outcome>(&current))
            return *outcome;
        const auto &state = std::get<State>(current);
        const auto cursor = state.menu.cursor();
        if (cursor && state.menu.options[*cursor].label == label)
            return finish(TerminalKey::enter, by);
        if (downs == limit)
            return Outcome::gaveUp("the cursor never reached " + inDoubleQuotes(label));
        current = step(TerminalKey::down, state, by);
    }
}

// Works through the boxes from the top, toggling those that differ from `labels`, then walks down
// to the confirming line and presses Enter. With A ticked, B and C empty, the cursor on A and only
// B wanted, the keys are Space, Down, Space, Down, Down, Enter. An empty set clears every box.
StartupQuestionPresser::Outcome StartupQuestionPresser::tick(const std::set<std::string> &labels,
                                                             const StartupMenu &menu) const {
    if (menu.kind != StartupMenu::Kind::checkboxes || !menu.confirmation)
        return Outcome::gaveUp("the menu has no boxes to tick");
    for (const auto &label : labels) {
        const bool isBox =
            std::any_of(menu.options.begin(), menu.options.end(),
                        [&](const StartupMenu::Option &option) { return option.label == label; });
        if (!isBox)
            return Outcome::gaveUp(inDoubleQuotes(label) + " is not one of the menu's boxes");
    }
    const Date by = clock_->now() + asDate(deadline_);
    Step current = begin(menu, by);
    // One more than the boxes, because the confirming line is a cursor stop too.
    const std::size_t limit = menu.options.size() + 1;
    auto agrees = [&](const StartupMenu::Option &box) {
        return box.ticked && *box.ticked == labels.contains(box.label);
    };
    // Boxes before `from` have been dealt with and are not targeted again, so a box gets Space at
    // most once.
    std::size_t from = 0;
    std::size_t moves = 0;
    // The box to tick or clear next, while there is one.
    constexpr std::size_t noTarget = std::numeric_limits<std::size_t>::max();
    std::size_t target = noTarget;
    while (true) {
        if (auto *outcome = std::get_if<Outcome>(&current))
            return *outcome;
        // A copy, so `options` stays valid when `current` is overwritten by the next step.
        const State state = std::get<State>(current);
        const auto &options = state.menu.options;
        if (target == noTarget) {
            for (std::size_t at = from; at < options.size(); ++at) {
                if (!agrees(options[at])) {
                    target = at;
                    // Each target gets a fresh allowance of moves.
                    moves = 0;
                    break;
                }
            }
        }
        const auto cursor = state.menu.cursor();
        if (target != noTarget) {
            // An empty cursor, which means the confirming line, never equals a target.
            if (cursor == target) {
                current = step(TerminalKey::space, state, by);
                if (auto *after = std::get_if<State>(&current)) {
                    const auto &box = after->menu.options[target];
                    // Space must flip the box and leave the cursor on it. If step returned an
                    // Outcome instead, the top of the next round returns it.
                    if (after->menu.cursor() != target || !agrees(box))
                        return Outcome::gaveUp(inDoubleQuotes(box.label) +
                                               " did not change under Space");
                }
                from = target + 1;
                target = noTarget;
                moves = 0;
                continue;
            }
            if (moves == limit)
                return Outcome::gaveUp("the cursor never reached " +
                                       inDoubleQuotes(options[target].label));
            // The cursor on the confirming line stands below every box.
            const bool targetAbove = cursor ? target < *cursor : state.menu.confirmation->isCursor;
            ++moves;
            current = step(targetAbove ? TerminalKey::up : TerminalKey::down, state, by);
            continue;
        }
        if (state.menu.confirmation && state.menu.confirmation->isCursor) {
            // Looks at every box again, including those before `from`, since a later key could
            // have changed one already passed.
            if (!std::all_of(options.begin(), options.end(), agrees))
                return Outcome::gaveUp("the boxes did not end as asked");
            return finish(TerminalKey::enter, by);
        }
        if (moves == limit)
            return Outcome::gaveUp("the cursor never reached the confirming line");
        ++moves;
        current = step(TerminalKey::down, state, by);
    }
}

// Escape works from any cursor position, so no moves are needed, only the check that the question
// is still there.
StartupQuestionPresser::Outcome StartupQuestionPresser::rejectAll(const StartupMenu &menu) const {
    if (menu.kind != StartupMenu::Kind::checkboxes)
        return Outcome::gaveUp("only checkboxes reject all");
    const Date by = clock_->now() + asDate(deadline_);
    Step current = begin(menu, by);
    if (auto *outcome = std::get_if<Outcome>(&current))
        return *outcome;
    return finish(TerminalKey::escape, by);
}

} // namespace corvane::core
