/*
 * Reads which commit or branch a worktree is on, and retries when that fails. Requests are
 * debounced by runHeadSoon and scheduleHead, runHead reads on its own thread, and apply stores the
 * outcome. A changed answer raises the generation, which makes counts still running for the old
 * HEAD unusable, and asks for a new count. A failure is published in place of the status until a
 * later read succeeds.
 */
#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Git/GitServiceWorktree.h"

#include <algorithm>

namespace corvane::core {

void GitService::wake(Worktree &worktree, bool nudged) {
    runHeadSoon(worktree, true);
    markChanges(worktree, nudged);
}

// With the default timing, events at 0 and 60 ms lead to a read at 160 ms, while a steady stream
// is cut off at 500 ms after the first. An immediate request backdates the first event by the
// whole cap, so the due time works out as now, and later events cannot delay it.
void GitService::runHeadSoon(Worktree &worktree, bool immediately) {
    const Instant now = clock_.now();
    if (immediately)
        worktree.headFirstPending = now - timing_.headDebounceCap;
    else if (!worktree.headFirstPending)
        worktree.headFirstPending = now;
    worktree.headLastPending = now;
    scheduleHead(worktree);
}

void GitService::scheduleHead(Worktree &worktree) {
    // A request made during a read stays pending; runHead calls this again once the outcome is
    // applied.
    if (worktree.headRunning || !worktree.headFirstPending || !worktree.headLastPending)
        return;
    const Instant due = std::min(*worktree.headLastPending + timing_.headDebounce,
                                 *worktree.headFirstPending + timing_.headDebounceCap);
    rearm(worktree, &Worktree::headTimer, due,
          [this](Worktree &current, Outbox &) { runHead(current.key(), current.id); });
}

// Called under the lock by the HEAD timer: starts the read on a thread of its own.
void GitService::runHead(const std::string &key, std::uint64_t token) {
    WorktreePtr worktree = find(key, token);
    if (!worktree || worktree->headRunning || !worktree->headFirstPending)
        return;
    worktree->headRunning = true;
    worktree->lastHeadStarted = clock_.now();
    // Emptied before the read, so events that arrive while git runs are kept for a following read.
    worktree->headFirstPending.reset();
    worktree->headLastPending.reset();
    scheduler_.spawn([this, key, token, root = worktree->location.root](std::stop_token stop) {
        HeadOutcome outcome = readHead(root, stop);
        if (stop.stop_requested())
            return;
        updateWorktree(key, token, [&](Worktree &current, Outbox &outbox) {
            current.headRunning = false;
            apply(outcome, current, outbox);
            if (find(key, token).get() == &current)
                scheduleHead(current);
        });
    });
}

// Returns either an answer or a failure, and apply relies on one of them being set. A repository
// without a commit on its branch makes the first command fail, so a second one asks for the branch
// name. Each command has its own deadline.
GitService::HeadOutcome GitService::readHead(const std::filesystem::path &root,
                                             std::stop_token stop) {
    auto failed = [](GitObservation observation) { return HeadOutcome{std::nullopt, observation}; };
    std::optional<Command> command =
        commands_.command(GitCommands::headArguments, root, timing_.callDeadline);
    if (!command)
        return failed(GitObservation::gitNotFound());
    try {
        CommandResult result = call(*command, stop);
        if (result.exitCode == 0) {
            if (auto answer = GitCommands::head(result))
                return HeadOutcome{answer, std::nullopt};
        }
        if (!GitCommands::saysUnborn(result))
            return failed(GitCommands::failure(result));
        std::optional<Command> unborn =
            commands_.command(GitCommands::unbornArguments, root, timing_.callDeadline);
        if (!unborn)
            return failed(GitObservation::gitNotFound());
        CommandResult reference = call(*unborn, stop);
        if (reference.exitCode != 0)
            return failed(GitCommands::failure(reference));
        return HeadOutcome{
            GitHeadAnswer{GitHead::unborn(GitCommands::branchName(reference.outputText())),
                          std::nullopt},
            std::nullopt};
    } catch (const std::exception &error) {
        // An unreachable machine is reported as such before the exception is read as a failure of
        // git itself.
        return failed(
            machineAway(error).value_or(GitCommands::failure(error, timing_.callDeadline)));
    }
}

void GitService::apply(const HeadOutcome &outcome, Worktree &worktree, Outbox &outbox) {
    if (outcome.failure) {
        worktree.headFailure = outcome.failure;
        ++worktree.headRetries;
        scheduleHeadRetry(worktree);
        publish(worktree, outbox);
        return;
    }
    const GitHeadAnswer &answer = *outcome.answer;
    worktree.headFailure.reset();
    worktree.headRetries = 0;
    cancelTimer(worktree.headRetryTimer);
    worktree.headRetryDue.reset();
    // Publishing replaces a failure that was shown before, and scheduleChanges resumes a count
    // which that failure had blocked.
    if (worktree.headAnswer == answer) {
        publish(worktree, outbox);
        scheduleChanges(worktree);
        return;
    }
    // The first answer is not a move: there are no older counts or upstream to discard.
    const bool moved = worktree.headAnswer.has_value();
    worktree.headAnswer = answer;
    ++worktree.generation;
    if (moved) {
        worktree.upstream.reset();
        if (worktree.givenUp) {
            worktree.changes = ChangeState::notChecked(GitNotCheckedReason::tooSlow());
        } else {
            worktree.changes = ChangeState::checking();
            worktree.holdingFirstAnswer = true;
            // A hold left from an earlier move would end too soon, so it is cancelled and publish
            // starts a full one.
            cancelTimer(worktree.holdTask);
            worktree.headMoved = true;
        }
        markChanges(worktree, false);
    }
    publish(worktree, outbox);
    // Requests made before the first HEAD answer could not be scheduled until now.
    scheduleChanges(worktree);
}

void GitService::scheduleHeadRetry(Worktree &worktree) {
    scheduleHeadRetry(worktree, clock_.now() + retryPause(timing_.headRetry, worktree.headRetries,
                                                          timing_.headRetryCap));
}

void GitService::scheduleHeadRetry(Worktree &worktree, Instant due) {
    // Kept beside the timer so that receive can tell whether a file event should bring the retry
    // forward.
    worktree.headRetryDue = due;
    rearm(worktree, &Worktree::headRetryTimer, due,
          [this](Worktree &current, Outbox &) { retryHead(current.key(), current.id); });
}

void GitService::retryHead(const std::string &key, std::uint64_t token) {
    WorktreePtr worktree = find(key, token);
    if (!worktree)
        return;
    worktree->headRetryDue.reset();
    if (!worktree->headFailure)
        return;
    // Reading HEAD again cannot help where no repository was found, so the location is resolved
    // anew.
    if (worktree->headFailure == GitObservation::notARepository())
        reresolve(*worktree);
    else
        runHeadSoon(*worktree, true);
}

} // namespace corvane::core
