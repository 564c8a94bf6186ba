/*
 * Runs StartupQuestionPresser against a simulated terminal that draws its menu from a cursor and a
 * set of ticks. The presser reads that screen through one function and sends keys through another,
 * so each key taken can change what it reads next. Tests give it a menu read beforehand, then
 * compare the outcome, and usually the recorded keys, with what is expected. Time comes from a
 * clock that moves only when the presser sleeps, which makes pauses and the time limit cost
 * nothing.
 */
#include "CorvaneCore/Console/StartupQuestionPresser.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;
using Outcome = StartupQuestionPresser::Outcome;

namespace corvane::core {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const StartupQuestionPresser::Outcome &outcome, std::ostream *out) {
    *out << static_cast<int>(outcome.kind) << " reason [" << outcome.reason << "] screen ["
         << outcome.screen << "]";
}
} // namespace corvane::core

namespace {

// Time passes only by the presser's own sleeps, so a test never waits.
class SteppingClock final : public Clock {
public:
    Date now() const override { return now_; }
    // Moves the time on by the full duration and reports an undisturbed sleep, whatever the stop
    // token says.
    bool sleep(std::chrono::nanoseconds duration, std::stop_token) override {
        now_ += std::chrono::duration_cast<Date::duration>(duration);
        return true;
    }

private:
    Date now_ = Date() + 1000h;
};

// The character takes three bytes in UTF-8, so the line is built by appending strings; a repeated
// char could not hold it.
std::string presserRuleLine() {
    std::string line;
    for (int at = 0; at < 20; ++at)
        line += "\u2500";
    return line;
}

// A terminal showing one of Claude Code's startup menus, which moves its cursor and ticks its
// boxes as keys arrive, and records every key.
class MenuTerminal {
public:
    // With boxes, `ticks` needs one entry per label. Without them it is never read and may be
    // empty.
    MenuTerminal(std::vector<std::string> labels, std::vector<bool> ticks, bool boxes)
        : labels_(std::move(labels)), ticks_(std::move(ticks)), boxes_(boxes) {}

    // Draws the current state afresh on every call, so a key's effect shows at the next reading.
    std::string screen() const {
        std::string text = presserRuleLine() + "\n Pick one\n\n";
        // A box list has one more line than labels, for Submit. With two boxes the cursor runs
        // from 0 to 2, and 2 is Submit.
        const std::size_t lines = labels_.size() + (boxes_ ? 1 : 0);
        for (std::size_t at = 0; at < lines; ++at) {
            text += at == cursor ? " \u276F " : "   ";
            if (at == labels_.size())
                text += "Submit";
            else if (boxes_)
                text += std::string(ticks_[at] ? "[\u2714] " : "[ ] ") + labels_[at];
            else
                text += labels_[at];
            text += "\n";
        }
        text += boxes_ ? "Space to select \u00B7 Esc to reject all"
                       : "Enter to confirm \u00B7 Esc to cancel";
        return text;
    }

    // Returns whether the terminal took the key, not whether it had an effect. The key is recorded
    // first, so a refused one still appears in `keys`. The cursor stops at both ends without
    // wrapping, and Space does nothing on the Submit line.
    bool press(TerminalKey key) {
        keys.push_back(std::string(tmuxKeyName(key)));
        if (refusing && key == *refusing)
            return false;
        const std::size_t lines = labels_.size() + (boxes_ ? 1 : 0);
        if (key == TerminalKey::down && cursor + 1 < lines && !stuck)
            ++cursor;
        if (key == TerminalKey::up && cursor > 0 && !stuck)
            --cursor;
        if (key == TerminalKey::space && boxes_ && cursor < labels_.size() && !stuckBoxes)
            ticks_[cursor] = !ticks_[cursor];
        return true;
    }

    // The functions given to the presser hold `this`, so the terminal has to outlive it. The last
    // two arguments are the time limit for an answer and the pause between readings.
    StartupQuestionPresser presser(std::shared_ptr<Clock> clock) {
        return StartupQuestionPresser(
            [this]() -> std::optional<std::string> {
                if (unreadable)
                    return std::nullopt;
                // The count differs at each reading, so no two readings are equal and the screen
                // never settles, though the menu below it is unchanged.
                if (spinner)
                    return "spinner " + std::to_string(++reads) + "\n" + screen();
                if (replacement)
                    return *replacement;
                return screen();
            },
            [this](TerminalKey key) { return press(key); }, std::move(clock), 5s, 120ms);
    }

    // Reads the drawn menu directly, past `unreadable`, `spinner` and `replacement`. The screen
    // has to be one the reader recognises, since the result is dereferenced unchecked.
    StartupMenu menu() const { return *StartupQuestionScreen::read(screen()); }

    std::vector<std::string> keys;
    // Counted from 0 at the first label.
    std::size_t cursor = 0;
    std::optional<TerminalKey> refusing;
    // Shown in place of the menu when set, unless `unreadable` or `spinner` is on.
    std::optional<std::string> replacement;
    bool unreadable = false;
    bool spinner = false;
    // Arrow keys are taken but leave the cursor where it is; `stuckBoxes` does the same for Space
    // and the ticks.
    bool stuck = false;
    bool stuckBoxes = false;
    int reads = 0;

private:
    std::vector<std::string> labels_;
    std::vector<bool> ticks_;
    bool boxes_;
};

using Keys = std::vector<std::string>;

TEST(StartupQuestionPresserTest, ChoosesByMovingDownThenEnter) {
    auto clock = std::make_shared<SteppingClock>();
    MenuTerminal terminal({"1. Yes", "2. No", "3. Later"}, {}, false);
    const auto relayed = terminal.menu();
    // The cursor starts on the first line, so the third choice is two Downs away.
    EXPECT_EQ(terminal.presser(clock).choose("3. Later", relayed), Outcome::pressed());
    EXPECT_EQ(terminal.keys, (Keys{"Down", "Down", "Enter"}));

    MenuTerminal already({"1. Yes", "2. No"}, {}, false);
    EXPECT_EQ(already.presser(clock).choose("1. Yes", already.menu()), Outcome::pressed());
    EXPECT_EQ(already.keys, Keys{"Enter"});
}

TEST(StartupQuestionPresserTest, TicksExactlyTheWantedBoxesThenConfirms) {
    auto clock = std::make_shared<SteppingClock>();
    MenuTerminal terminal({"a", "b", "c"}, {true, false, true}, true);
    const auto relayed = terminal.menu();
    // Space clears a, Down and Space tick b, Down and Space clear c, and the last Down reaches
    // Submit for Enter. Boxes that are not asked for are cleared, not left as they were.
    EXPECT_EQ(terminal.presser(clock).tick({"b"}, relayed), Outcome::pressed());
    EXPECT_EQ(terminal.keys, (Keys{"Space", "Down", "Space", "Down", "Space", "Down", "Enter"}));
    EXPECT_EQ(
        StartupQuestionScreen::read(terminal.screen())->question("x").boxes,
        (std::vector<ConsoleReplies::Question::Box>{{"a", false}, {"b", true}, {"c", false}}));

    MenuTerminal done({"a", "b"}, {true, false}, true);
    done.cursor = 2;
    EXPECT_EQ(done.presser(clock).tick({"a"}, done.menu()), Outcome::pressed());
    EXPECT_EQ(done.keys, Keys{"Enter"}) << "boxes as asked and the cursor on the confirming line";

    // From Submit, two Ups reach a, which Space ticks. The way back down passes b without a key,
    // as it is already clear.
    MenuTerminal fromBelow({"a", "b"}, {false, false}, true);
    fromBelow.cursor = 2;
    EXPECT_EQ(fromBelow.presser(clock).tick({"a"}, fromBelow.menu()), Outcome::pressed());
    EXPECT_EQ(fromBelow.keys, (Keys{"Up", "Up", "Space", "Down", "Down", "Enter"}));
}

TEST(StartupQuestionPresserTest, RejectsAllWithEscape) {
    auto clock = std::make_shared<SteppingClock>();
    MenuTerminal terminal({"a", "b"}, {true, false}, true);
    EXPECT_EQ(terminal.presser(clock).rejectAll(terminal.menu()), Outcome::pressed());
    EXPECT_EQ(terminal.keys, Keys{"Escape"});

    // A choice menu also offers Esc, to cancel, but that is not the same as rejecting all, so the
    // presser declines with a reason.
    MenuTerminal choice({"1. Yes", "2. No"}, {}, false);
    EXPECT_EQ(choice.presser(clock).rejectAll(choice.menu()),
              Outcome::gaveUp("only checkboxes reject all"));
}

// The expected keys show how far each answer got. The first five cases fail before any key; the
// others stop after the first key that is refused or does not bring the expected change.
TEST(StartupQuestionPresserTest, GivesUpWithAReasonAndPressesNothingBlindly) {
    auto clock = std::make_shared<SteppingClock>();
    struct Case {
        std::string name;
        std::function<void(MenuTerminal &)> arrange;
        bool boxes;
        std::function<Outcome(StartupQuestionPresser &, const StartupMenu &)> answer;
        Outcome outcome;
        Keys keys;
    };
    auto chooseNo = [](StartupQuestionPresser &presser, const StartupMenu &menu) {
        return presser.choose("2. No", menu);
    };
    // The first box starts ticked and is not wanted, so the first key is a Space that clears it,
    // before the cursor moves towards "2. No".
    auto tickB = [](StartupQuestionPresser &presser, const StartupMenu &menu) {
        return presser.tick({"2. No"}, menu);
    };
    const std::vector<Case> cases{
        {"no such choice",
         [](MenuTerminal &) {},
         false,
         [](StartupQuestionPresser &presser, const StartupMenu &menu) {
             return presser.choose("Maybe", menu);
         },
         Outcome::gaveUp("\"Maybe\" is not one of the menu's choices"),
         {}},
        {"choose on a box list",
         [](MenuTerminal &) {},
         true,
         chooseNo,
         Outcome::gaveUp("\"2. No\" is not one of the menu's choices"),
         {}},
        {"tick on a choice menu",
         [](MenuTerminal &) {},
         false,
         tickB,
         Outcome::gaveUp("the menu has no boxes to tick"),
         {}},
        {"tick of no box",
         [](MenuTerminal &) {},
         true,
         [](StartupQuestionPresser &presser, const StartupMenu &menu) {
             return presser.tick({"zzz"}, menu);
         },
         Outcome::gaveUp("\"zzz\" is not one of the menu's boxes"),
         {}},
        {"an unreadable terminal",
         [](MenuTerminal &t) { t.unreadable = true; },
         false,
         chooseNo,
         Outcome::gaveUp("the terminal could not be read"),
         {}},
        {"a refused key", [](MenuTerminal &t) { t.refusing = TerminalKey::down; }, false, chooseNo,
         Outcome::gaveUp("the terminal did not take Down"), Keys{"Down"}},
        {"a spinner", [](MenuTerminal &t) { t.spinner = true; }, false, chooseNo,
         Outcome::gaveUp("the screen did not settle after Down"), Keys{"Down"}},
        {"a cursor that does not move", [](MenuTerminal &t) { t.stuck = true; }, false, chooseNo,
         Outcome::gaveUp("the screen did not settle after Down"), Keys{"Down"}},
        {"a box that keeps its state", [](MenuTerminal &t) { t.stuckBoxes = true; }, true, tickB,
         Outcome::gaveUp("the screen did not settle after Space"), Keys{"Space"}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<std::string> labels{"1. Yes", "2. No"};
        MenuTerminal terminal(labels, {true, false}, testCase.boxes);
        // Taken before the fault is arranged, so the presser starts from a menu that was read
        // properly.
        const auto relayed = terminal.menu();
        testCase.arrange(terminal);
        // The cases share one clock that is never set back, so time used up by an earlier case
        // must not count against this presser's limit.
        auto presser = terminal.presser(clock);
        EXPECT_EQ(testCase.answer(presser, relayed), testCase.outcome);
        EXPECT_EQ(terminal.keys, testCase.keys);
    }
}

TEST(StartupQuestionPresserTest, StopsWhenTheScreenShowsSomethingElse) {
    auto clock = std::make_shared<SteppingClock>();
    MenuTerminal terminal({"1. Yes", "2. No"}, {}, false);
    const auto relayed = terminal.menu();
    // With no menu on the screen, the outcome carries an empty menu and the text that was found,
    // and no key is pressed.
    terminal.replacement = "Welcome to Claude Code\n> ";
    EXPECT_EQ(terminal.presser(clock).choose("2. No", relayed),
              Outcome::changed(std::nullopt, "Welcome to Claude Code\n> "));
    EXPECT_TRUE(terminal.keys.empty());

    // "2. No" is a choice of the relayed menu but not of the one now showing. The outcome is a
    // change with the new menu, rather than a complaint about an unknown choice.
    MenuTerminal other({"1. Allow", "2. Deny"}, {}, false);
    EXPECT_EQ(other.presser(clock).choose("2. No", relayed),
              Outcome::changed(other.menu(), other.screen()));
}

} // namespace

namespace {

TEST(StartupQuestionPresserTest, RunsOutOfTimeOnALongWay) {
    auto clock = std::make_shared<SteppingClock>();
    std::vector<std::string> labels;
    for (int at = 1; at <= 60; ++at)
        labels.push_back(std::to_string(at) + ". option");
    // The last option is 59 Downs away. At 0.24 s each that takes about 14 s, well past the limit
    // of five.
    MenuTerminal terminal(labels, {}, false);
    // Each Down settles after two readings 0.12 s apart: about twenty fit in five seconds.
    EXPECT_EQ(terminal.presser(clock).choose("60. option", terminal.menu()),
              Outcome::gaveUp("ran out of time"));
    EXPECT_GT(terminal.keys.size(), 15u);
    EXPECT_LT(terminal.keys.size(), 30u);
    // Running out of time part-way must not confirm the option the cursor happens to be on.
    EXPECT_EQ(std::count(terminal.keys.begin(), terminal.keys.end(), "Enter"), 0);
}

} // namespace
