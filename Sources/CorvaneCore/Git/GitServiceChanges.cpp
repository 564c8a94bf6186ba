/*
 * Counts a worktree's uncommitted changes with a git status run and sends the resulting status to
 * subscribers. A request goes through markChanges to scheduleChanges, which arms a timer;
 * runChanges then runs the command on its own thread and stores the answer through updateWorktree.
 * Unless the answer belongs to another HEAD, it ends in finishCount, which publishes and schedules
 * what was asked meanwhile. Counting needs a HEAD answer and no HEAD failure, so it stands still
 * while HEAD cannot be read.
 */
#include "CorvaneCore/Git/GitPorcelain.h"
#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Git/GitServiceWorktree.h"
#include "CorvaneCore/System/SystemError.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane::core {

namespace {

constexpr std::size_t changesErrorTextLimit = 600;

// The limit counts graphemes, not bytes, and the ellipsis comes on top of the 600 that are kept.
std::string shortenedErrorText(const CommandResult &result) {
    std::string text = unicode::trimmingWhitespace(result.errorText());
    if (unicode::graphemeCount(text) > changesErrorTextLimit)
        text = unicode::prefixGraphemes(text, changesErrorTextLimit) + "…";
    return text;
}

// Separates a process that could not be started from the exceptions that runChanges goes on to
// treat as timeouts.
bool isStartFailure(const std::exception &error) {
    const auto *system = dynamic_cast<const SystemError *>(&error);
    return system && system->operation() == "spawn";
}

} // namespace

void GitService::markChanges(Worktree &worktree, bool nudged) {
    const Instant now = clock_.now();
    if (!worktree.changesPendingSince)
        worktree.changesPendingSince = now;
    if (nudged)
        worktree.nudgePending = true;
    // Unlike changesPendingSince, this survives the start of a run, so the checking delay is
    // measured from the first unanswered request and later requests do not push it back.
    if (!worktree.awaitingSince) {
        worktree.awaitingSince = now;
        scheduleChecking(worktree);
    }
    scheduleChanges(worktree);
}

// The first case that applies sets the pause after a run: a timeout waits the full cap, a machine
// failure backs off, a moved HEAD gets the minimum. Otherwise the estimate decides. With the
// default timing, 500 ms times 4 gives 2 s, 100 ms is raised from 400 ms to 1 s, and 10 s is cut
// from 40 s to 30 s.
GitService::Timing::Duration GitService::gap(const Worktree &worktree) const {
    if (worktree.consecutiveTimeouts >= 1)
        return timing_.changesGapCap;
    if (worktree.machineFailures >= 1)
        return retryPause(timing_.headRetry, worktree.machineFailures, timing_.changesGapCap);
    if (worktree.headMoved)
        return timing_.changesMinimumGap;
    const auto scaled = std::chrono::duration_cast<Timing::Duration>(
        worktree.estimate.value_or(Timing::Duration::zero()) * timing_.changesGapFactor);
    return std::clamp(scaled, timing_.changesMinimumGap,
                      std::max(timing_.changesMinimumGap, timing_.changesGapCap));
}

// Does nothing while a run is going, nothing is wanted, or HEAD is unknown or failing. The request
// stays pending through that, and the end of the run or the next good HEAD read calls this again.
// After giving up, only a nudge gets a count through.
void GitService::scheduleChanges(Worktree &worktree) {
    if (worktree.changesRunning || (!worktree.changesPendingSince && !worktree.pulsePending) ||
        !worktree.headAnswer ||
        worktree.headFailure || (worktree.givenUp && !worktree.nudgePending))
        return;
    const Instant due =
        worktree.lastRunEnded ? *worktree.lastRunEnded + gap(worktree) : clock_.now();
    rearm(worktree, &Worktree::changesTimer, due,
          [this](Worktree &current, Outbox &) { runChanges(current.key(), current.id); });
}

// Called under the lock by the count timer: starts the count on a thread of its own.
void GitService::runChanges(const std::string &key, std::uint64_t token) {
    WorktreePtr worktree = find(key, token);
    if (!worktree || worktree->changesRunning ||
        (!worktree->changesPendingSince && !worktree->pulsePending))
        return;
    std::optional<Command> command = commands_.command(
        GitCommands::statusArguments, worktree->location.root, timing_.changesDeadline);
    if (!command)
        return;
    worktree->changesRunning = true;
    // Cleared before git starts, so a request that arrives during the run sets them again and
    // leads to another count; this run may have missed its change.
    worktree->changesPendingSince.reset();
    worktree->pulsePending = false;
    worktree->nudgePending = false;
    worktree->headMoved = false;
    const std::int64_t generation = worktree->generation;
    const Instant started = clock_.now();

    scheduler_.spawn([this, key, token, command = *command, generation,
                      started](std::stop_token stop) {
        std::optional<CommandResult> result;
        std::optional<GitObservation> away;
        std::optional<GitObservation> startFailure;
        bool threw = false;
        try {
            result = call(command, stop);
        } catch (const std::exception &error) {
            threw = true;
            away = machineAway(error);
            if (isStartFailure(error))
                startFailure = GitCommands::failure(error, timing_.changesDeadline);
        }
        if (stop.stop_requested())
            return;
        updateWorktree(key, token, [&](Worktree &worktree, Outbox &outbox) {
            worktree.changesRunning = false;
            const Instant ended = clock_.now();
            worktree.lastRunEnded = ended;

            if (threw && away) {
                // The count becomes pending again and HEAD is marked as failing, which blocks
                // scheduleChanges until a HEAD read succeeds. The stored counts are left alone.
                ++worktree.machineFailures;
                if (!worktree.changesPendingSince)
                    worktree.changesPendingSince = started;
                worktree.headFailure = away;
                ++worktree.headRetries;
                scheduleHeadRetry(worktree);
            } else if (threw && startFailure) {
                worktree.changes = ChangeState::notChecked(
                    GitNotCheckedReason::failed(startFailure->message().value_or("")));
            } else if (threw) {
                worktree.machineFailures = 0;
                // The real cost is unknown, so the whole deadline stands in for it. With the
                // default limit of 3, the third counted timeout gives up.
                worktree.estimate = timing_.changesDeadline;
                ++worktree.consecutiveTimeouts;
                worktree.givenUp = worktree.consecutiveTimeouts >= timing_.timeoutsBeforeGivingUp;
                worktree.changes =
                    ChangeState::notChecked(worktree.givenUp ? GitNotCheckedReason::tooSlow()
                                                             : GitNotCheckedReason::timedOut());
            } else if (result->exitCode != 0) {
                worktree.machineFailures = 0;
                worktree.changes = ChangeState::notChecked(
                    GitNotCheckedReason::failed(shortenedErrorText(*result)));
            } else {
                // CPU time can exceed elapsed time when git uses several threads, so the larger
                // one is the cost. Averaging softens outliers: an estimate of 2 s and a run of 1 s
                // give 1.5 s.
                const auto measured =
                    std::max(std::chrono::duration_cast<Timing::Duration>(ended - started),
                             result->cpuTime.value_or(Timing::Duration::zero()));
                worktree.estimate =
                    worktree.estimate ? (*worktree.estimate + measured) / 2 : measured;
                worktree.consecutiveTimeouts = 0;
                worktree.machineFailures = 0;
                worktree.givenUp = false;
                GitPorcelain answer =
                    GitPorcelain::parse(result->standardOutput, result->isTruncated);
                // A changed generation means a newer HEAD answer is already in place, so no extra
                // read is asked for. Returning before finishCount keeps awaitingSince, and the
                // checking timer still runs from the first request.
                if (!worktree.headAnswer || worktree.generation != generation ||
                    !answer.agrees(*worktree.headAnswer)) {
                    // Counts of another HEAD than the one shown: read HEAD, then count again.
                    if (worktree.generation == generation)
                        runHeadSoon(worktree, true);
                    if (!worktree.changesPendingSince)
                        worktree.changesPendingSince = started;
                    scheduleChanges(worktree);
                    return;
                }
                const GitChangeCounts &counts = answer.counts;
                // An incomplete listing without changes does not prove a clean tree, so it is
                // stored as dirty with its counts.
                const bool clean =
                    counts.staged + counts.unstaged + counts.untracked + counts.conflicted == 0 &&
                    counts.isComplete;
                worktree.changes = clean ? ChangeState::clean() : ChangeState::dirty(counts);
                worktree.upstream = answer.upstream;
            }
            finishCount(worktree, outbox);
        });
    });
}

void GitService::finishCount(Worktree &worktree, Outbox &outbox) {
    worktree.holdingFirstAnswer = false;
    // A request made during the run goes on waiting from its own time; with none, the wait is over
    // and scheduleChecking only cancels its timer.
    worktree.awaitingSince = worktree.changesPendingSince;
    scheduleChecking(worktree);
    publish(worktree, outbox);
    scheduleChanges(worktree);
}

void GitService::scheduleChecking(Worktree &worktree) {
    cancelTimer(worktree.checkingTimer);
    if (!worktree.awaitingSince)
        return;
    const Instant since = *worktree.awaitingSince;
    rearm(worktree, &Worktree::checkingTimer, since + timing_.checkingAfter,
          [this, since](Worktree &current, Outbox &outbox) {
              if (current.awaitingSince != since)
                  return;
              // A notChecked reason stays visible instead of giving way to checking.
              if (current.changes.kind() == ChangeState::Kind::dirty ||
                  current.changes.kind() == ChangeState::Kind::clean) {
                  current.changes = ChangeState::checking();
                  publish(current, outbox);
              }
          });
}

// Publishing.

void GitService::publish(Worktree &worktree, Outbox &outbox) {
    GitObservation observation = GitObservation::notARepository();
    if (worktree.headFailure) {
        observation = *worktree.headFailure;
    } else {
        if (!worktree.headAnswer)
            return;
        if (worktree.holdingFirstAnswer && worktree.changes == ChangeState::checking()) {
            holdFirstAnswer(worktree);
            return;
        }
        GitStatus status{worktree.location.repositoryName(),
                         worktree.location.root,
                         worktree.location.gitDirectory,
                         worktree.location.commonGitDirectory,
                         worktree.headAnswer->head,
                         worktree.generation,
                         worktree.changes,
                         worktree.upstream,
                         worktree.watchesWorkingTree};
        observation = GitObservation::repository(std::move(status));
    }
    // Callers publish after many steps, so an observation equal to the last one sent stops here.
    if (worktree.published == observation)
        return;
    worktree.published = observation;
    for (SubscriberId id : worktree.subscribers)
        send(observation, id, outbox);
}

void GitService::holdFirstAnswer(Worktree &worktree) {
    // Further publishes during the hold must not extend it. It ends with this timer or with a
    // finished count, whichever comes first.
    if (worktree.holdTask)
        return;
    rearm(worktree, &Worktree::holdTask, clock_.now() + timing_.firstAnswerHold,
          [this](Worktree &current, Outbox &outbox) {
              current.holdingFirstAnswer = false;
              publish(current, outbox);
          });
}

} // namespace corvane::core
