/*
 * Follows a launched session until the phone can use it, and words the reply on the way. follow
 * polls for as long as a reply may take, then followLater hands the launch to a background
 * follower that sends no reply itself. A launch stopped at a startup question moves into waiting_,
 * a single slot with its own watch, and review decides when it leaves. These coroutines share
 * console state, so after a wait they test a Token before touching members again. Late outcomes
 * are queued in nextReplyLeads_.
 */
#include "CorvaneUI/Phone/PhoneInterpreter.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Machines/MachinesModel.h"

namespace corvane::ui {

using core::StartupQuestionScreen::read;
namespace Replies = core::ConsoleReplies;

namespace {

// 600 looks, one second apart, give the ten minutes named in the log lines; time spent reading
// screens comes on top.
constexpr int followLooks = 600;
constexpr std::chrono::seconds followPause{1};
// The question limit is tested only when review runs, so a launch may outlast it by about one
// watchPause.
constexpr std::chrono::seconds watchPause{30};
constexpr std::chrono::seconds questionLimit{600};

std::string withLead(const std::optional<std::string> &lead, std::string reply) {
    return lead ? Replies::joined(*lead, reply) : reply;
}

// A bridge alone is not enough: the last turn must be known to be finished, or the prompt would
// reach a busy session.
bool readyForPrompt(const ConsoleRunningSession &session) {
    return session.hasBridge() && session.activity && session.activity->isFinishedTurn();
}

} // namespace

std::string PhoneInterpreter::displayPath(const ProjectKey &folder) const {
    if (!folder.machine())
        return Replies::displayPath(folder.path(), services_.home.string());
    // A remote path is shown against its own machine's home, not this computer's. If none is
    // recorded, home stays empty.
    std::string home;
    if (services_.machines)
        if (auto found = services_.machines->homes().find(*folder.machine());
            found != services_.machines->homes().end())
            home = found->second;
    return Replies::displayPath(folder.path(), home);
}

// Returns the first conclusive finding: the session ended, it is up, it shows a startup question,
// or other text has stood on its screen for the grace period. If the deadline comes first, a
// follower takes over.
QCoro::Task<std::string> PhoneInterpreter::follow(PhoneLaunch launch,
                                                  std::optional<std::string> lead) {
    const Token life = life_;
    // The time runs from the start of the answer when that is known, so seconds already spent on
    // folder checks or the launch are not granted again.
    const Date deadline = answerStartedAt_.value_or(now()) + replyDeadline;
    const auto grace = launch.key.machine() ? std::chrono::seconds(30) : std::chrono::seconds(10);
    std::optional<ConsoleRunningSession> lastSeen;
    std::optional<Date> textSince;
    bool screenSeen = false;
    int polls = 0;
    for (;;) {
        auto seen = services_.sessions->session(launch.key);
        if (seen)
            lastSeen = seen;
        // Tested before the bridge, so a session that has already ended is not reported as up.
        if (seen && !seen->isLive) {
            if (!launch.resumed) {
                note("The session in " + launch.folderForLog + " ended as soon as it started");
                co_return withLead(lead, Replies::endedAtStart(launch.folder));
            }
            co_return withLead(
                lead, Replies::resumeFailed(
                          Replies::literal(launch.resumed->displayName()),
                          "It ended as soon as it started. Its tab at the computer says why."));
        }
        if (seen && seen->hasBridge()) {
            if (launch.resumed)
                co_return withLead(lead, resumedReply(*seen, *launch.resumed));
            // The same deadline is passed on, so waiting to type the prompt does not lengthen the
            // reply time.
            co_return withLead(lead, co_await upReply(launch, deadline));
        }
        if (!seen || !seen->isRegistered) {
            const auto text = co_await services_.sessions->screen(launch.key);
            if (!life.alive())
                co_return std::string();
            if (!text) {
                textSince.reset();
            } else if (auto menu = read(*text)) {
                // hold refuses while another launch's relayed question has the slot. Polling then
                // goes on, and this question stays out of the reply.
                if (hold(launch, WaitingLaunch::Screen::question(*menu), true))
                    co_return withLead(lead, Replies::question(menu->question(launch.path)));
                screenSeen = true;
            } else {
                if (!textSince)
                    textSince = now();
                // Text that is no known question must stand for the grace period: first seen at
                // second 3 of a local launch, it is reported from second 13. Changing text does
                // not restart the count, but an empty read does.
                if (now() - *textSince >= grace &&
                    hold(launch, WaitingLaunch::Screen::plain(*text), true))
                    co_return withLead(lead, Replies::waitingAtTheMac(launch.path, *text));
                screenSeen = true;
            }
        } else {
            textSince.reset();
        }
        if (now() >= deadline)
            break;
        ++polls;
        if (!co_await nextLook(polls, life))
            co_return std::string();
    }
    // A copy goes to the follower, because launch is still needed for the reply below.
    followLater(launch);
    if (launch.resumed)
        co_return withLead(lead, resuming(lastSeen, *launch.resumed));
    const bool unseen = !screenSeen && !(lastSeen && lastSeen->isRegistered);
    co_return withLead(lead, Replies::starting(Replies::place(launch.folder, launch.project),
                                               launch.prompt.has_value(), unseen));
}

// Counts looks from 1, so the survey is refreshed on looks 4, 8, 12 and so on. False means the
// console went away during a wait, and the caller must leave its members alone.
QCoro::Task<bool> PhoneInterpreter::nextLook(int look, Token life) {
    co_await pause(pollInterval, life);
    if (!life.alive())
        co_return false;
    if (look % 4 == 0)
        co_await services_.sessions->refreshSurvey();
    co_return life.alive();
}

// Called once the bridge is there. Without a prompt it answers at once; otherwise it waits for a
// finished turn, and at the deadline leaves the typing to a follower.
QCoro::Task<std::string> PhoneInterpreter::upReply(PhoneLaunch launch, Date deadline) {
    const Token life = life_;
    const std::string place = Replies::place(launch.folder, launch.project);
    if (!launch.prompt)
        co_return Replies::started(place, std::nullopt);
    int polls = 0;
    for (;;) {
        if (auto seen = services_.sessions->session(launch.key); seen && readyForPrompt(*seen)) {
            const bool typed = co_await typeFirstPrompt(launch);
            co_return Replies::started(place, typed ? Replies::PromptFate::sent
                                                    : Replies::PromptFate::failed);
        }
        if (now() >= deadline)
            break;
        ++polls;
        if (!co_await nextLook(polls, life))
            co_return std::string();
    }
    followLater(launch);
    co_return Replies::started(place, Replies::PromptFate::waiting);
}

void PhoneInterpreter::removeFollower(const SessionKey &key) {
    if (auto found = followers_.find(key); found != followers_.end()) {
        // Cancelled before the entry goes, so the coroutine still suspended finds its token dead
        // when it wakes.
        found->second.slot->cancel();
        followers_.erase(found);
    }
}

void PhoneInterpreter::followLater(PhoneLaunch launch) {
    removeFollower(launch.key);
    // Two followers of one session share a key, so this number tells runFollower whether the entry
    // is still its own.
    const std::uint64_t token = ++nextToken_;
    Follower &follower = followers_[launch.key];
    follower.token = token;
    follower.slot = std::make_unique<TaskSlot>(this);
    const Token life = follower.slot->begin();
    detach(runFollower(std::move(launch), token, life), "phone console follower");
}

QCoro::Task<> PhoneInterpreter::runFollower(PhoneLaunch launch, std::uint64_t token, Token life) {
    // The follower's slot belongs to the console: a token that is no longer alive means the
    // console is gone or the follower was replaced, and its entries are not its own to touch.
    const SessionKey key = launch.key;
    // key was copied out beforehand, because launch is moved from here.
    co_await keepFollowing(std::move(launch), life);
    if (!life.alive())
        co_return;
    if (auto found = followers_.find(key);
        found != followers_.end() && found->second.token == token)
        followers_.erase(found);
}

// Ends when the session is gone, has ended, is up or shows a question. If none of these happens
// within the looks, a registered session is left running, and one that is not may be stopped.
QCoro::Task<> PhoneInterpreter::keepFollowing(PhoneLaunch launch, Token life) {
    bool seenWorking = false;
    for (int look = 1; look <= followLooks; ++look) {
        co_await pause(followPause, life);
        if (!life.alive())
            co_return;
        const auto seen = services_.sessions->session(launch.key);
        if (!seen)
            co_return;
        if (!seen->isLive) {
            note("The session in " + launch.folderForLog + " ended before it was up");
            co_return;
        }
        if (seen->hasBridge()) {
            if (!launch.prompt)
                co_return;
            if (!seen->activity)
                continue;
            // A turn seen running before the prompt was typed means that somebody is already using
            // the session, so the prompt is withheld.
            if (seen->activity->state.kind() == SessionState::Kind::running)
                seenWorking = true;
            if (!seen->activity->isFinishedTurn())
                continue;
            if (!seenWorking) {
                // A short turn can fall between two looks and leave seenWorking false. The stored
                // first query shows that case too.
                const auto stored = co_await storedSession(launch.key);
                if (!life.alive())
                    co_return;
                if (!(stored && stored->firstQuery())) {
                    co_await typeFirstPrompt(launch);
                    co_return;
                }
            }
            note("Didn't type the first prompt into the session in " + launch.folderForLog +
                 ": it was in use at the computer");
            co_return;
        }
        if (!seen->isRegistered && !waiting_) {
            const auto text = co_await services_.sessions->screen(launch.key);
            if (!life.alive())
                co_return;
            if (text)
                if (auto menu = read(*text)) {
                    // hold removes this launch's follower, which is the coroutine running here, so
                    // it has to return straight away.
                    hold(launch, WaitingLaunch::Screen::question(*menu), false);
                    co_return;
                }
        }
    }

    const auto seen = services_.sessions->session(launch.key);
    if (!seen || !seen->isLive)
        co_return;
    const std::string notTyped = "Couldn't type the first prompt into the session in " +
                                 launch.folderForLog +
                                 ": it wasn't in the Code list after ten minutes";
    if (seen->isRegistered) {
        if (launch.prompt)
            note(notTyped);
        co_return;
    }
    // On another machine the launch is stopped only if its screen can be read and still shows a
    // startup question. A local launch needs no such proof.
    if (launch.key.machine()) {
        const auto text = co_await services_.sessions->screen(launch.key);
        if (!life.alive())
            co_return;
        if (!(text && read(*text))) {
            if (launch.prompt)
                note(notTyped);
            co_return;
        }
    }
    // Abandoning ends this follower's own token, so the console's tells whether it still lives.
    const Token console = life_;
    const bool stopped = co_await abandon(launch);
    if (!console.alive())
        co_return;
    if (stopped) {
        nextReplyLeads_.push_back(Replies::notUpInTime(launch.folder));
        note("Stopped the launch in " + launch.folderForLog + ": it wasn't up after ten minutes");
    } else {
        nextReplyLeads_.push_back(Replies::couldNotStop(launch.folder));
        note("Couldn't stop the launch in " + launch.folderForLog + ", not up after ten minutes");
    }
}

QCoro::Task<bool> PhoneInterpreter::typeFirstPrompt(PhoneLaunch launch) {
    if (!launch.prompt)
        co_return false;
    const Token life = life_;
    // The result is returned even if the console goes during the wait; only the log entry is
    // skipped, since note belongs to the console.
    const bool typed = co_await services_.sessions->submit(*launch.prompt, launch.key);
    if (!life.alive())
        co_return typed;
    if (typed)
        note("Typed the first prompt into the session in " + launch.folderForLog);
    else
        note("Couldn't type the first prompt into the session in " + launch.folderForLog);
    co_return typed;
}

// Puts the launch into the waiting slot, or updates it there. relayed says that the screen goes
// out with the reply now being made. False means that another launch keeps the slot.
bool PhoneInterpreter::hold(const PhoneLaunch &launch, WaitingLaunch::Screen screen, bool relayed) {
    if (waiting_ && waiting_->launch.key == launch.key) {
        if (!(waiting_->screen == screen)) {
            // Two differing screens can hold the same question. Then shownAt and isRelayed stand;
            // a new question resets both. since is left alone either way, so the time limit covers
            // the whole wait.
            const bool sameQuestion = waiting_->screen.isQuestion() && screen.isQuestion() &&
                                      waiting_->screen.menu->isSameQuestion(*screen.menu);
            if (!sameQuestion) {
                waiting_->shownAt = now();
                waiting_->isRelayed = false;
            }
            waiting_->screen = std::move(screen);
        }
        if (relayed) {
            waiting_->isRelayed = true;
            // Without this, a number sent in answer to the question could be looked up in an older
            // listing.
            lastListing_.reset();
        }
        return true;
    }
    if (waiting_) {
        // The phone has been shown this question and may be answering it, so it is not displaced.
        if (waiting_->isRelayed)
            return false;
        // Copied because release empties waiting_. The displaced launch returns to a follower,
        // which can find its question again later.
        const WaitingLaunch displaced = *waiting_;
        release(displaced, false);
        followLater(displaced.launch);
    }
    removeFollower(launch.key);
    const Date at = now();
    waiting_ = WaitingLaunch{launch, std::move(screen), at, at, relayed};
    if (relayed)
        lastListing_.reset();
    waitingWatch_ = std::make_unique<TaskSlot>(this);
    detach(watchWaiting(launch.key, waitingWatch_->begin()), "phone console question watch");
    return true;
}

QCoro::Task<> PhoneInterpreter::watchWaiting(SessionKey key, Token life) {
    for (;;) {
        co_await pause(watchPause, life);
        if (!life.alive() || !waiting_ || !(waiting_->launch.key == key))
            co_return;
        const auto still = co_await review(*waiting_, true);
        if (!still || !life.alive())
            co_return;
    }
}

// Gives the launch's present state, or nothing once it no longer waits. It works on a copy and
// compares keys after a wait, because the slot may have passed to another launch meanwhile.
QCoro::Task<std::optional<PhoneInterpreter::WaitingLaunch>>
PhoneInterpreter::review(WaitingLaunch waiting, bool fromItsWatch) {
    const Token life = life_;
    const SessionKey key = waiting.launch.key;
    const auto seen = services_.sessions->session(key);
    if (!seen || !seen->isLive) {
        release(waiting, fromItsWatch);
        co_return std::nullopt;
    }
    if (seen->hasBridge() || seen->isRegistered) {
        release(waiting, fromItsWatch);
        if (waiting.launch.prompt)
            note("Didn't type the first prompt into the session in " + waiting.launch.folderForLog +
                 ": its question was answered at the computer");
        co_return std::nullopt;
    }
    // Counted from the first hold: a launch held at second 0 that shows a new question at second
    // 500 still runs out at second 600.
    if (now() - waiting.since >= questionLimit) {
        if (co_await mayStop(waiting.launch, waiting.screen)) {
            if (life.alive())
                co_await timeOut(waiting, fromItsWatch);
        } else if (life.alive()) {
            // The launch may not be stopped, so it is let go and left running.
            release(waiting, fromItsWatch);
        }
        co_return std::nullopt;
    }
    // Plain text may have given way to a question since it was held. That question has not been
    // relayed yet, so its flags start afresh.
    if (!waiting.screen.isQuestion()) {
        const auto text = co_await services_.sessions->screen(key);
        if (!life.alive())
            co_return std::nullopt;
        if (text)
            if (auto menu = read(*text); menu && waiting_ && waiting_->launch.key == key) {
                waiting_->screen = WaitingLaunch::Screen::question(*menu);
                waiting_->shownAt = now();
                waiting_->isRelayed = false;
            }
    }
    // A copy: QCoro moves from an lvalue that is handed to co_return.
    if (waiting_ && waiting_->launch.key == key)
        co_return std::optional<WaitingLaunch>(*waiting_);
    co_return std::nullopt;
}

// A remote launch may be stopped only while its screen shows a question or the very plain text
// that was held. An unreadable or changed screen counts as a no.
QCoro::Task<bool> PhoneInterpreter::mayStop(PhoneLaunch launch,
                                            std::optional<WaitingLaunch::Screen> showing) {
    if (!launch.key.machine())
        co_return true;
    const auto text = co_await services_.sessions->screen(launch.key);
    if (!text)
        co_return false;
    if (read(*text))
        co_return true;
    co_return showing && !showing->isQuestion() && showing->text == *text;
}

QCoro::Task<> PhoneInterpreter::timeOut(WaitingLaunch waiting, bool fromItsWatch) {
    // The caller has just waited, and the slot may hold a different launch by now.
    if (!waiting_ || !(waiting_->launch.key == waiting.launch.key))
        co_return;
    const Token life = life_;
    release(waiting, fromItsWatch);
    const bool stopped = co_await abandon(waiting.launch);
    if (!life.alive())
        co_return;
    if (stopped) {
        nextReplyLeads_.push_back(Replies::questionTimedOut(waiting.launch.folder));
        note("Stopped the launch in " + waiting.launch.folderForLog +
             ": its question waited ten minutes");
    } else {
        nextReplyLeads_.push_back(Replies::couldNotStop(waiting.launch.folder));
        note("Couldn't stop the launch in " + waiting.launch.folderForLog +
             ", whose question waited ten minutes");
    }
}

QCoro::Task<bool> PhoneInterpreter::abandon(PhoneLaunch launch) {
    // The follower goes first, so it does not act on a session that is being stopped.
    removeFollower(launch.key);
    const Token life = life_;
    co_await services_.sessions->abandonLaunch(launch.key);
    if (!life.alive())
        co_return false;
    const auto seen = services_.sessions->session(launch.key);
    // A session that has vanished is also taken off the open list. One that is still known but no
    // longer live counts as stopped and keeps its entry.
    if (!seen) {
        if (services_.openSessions)
            services_.openSessions->remove({launch.key});
        co_return true;
    }
    co_return !seen->isLive;
}

// Does nothing unless the slot still holds this launch, so an outdated copy cannot clear a newer
// one.
void PhoneInterpreter::release(const WaitingLaunch &waiting, bool fromItsWatch) {
    if (!waiting_ || !(waiting_->launch.key == waiting.launch.key))
        return;
    // The argument may refer to waiting_ itself, as in letGoOfLaunches, so it must not be read
    // after this.
    waiting_.reset();
    // A watch that releases from inside itself ends by itself once its review returns.
    if (!fromItsWatch && waitingWatch_)
        waitingWatch_->cancel();
    waitingWatch_.reset();
}

void PhoneInterpreter::letGoOfLaunches() {
    if (waiting_)
        release(*waiting_, false);
    // Gives up watching without ending any session; the slots are cancelled before their entries
    // are destroyed.
    for (auto &[key, follower] : followers_)
        follower.slot->cancel();
    followers_.clear();
}

// Taken by value, because release empties the slot. The watch is cancelled before the wait, so it
// cannot time the same launch out meanwhile.
QCoro::Task<std::string> PhoneInterpreter::cancel(WaitingLaunch waiting) {
    release(waiting, false);
    const Token life = life_;
    const bool stopped = co_await abandon(waiting.launch);
    if (!life.alive())
        co_return std::string();
    if (stopped) {
        note("Cancelled the launch in " + waiting.launch.folderForLog);
        co_return Replies::cancelled(waiting.launch.folder);
    }
    note("Couldn't cancel the launch in " + waiting.launch.folderForLog);
    co_return Replies::couldNotStop(waiting.launch.folder);
}

} // namespace corvane::ui
