// Saving a buffer: one save at a time, written only while the file holds what the editor last
// saw, and "saved" only once the bytes landed.
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"

#include "CorvaneUI/Files/Buffers/BufferText.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "model/Log.h"

#include <QTextDocument>

namespace corvane::ui {

namespace {

bool isUnreachable(const ProjectFileError &error) {
    using Kind = ProjectFileError::Kind;
    return error.kind() == Kind::machineNotConnected || error.kind() == Kind::machineUnreachable ||
           error.kind() == Kind::tooManyChannels;
}

} // namespace

QCoro::Task<EditorBuffer::SaveResult> EditorBuffer::save(SaveAnswers answers) {
    // The save holds the buffer until it ends, even when the store drops it meanwhile.
    std::shared_ptr<EditorBuffer> keep = shared_from_this();
    // A save waits for the whole document: what it writes and keeps as saved comes from there.
    co_await wholeDocument();
    // Nothing may suspend between this wait ending and the count going up, or two waiting saves
    // could both start writing.
    co_await saveSettled();
    ++state_.savesInFlight;
    SaveResult result = co_await writeOnce(answers);
    --state_.savesInFlight;
    // The list is taken out before waking: a woken save may park again and append to
    // state_.saveWaiters, which a loop over that vector would not survive.
    std::vector<Park> waiters = std::exchange(state_.saveWaiters, {});
    for (const Park &waiter : waiters)
        waiter.wake();
    co_return result;
}

QCoro::Task<> EditorBuffer::saveSettled() {
    // Checked again after each wake, as all waiters are woken together: with A writing and B and C
    // parked, B goes on and raises the count to 1, and C finds it above 0 and parks once more.
    while (state_.savesInFlight > 0) {
        Park park;
        state_.saveWaiters.push_back(park);
        co_await park;
    }
}

// A save sent whose answer never came: what the file holds now may show it landed.
QCoro::Task<> EditorBuffer::settleBeforeSave() {
    try {
        std::optional<FileReading> reading = co_await readDisk();
        if (state_.id.machine)
            state_.seenOnDisk =
                SeenOnDisk{reading ? std::optional(reading->stat.stamp()) : std::nullopt};
        apply(reading ? std::optional(reading->data) : std::nullopt,
              reading ? std::optional(reading->stat.isWritable) : std::nullopt);
    } catch (const std::exception &) {
        // Unsettled: the save goes on and may settle it by landing.
    }
}

// Leaves the saved text, the disk bytes and any submitted revision alone. Only a ProjectFileError
// on another machine's file can count as unreachable or be worded with the computer's name; on a
// local file it goes through underlyingText.
EditorBuffer::SaveResult EditorBuffer::failedSave(const std::exception &error) {
    using Kind = SaveResult::Kind;
    Log::files().error("a save failed: {}", Log::priv(std::string(error.what())));
    const auto *fileError = dynamic_cast<const ProjectFileError *>(&error);
    if (state_.id.machine && fileError) {
        if (isUnreachable(*fileError)) {
            show(SaveCue{SaveCue::Kind::notSaved, {}, *fileError});
            SaveResult result = SaveResult::of(Kind::unreachable);
            result.unreachableError = *fileError;
            return result;
        }
        SaveResult result = SaveResult::of(Kind::failed);
        result.error = CorvaneError::fileNotSaved(
            state_.url, MachineWording::whyNotSaved(*fileError, computerName()));
        return result;
    }
    SaveResult result = SaveResult::of(Kind::failed);
    result.error = CorvaneError::fileNotSaved(state_.url, underlyingText(error));
    return result;
}

QCoro::Task<EditorBuffer::SaveResult> EditorBuffer::writeOnce(SaveAnswers answers) {
    using Kind = SaveResult::Kind;
    if (readOnlyReason())
        co_return SaveResult::of(Kind::notEditable);
    if (state_.submitted)
        co_await settleBeforeSave();
    // Being clean is not enough: a buffer without edits still goes on when there is a conflict,
    // since the file no longer holds what it was loaded from.
    if (!state_.isDirty && !state_.conflict)
        co_return SaveResult::of(Kind::saved);
    // A deleted file has no contents to overwrite, so it is written again without asking.
    if (state_.conflict && !state_.conflict->isDeleted() && !answers.overwriting)
        co_return SaveResult::of(Kind::needsOverwriteConfirmation);
    // Text, raw text and bytes are all taken before the write suspends. With "ab" sent and a "c"
    // typed meanwhile, savedText becomes "ab" and the "c" still counts as unsaved.
    const std::string text = this->text();
    const QString raw = state_.document->toRawText();
    std::optional<Bytes> data = core::TextFile::encode(text, state_.format);
    if (!data)
        co_return SaveResult::of(Kind::notEditable);
    std::optional<Bytes> expected = state_.diskData;
    // A confirmed overwrite covers only the version in the conflict: if that was "B" and the file
    // has since become "C", the write still expects "B", and the question comes again with "C".
    if (state_.conflict)
        expected = state_.conflict->changed;
    // Once a save that may split the link has landed, the buffer remembers the yes; the access
    // list answer is not kept and must come with each save that needs it.
    const bool splittingLinks = answers.splittingHardLink || state_.hardLinkSplitConfirmed;

    state_.isSaving = true;
    // Runs on each way out, the co_return after an exception included, so isSaving can't stay set.
    // The bare pointer holds because save keeps the buffer alive until writeOnce has ended.
    struct EndOfWrite {
        EditorBuffer *buffer;
        ~EndOfWrite() {
            buffer->state_.isSaving = false;
            if (buffer->state_.checkAfterSave) {
                buffer->state_.checkAfterSave = false;
                buffer->scheduleCheck(Duration::zero());
            }
        }
    } end{this};

    SaveOutcome outcome = SaveOutcome::unknown();
    try {
        FileSystems::FileSystem fileSystem = co_await currentFileSystem();
        auto write = [fileSystem, bytes = *data, path = state_.resolvedLocation.path,
                      expectation = SaveExpectation::contents(expected), splittingLinks,
                      dropping = answers.droppingAccessList] {
            return fileSystem->save(bytes, path, expectation, splittingLinks, dropping);
        };
        outcome = co_await offMain(*state_.fileSystems.background, std::move(write));
    } catch (const std::exception &error) {
        co_return failedSave(error);
    }

    state_.seenOnDisk.reset();
    switch (outcome.kind()) {
    case SaveOutcome::Kind::saved: {
        if (splittingLinks)
            state_.hardLinkSplitConfirmed = true;
        const SaveLoss lost = outcome.lost().value_or(SaveLoss());
        state_.diskData = *data;
        state_.diskGeneration += 1;
        state_.savedText = text;
        state_.savedRaw = raw;
        state_.submitted.reset();
        clearConflict();
        updateFlags();
        Log::files().info("saved a file of {} bytes", Log::pub(data->size()));
        // Subtracted before lossesSaid grows, so a loss already told is not told again: if one
        // save loses X and the next X and Y, the second cue names only Y.
        const SaveLoss newlyLost = lost.subtracting(state_.lossesSaid);
        state_.lossesSaid.insert(lost);
        show(SaveCue{SaveCue::Kind::saved, newlyLost, std::nullopt});
        co_return SaveResult::of(Kind::saved);
    }
    case SaveOutcome::Kind::changedOnDisk: {
        Conflict conflict;
        conflict.changed = outcome.current();
        assign(state_.conflict, std::optional(conflict), &EditorBuffer::conflictChanged);
        assign(state_.conflictKept, false, &EditorBuffer::conflictChanged);
        updateFlags();
        co_return SaveResult::of(Kind::needsOverwriteConfirmation);
    }
    case SaveOutcome::Kind::splitsHardLink: {
        SaveResult result = SaveResult::of(Kind::needsHardLinkConfirmation);
        // Two is the least number of names a hard-linked file can have, used when the count isn't
        // known.
        result.linkCount = outcome.linkCount().value_or(2);
        co_return result;
    }
    case SaveOutcome::Kind::asksAboutACL:
        co_return SaveResult::of(Kind::needsACLConfirmation);
    case SaveOutcome::Kind::unknown:
        break;
    }
    // The file may now hold the old bytes or the new, so diskData and the saved text stay as they
    // are, and the sent revision is kept until a read can tell.
    state_.submitted = SubmittedRevision(*data, text);
    state_.submittedRaw = raw;
    state_.diskGeneration += 1;
    Log::files().info("a save of {} bytes got no answer", Log::pub(data->size()));
    show(SaveCue{SaveCue::Kind::checking, {}, std::nullopt});
    co_return SaveResult::of(Kind::unknown);
}

// True only when the disk holds exactly the submitted bytes, which then become the saved state; on
// false diskData is untouched. Either way the revision is used up, so it is settled once.
bool EditorBuffer::settleSubmitted(const std::optional<Bytes> &onDisk, bool quietly) {
    if (!state_.submitted)
        return false;
    SubmittedRevision revision = std::move(*state_.submitted);
    const QString raw = std::exchange(state_.submittedRaw, {});
    state_.submitted.reset();
    if (onDisk && *onDisk == revision.data) {
        state_.diskData = onDisk;
        state_.diskGeneration += 1;
        state_.savedText = revision.text;
        state_.savedRaw = raw;
        clearConflict();
        updateFlags();
        Log::files().info("a save with no answer landed");
        if (!quietly)
            show(SaveCue{SaveCue::Kind::saved, {}, std::nullopt});
        return true;
    }
    Log::files().info("a save with no answer did not land");
    // Say the disk held "A" and "B" was sent: reading "A" again shows didNotLand, while reading
    // "C" or no file shows changedSince.
    if (!quietly)
        show(SaveCue{onDisk == state_.diskData ? SaveCue::Kind::didNotLand
                                               : SaveCue::Kind::changedSince,
                     {},
                     std::nullopt});
    return false;
}

void EditorBuffer::show(SaveCue cue) {
    if (!state_.id.machine)
        return;
    // Without this the earlier cue's timer could take down an equal new cue too soon, as
    // hideCueLater only compares values.
    state_.saveCueHide.cancel();
    assign(state_.saveCue, std::optional(cue), &EditorBuffer::saveCueChanged);
    // Gets no timer: it stays until another cue replaces it or hideSaveCue takes it down.
    if (cue.kind == SaveCue::Kind::checking)
        return;
    ui::detach(hideCueLater(QPointer<EditorBuffer>(this), state_.saveCueHide.begin()), "save cue");
}

// Runs detached, so it holds the buffer weakly and looks at `self` again after the sleep; what it
// needs later is copied out before.
QCoro::Task<> EditorBuffer::hideCueLater(QPointer<EditorBuffer> self, Token token) {
    if (!self)
        co_return;
    const std::optional<SaveCue> shown = self->state_.saveCue;
    Sleeper *sleeper = self->state_.fileSystems.sleeper;
    const Duration pause = saveCueDuration;
    const bool slept = co_await sleeper->sleep(pause, token);
    if (!slept || !self)
        co_return;
    if (self->state_.saveCue == shown)
        self->assignNone(self->state_.saveCue, &EditorBuffer::saveCueChanged);
}

void EditorBuffer::hideSaveCue() {
    state_.saveCueHide.cancel();
    assign(state_.saveCue, std::optional<SaveCue>(), &EditorBuffer::saveCueChanged);
}

} // namespace corvane::ui
