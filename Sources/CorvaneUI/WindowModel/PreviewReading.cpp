/*
 * Fills a window's preview with a session's turns and queued prompts, reading them off the main
 * thread. read() repeats readOnce() as long as an empty result may be due to a computer that is
 * not connected; readOnce() itself waits while the transcript's copy is pending, shows the first
 * turns, then replaces them with the whole conversation. The preview may close or move to another
 * session during any wait, so the token, the pointer and the session key are tested again before
 * results are shown.
 */
#include "CorvaneUI/WindowModel/PreviewReading.h"

#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Store/TranscriptReader.h"

#include "model/WallClock.h"

namespace corvane::ui {

// The closures hold a bare pointer, so the reader must outlive this source, its copies and any
// read still running.
PreviewSource PreviewSource::of(const core::TranscriptReader &reader) {
    const core::TranscriptReader *source = &reader;
    return {[source](const SessionKey &key, std::optional<int> limit) {
                return source->turns(key, limit);
            },
            [source](const SessionKey &key) { return source->queuedPrompts(key); }};
}

namespace PreviewReading {

namespace {

bool stillPreviews(const QPointer<WindowPreview> &preview, const Token &token,
                   const SessionKey &key) {
    // The pointer is tested before it is used, and the key last: a live preview may already show
    // another session.
    return token.alive() && preview && preview->previewedSession() == key;
}

// Marks the wait for the copy in the window; none when the window previews another session.
std::optional<CopyWait> awaitCopy(WindowPreview &preview, const Services &services,
                                  const MachineID &machine, const SessionKey &key) {
    if (preview.previewedSession() != key)
        return std::nullopt;
    // Set only on a change, since this runs again on each retry.
    if (preview.previewAwaitingCopy() != machine)
        preview.setPreviewAwaitingCopy(machine);
    preview.setLoadingPreview(false);
    const MachinesModel *machines = services.machines;
    if (!machines)
        return CopyWait::noMachines;
    return machines->isConnected(machine) ? CopyWait::retrySoon : CopyWait::untilConnected;
}

// Rethrows to learn the type, so the pointer must not be null; readOnce() calls it only after a
// read has failed.
bool isPendingCopy(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const core::MirrorError &mirror) {
        return mirror.kind() == core::MirrorError::Kind::pending;
    } catch (...) {
        return false;
    }
}

// No turns can mean that the source had none or that the read threw; only the second sets
// `failure`, which must stay valid until the task ends.
QCoro::Task<std::optional<ConversationTurns>> readTurns(Background &background,
                                                        PreviewSource source, SessionKey key,
                                                        std::optional<int> limit,
                                                        std::exception_ptr *failure) {
    auto reading = [source, key, limit] { return source.turns(key, limit); };
    try {
        co_return co_await offMain(background, std::move(reading));
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<QueuedPrompt>> readQueued(Background &background, PreviewSource source,
                                                  SessionKey key) {
    auto reading = [source, key] { return source.queuedPrompts(key); };
    try {
        co_return co_await offMain(background, std::move(reading));
    } catch (...) {
        // A queue that cannot be read shows as no queue.
    }
    co_return std::vector<QueuedPrompt>{};
}

} // namespace

std::vector<QueuedPrompt> freshPrompts(std::vector<QueuedPrompt> prompts, Date now) {
    // `now` is passed in, so all prompts are judged against the same moment.
    std::erase_if(prompts, [&](const QueuedPrompt &prompt) { return !prompt.isWaiting(now); });
    return prompts;
}

namespace {

// A computer not yet connected may have nothing to read its transcripts through, so the read
// gives no turns rather than failing; what it shows then is worth reading again once it connects.
bool awaitsItsComputer(const WindowPreview &preview, const Services &services,
                       const std::optional<MachineID> &machine) {
    const MachinesModel *machines = services.machines;
    return machine && machines && preview.preview().empty() && !machines->isConnected(*machine);
}

// Reads the session's turns and queue once; true when it showed what it read.
QCoro::Task<bool> readOnce(QPointer<WindowPreview> preview, Services services, PreviewSource source,
                           SessionSummary session, Token token) {
    const SessionKey key = session.key();
    // The reads below run off the main thread: the window goes on with its turn meanwhile.
    if (!token.alive() || !preview || !services.background)
        co_return false;
    Background &background = *services.background;

    std::optional<ConversationTurns> turns;
    // Only a pending copy of another computer's session goes round again. Turns, an empty answer
    // without a failure, or any other error leave the loop.
    for (;;) {
        std::exception_ptr failure;
        turns = co_await readTurns(background, source, key, firstTurns, &failure);
        if (turns || !failure)
            break;
        const auto machine = session.machine();
        if (!isPendingCopy(failure) || !machine || !preview)
            break; // Unreadable for good: the preview shows no turns.
        const auto wait = awaitCopy(*preview, services, *machine, key);
        // The failed read may have outlasted the preview's interest in this session, in which case
        // awaitCopy() gives none and the wait ends.
        if (!wait || !token.alive() || *wait == CopyWait::noMachines)
            co_return false;
        if (*wait == CopyWait::retrySoon) {
            Sleeper *sleeper = services.sleeper;
            if (!sleeper)
                co_return false;
            // Assigned first: a co_await inside a condition miscompiles with GCC 12.
            const bool slept = co_await sleeper->sleep(copyRetry, token);
            if (!slept)
                co_return false;
        } else {
            // Not null here: awaitCopy() answers noMachines without a machines model, and that
            // case has already returned.
            MachinesModel *machines = services.machines;
            co_await machines->waitUntilConnected(*machine, token);
        }
        if (!token.alive() || !preview)
            co_return false;
    }

    // Read after the turns are settled, so a long wait for a copy does not leave an old queue to
    // be shown.
    std::vector<QueuedPrompt> queued = co_await readQueued(background, source, key);
    if (!stillPreviews(preview, token, key))
        co_return false;
    if (preview->previewAwaitingCopy())
        preview->setPreviewAwaitingCopy(std::nullopt);
    const WallClock *clock = services.clock;
    const Date now = clock->now();
    // Unreadable turns are shown as an empty list, which read() then takes as a reason to look at
    // the computer's connection.
    preview->setPreview(turns ? turns->turns : std::vector<ConversationTurn>{});
    preview->setQueuedPrompts(freshPrompts(std::move(queued), now));

    // The first read was limited to firstTurns so that something appears early; this one has no
    // limit. If it fails, the turns already shown stay.
    if (turns && !turns->isComplete) {
        std::exception_ptr failure;
        auto whole = co_await readTurns(background, source, key, std::nullopt, &failure);
        if (!stillPreviews(preview, token, key))
            co_return false;
        if (whole)
            preview->setPreview(std::move(whole->turns));
    }
    // Loading ends only after the whole conversation has been tried, not when the first turns
    // appear.
    preview->setLoadingPreview(false);
    co_return true;
}

} // namespace

QCoro::Task<> read(QPointer<WindowPreview> preview, Services services, PreviewSource source,
                   SessionSummary session, Token token) {
    const std::optional<MachineID> machine = session.machine();
    for (;;) {
        const bool shown = co_await readOnce(preview, services, source, session, token);
        if (!shown || !preview || !awaitsItsComputer(*preview, services, machine))
            co_return;
        // awaitsItsComputer() has just confirmed both the machines model and the machine, so
        // neither is null. A connected computer ends the loop above even with an empty preview, so
        // an empty session is not read over and over.
        co_await services.machines->waitUntilConnected(*machine, token);
        if (!stillPreviews(preview, token, session.key()))
            co_return;
    }
}

} // namespace PreviewReading

} // namespace corvane::ui
