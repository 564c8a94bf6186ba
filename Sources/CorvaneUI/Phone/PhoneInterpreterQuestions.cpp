/*
 * Handles a phone message that arrives while a launch waits at a startup question or another
 * waiting screen, and turns it into key presses, a shown question, a cancel or an abandoned
 * launch. answerWhileWaiting picks the route. press runs the presser on a pool thread, whose
 * screen reads and key presses come back to the main thread through onMain, and then hands the
 * launch to follow. The waiting launch travels by value between the coroutines, while waiting_ is
 * the shared record that relay marks. press, questionLeaves and abandonFor copy life_ first and
 * check it after suspending, because the interpreter may be gone by then.
 */
#include "CorvaneUI/Phone/PhoneInterpreter.h"

#include "CorvaneCore/Console/StartupQuestionPresser.h"

#include <QMetaObject>
#include <QPointer>

#include <condition_variable>
#include <mutex>
#include <set>

namespace corvane::ui {

using core::ConsoleCommand;
using core::ConsoleQuestionReply;
using core::StartupMenu;
using core::StartupQuestionPresser;
namespace Replies = core::ConsoleReplies;

namespace {

// Least time between a question being shown and the first key pressed for it.
constexpr std::chrono::milliseconds pressSpacing{1500};
constexpr std::chrono::seconds pressDeadline{5};
constexpr std::chrono::milliseconds pressSettle{120};
constexpr std::chrono::seconds leaveWindow{3};
constexpr std::chrono::milliseconds leavePause{250};
// With the first look this makes 12 looks, and 12 pauses of 250 ms fill the 3 s leaveWindow. The
// count ends the loop even if now() does not advance.
constexpr int leaveExtraLooks = 11;

// Runs a main-thread task from a pool thread and waits for its result. The presser reads and
// presses from the pool, while the sessions port belongs to the main thread: each of its calls
// is handed over and waited for. When the console goes away first, nothing answers and the
// caller gets `fallback`, so a press in flight gives up instead of hanging its thread.
template <class T> struct Handover {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<T> result;
    // Kept apart from `result` because an empty result is also a valid finish. The waiter tests
    // this flag, so spurious wakeups and a finish that comes before the wait are both handled.
    bool done = false;

    void finish(std::optional<T> value) {
        {
            std::lock_guard guard(lock);
            result = std::move(value);
            done = true;
        }
        changed.notify_all();
    }
};

// Holds the handover by value so the coroutine frame keeps it alive across the suspension. If the
// task throws, finish is not reached and the waiter runs to its bound.
template <class T> QCoro::Task<> await(std::shared_ptr<Handover<T>> handover, QCoro::Task<T> task) {
    handover->finish(co_await std::move(task));
}

template <class T, class Make>
std::optional<T> onMain(QPointer<PhoneInterpreter> console, Make make, std::chrono::seconds bound) {
    // Shared because the waiter may time out and return first. A late finish then writes to state
    // that still exists, not to a dead stack frame.
    auto handover = std::make_shared<Handover<T>>();
    // Must not be called on the console's own thread: the wait below would block the event loop
    // that has to run this queued call, and would end only at the bound.
    const bool posted = QMetaObject::invokeMethod(
        console.data(),
        [console, make, handover] {
            if (!console) {
                handover->finish(std::nullopt);
                return;
            }
            detach(await<T>(handover, make(*console)), "phone console press");
        },
        Qt::QueuedConnection);
    if (!posted)
        return std::nullopt;
    std::unique_lock guard(handover->lock);
    // On a timeout `result` is still empty, so the caller sees the same nullopt as when the
    // console has gone.
    handover->changed.wait_for(guard, bound, [&] { return handover->done; });
    return handover->result;
}

std::string joinedLabels(const std::vector<std::string> &labels) {
    std::string text;
    for (const auto &label : labels)
        text += (text.empty() ? "" : ", ") + label;
    return text;
}

// What an answer presses, and how the reply and the log put it.
struct Pressing {
    // press unpacks this struct by position, so the order of the fields matters. Swapping the two
    // strings would still compile and would send the log line to the phone.
    std::string lead;
    std::string logLine;
    std::vector<std::string> labels;
    std::set<std::string> wanted;
};

// Reads the answer against the menu the person saw.
Pressing pressing(const ConsoleQuestionReply &answer, const StartupMenu &menu,
                  const std::string &folderForLog) {
    Pressing result;
    switch (answer.kind()) {
    case ConsoleQuestionReply::Kind::choose: {
        // Choices count from 1, so choice 1 is options[0]. `at` throws on a number past the end of
        // the menu.
        const std::string &label = menu.options.at(answer.choice() - 1).label;
        result.labels = {label};
        result.lead = Replies::answered(label);
        result.logLine = "Answered '" + label + "' in " + folderForLog;
        break;
    }
    case ConsoleQuestionReply::Kind::tick: {
        // Boxes outside the menu are dropped and repeats collapse in the set. With options A, B,
        // C, the boxes 3, 1, 3, 9 give wanted {A, C}.
        for (int box : answer.boxes())
            if (box >= 1 && box <= static_cast<int>(menu.options.size()))
                result.wanted.insert(menu.options[box - 1].label);
        // Walks the menu, not the answer, so labels come out in menu order however the person
        // typed the numbers.
        for (const auto &option : menu.options)
            if (result.wanted.contains(option.label))
                result.labels.push_back(option.label);
        result.lead = Replies::enabled(result.labels);
        result.logLine = result.labels.empty()
                             ? "Enabled none of the MCP servers in " + folderForLog
                             : "Enabled " + joinedLabels(result.labels) + " in " + folderForLog;
        break;
    }
    default:
        result.lead = std::string(Replies::rejectedAll);
        result.logLine = "Rejected all of the MCP servers in " + folderForLog;
        break;
    }
    return result;
}

} // namespace

QCoro::Task<std::string> PhoneInterpreter::answerWhileWaiting(std::string message,
                                                              WaitingLaunch waiting) {
    if (waiting.screen.isQuestion()) {
        const StartupMenu menu = *waiting.screen.menu;
        const auto kind = menu.question(waiting.launch.path).kind();
        const auto reading = ConsoleQuestionReply::read(message, kind);
        // Cancel is tested before isRelayed, so it works even when the person has not yet been
        // shown the question.
        if (reading.kind() == ConsoleQuestionReply::Kind::cancel)
            co_return co_await cancel(waiting);
        // An answer counts only against a question that was sent to the phone. Otherwise a number
        // meant for something else could press a choice nobody saw, so the question is sent and
        // the message is not acted on.
        if (!waiting.isRelayed)
            co_return co_await relay(waiting, std::string(Replies::questionCameUp));
        switch (reading.kind()) {
        case ConsoleQuestionReply::Kind::choose:
        case ConsoleQuestionReply::Kind::tick:
        case ConsoleQuestionReply::Kind::rejectAll:
            co_return co_await press(reading, menu, waiting);
        // Text that is no answer to the question but reads as a command gives up the waiting
        // launch and then runs that command.
        case ConsoleQuestionReply::Kind::other:
            co_return co_await abandonFor(*reading.command(), waiting);
        case ConsoleQuestionReply::Kind::outOfRange:
        case ConsoleQuestionReply::Kind::cancel:
            break;
        }
        co_return Replies::notAChoice(kind);
    }
    const auto command = ConsoleCommand::parse(message);
    if (command.kind() == ConsoleCommand::Kind::cancel)
        co_return co_await cancel(waiting);
    if (!waiting.isRelayed)
        co_return co_await relay(waiting, std::string(Replies::questionCameUp));
    if (command.kind() == ConsoleCommand::Kind::pick)
        co_return std::string(Replies::nothingToPress);
    co_return co_await abandonFor(command, waiting);
}

QCoro::Task<std::string> PhoneInterpreter::relay(WaitingLaunch waiting,
                                                 std::optional<std::string> lead) {
    // `waiting` is a copy, so the mark has to go on the member. The key check keeps it off a
    // different launch that may have taken the slot.
    if (waiting_ && waiting_->launch.key == waiting.launch.key)
        waiting_->isRelayed = true;
    lastListing_.reset();
    const std::string text =
        waiting.screen.isQuestion()
            ? Replies::question(waiting.screen.menu->question(waiting.launch.path))
            : Replies::waitingAtTheMac(waiting.launch.path, waiting.screen.text);
    co_return lead ? Replies::joined(*lead, text) : text;
}

QCoro::Task<std::string> PhoneInterpreter::press(ConsoleQuestionReply answer, StartupMenu menu,
                                                 WaitingLaunch waiting) {
    const Token life = life_;
    const PhoneLaunch launch = waiting.launch;
    const auto waited = now() - waiting.shownAt;
    // Waits out only the remainder: a question shown 400 ms ago pauses for 1100 ms. The `min` caps
    // the pause at 1500 ms if the clock moved back and `waited` is negative.
    if (waited < pressSpacing) {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min<Duration>(pressSpacing - waited, pressSpacing));
        if (rest.count() > 0)
            co_await pause(rest, life);
        if (!life.alive())
            co_return std::string();
    }

    const auto [lead, logLine, labels, wanted] = pressing(answer, menu, launch.folderForLog);

    // The job runs on a pool thread and may outlive this object, so it captures copies and a
    // QPointer, never `this`.
    const QPointer<PhoneInterpreter> console(this);
    const SessionKey key = launch.key;
    const std::shared_ptr<Clock> clock = services_.pressClock;
    const auto kind = answer.kind();
    // 7 s for each handed-over call, 2 s more than the deadline given to the presser.
    const auto bound = std::chrono::seconds(2) + pressDeadline;
    auto job = [console, key, clock, kind, labels, wanted, menu, bound] {
        StartupQuestionPresser presser(
            [console, key, bound]() -> std::optional<std::string> {
                // Two layers of optional: the outer one is empty when the main thread did not
                // answer, the inner one when the session gave no screen. Both flatten to "no
                // screen" for the presser.
                return onMain<std::optional<std::string>>(
                           console,
                           [key](PhoneInterpreter &c) { return c.services_.sessions->screen(key); },
                           bound)
                    .value_or(std::nullopt);
            },
            [console, key, bound](core::TerminalKey pressed) {
                return onMain<bool>(
                           console,
                           [key, pressed](PhoneInterpreter &c) {
                               return c.services_.sessions->press({pressed}, key);
                           },
                           bound)
                    .value_or(false);
            },
            clock, pressDeadline, pressSettle);
        switch (kind) {
        case ConsoleQuestionReply::Kind::choose:
            // `front` relies on pressing() having put exactly one label in the list for a choose
            // answer.
            return presser.choose(labels.front(), menu);
        case ConsoleQuestionReply::Kind::tick:
            return presser.tick(wanted, menu);
        default:
            return presser.rejectAll(menu);
        }
    };
    const StartupQuestionPresser::Outcome outcome = co_await offMain(*services_.background, job);
    if (!life.alive())
        co_return std::string();

    switch (outcome.kind) {
    case StartupQuestionPresser::Outcome::Kind::pressed:
        release(waiting, false);
        note(logLine);
        // Lets the answered question leave the screen before follow starts, so that it is less
        // likely to be met again as if it were new.
        co_await questionLeaves(menu, key);
        if (!life.alive())
            co_return std::string();
        co_return co_await follow(launch, lead);
    case StartupQuestionPresser::Outcome::Kind::changed:
        // The menu on screen is no longer the one that was answered. The new one is held and sent
        // in this same reply, so the next message is read against it.
        if (outcome.menu) {
            hold(launch, WaitingLaunch::Screen::question(*outcome.menu), true);
            co_return Replies::joined(Replies::questionChanged,
                                      Replies::question(outcome.menu->question(launch.path)));
        }
        release(waiting, false);
        co_return co_await follow(launch, std::string(Replies::screenChanged));
    case StartupQuestionPresser::Outcome::Kind::gaveUp:
        break;
    }
    // After giving up, the screen is read afresh. If a question is still up it is held again and
    // repeated with the reason; otherwise the launch is followed with the reason as its lead.
    const auto text = co_await services_.sessions->screen(key);
    if (!life.alive())
        co_return std::string();
    if (text)
        if (auto shown = core::StartupQuestionScreen::read(*text)) {
            hold(launch, WaitingLaunch::Screen::question(*shown), true);
            co_return Replies::joined(Replies::couldNotPress(outcome.reason),
                                      Replies::question(shown->question(launch.path)));
        }
    release(waiting, false);
    co_return co_await follow(launch, Replies::couldNotPress(outcome.reason));
}

// Polls until the screen is gone, shows no question or shows a different one. It also returns when
// time runs out and reports nothing, so the caller cannot assume that the question has left.
QCoro::Task<> PhoneInterpreter::questionLeaves(StartupMenu menu, SessionKey key) {
    const Token life = life_;
    const Date end = now() + leaveWindow;
    for (int extra = 0;; ++extra) {
        const auto text = co_await services_.sessions->screen(key);
        if (!life.alive() || !text)
            co_return;
        const auto shown = core::StartupQuestionScreen::read(*text);
        if (!shown || !shown->isSameQuestion(menu))
            co_return;
        co_await pause(leavePause, life);
        if (!life.alive() || now() >= end || extra >= leaveExtraLooks)
            co_return;
    }
}

QCoro::Task<std::string> PhoneInterpreter::abandonFor(ConsoleCommand command,
                                                      WaitingLaunch waiting) {
    // Released before the first suspension, so a message arriving during the stop does not find
    // this launch still waiting.
    release(waiting, false);
    const Token life = life_;
    const bool stopped = co_await abandon(waiting.launch);
    if (!life.alive())
        co_return std::string();
    std::string lead;
    if (stopped) {
        note("Stopped the launch in " + waiting.launch.folderForLog +
             ": something else was written while its question waited");
        lead = Replies::questionAbandoned(waiting.launch.folder);
    } else {
        lead = Replies::couldNotStop(waiting.launch.folder);
    }
    // The command runs whether or not the launch could be stopped; only the lead differs. After
    // this await only locals are used, so no further life check is needed.
    co_return Replies::joined(lead, co_await answer(std::move(command)));
}

} // namespace corvane::ui
