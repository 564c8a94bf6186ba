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

QCoro::Task<EditorBuffer::SaveResult>
EditorBuffer::save(bool overwritingOutsideChange, bool splittingHardLink, bool droppingAccessList) {
    // The save holds the buffer until it ends, even when the store drops it meanwhile.
    std::shared_ptr<EditorBuffer> keep = shared_from_this();
    // A save waits for the whole document: what it writes and keeps as saved comes from there.
    co_await wholeDocument();
    co_await saveSettled();
    ++savesInFlight_;
    SaveResult result =
        co_await writeOnce(overwritingOutsideChange, splittingHardLink, droppingAccessList);
    --savesInFlight_;
    std::vector<Park> waiters = std::exchange(saveWaiters_, {});
    for (const Park &waiter : waiters)
        waiter.wake();
    co_return result;
}

QCoro::Task<> EditorBuffer::saveSettled() {
    while (savesInFlight_ > 0) {
        Park park;
        saveWaiters_.push_back(park);
        co_await park;
    }
}

// A save sent whose answer never came: what the file holds now may show it landed.
QCoro::Task<> EditorBuffer::settleBeforeSave() {
    try {
        std::optional<FileReading> reading = co_await readDisk();
        if (id_.machine)
            seenOnDisk_ = SeenOnDisk{reading ? std::optional(reading->stat.stamp()) : std::nullopt};
        apply(reading ? std::optional(reading->data) : std::nullopt,
              reading ? std::optional(reading->stat.isWritable) : std::nullopt);
    } catch (const std::exception &) {
        // Unsettled: the save goes on and may settle it by landing.
    }
}

EditorBuffer::SaveResult EditorBuffer::failedSave(const std::exception &error) {
    using Kind = SaveResult::Kind;
    Log::files().error("a save failed: {}", Log::priv(std::string(error.what())));
    const auto *fileError = dynamic_cast<const ProjectFileError *>(&error);
    if (id_.machine && fileError) {
        if (isUnreachable(*fileError)) {
            show(SaveCue{SaveCue::Kind::notSaved, {}, *fileError});
            SaveResult result = SaveResult::of(Kind::unreachable);
            result.unreachableError = *fileError;
            return result;
        }
        SaveResult result = SaveResult::of(Kind::failed);
        result.error = CorvaneError::fileNotSaved(
            url_, MachineWording::whyNotSaved(*fileError, computerName()));
        return result;
    }
    SaveResult result = SaveResult::of(Kind::failed);
    result.error = CorvaneError::fileNotSaved(url_, underlyingText(error));
    return result;
}

QCoro::Task<EditorBuffer::SaveResult> EditorBuffer::writeOnce(bool overwriting, bool splitting,
                                                              bool dropping) {
    using Kind = SaveResult::Kind;
    if (readOnlyReason())
        co_return SaveResult::of(Kind::notEditable);
    if (submitted_)
        co_await settleBeforeSave();
    if (!isDirty_ && !conflict_)
        co_return SaveResult::of(Kind::saved);
    if (conflict_ && !conflict_->isDeleted() && !overwriting)
        co_return SaveResult::of(Kind::needsOverwriteConfirmation);
    const std::string text = this->text();
    const QString raw = document_->toRawText();
    std::optional<Bytes> data = core::TextFile::encode(text, format_);
    if (!data)
        co_return SaveResult::of(Kind::notEditable);
    std::optional<Bytes> expected = diskData_;
    if (conflict_)
        expected = conflict_->changed;
    const bool splittingLinks = splitting || hardLinkSplitConfirmed_;

    isSaving_ = true;
    struct EndOfWrite {
        EditorBuffer *buffer;
        ~EndOfWrite() {
            buffer->isSaving_ = false;
            if (buffer->checkAfterSave_) {
                buffer->checkAfterSave_ = false;
                buffer->scheduleCheck(Duration::zero());
            }
        }
    } end{this};

    SaveOutcome outcome = SaveOutcome::unknown();
    try {
        FileSystems::FileSystem fileSystem = co_await currentFileSystem();
        auto write = [fileSystem, bytes = *data, path = resolvedLocation_.path,
                      expectation = SaveExpectation::contents(expected), splittingLinks, dropping] {
            return fileSystem->save(bytes, path, expectation, splittingLinks, dropping);
        };
        outcome = co_await offMain(*fileSystems_.background, std::move(write));
    } catch (const std::exception &error) {
        co_return failedSave(error);
    }

    seenOnDisk_.reset();
    switch (outcome.kind()) {
    case SaveOutcome::Kind::saved: {
        if (splittingLinks)
            hardLinkSplitConfirmed_ = true;
        const SaveLoss lost = outcome.lost().value_or(SaveLoss());
        diskData_ = *data;
        diskGeneration_ += 1;
        savedText_ = text;
        savedRaw_ = raw;
        submitted_.reset();
        clearConflict();
        updateFlags();
        Log::files().info("saved a file of {} bytes", Log::pub(data->size()));
        const SaveLoss newlyLost = lost.subtracting(lossesSaid_);
        lossesSaid_.insert(lost);
        show(SaveCue{SaveCue::Kind::saved, newlyLost, std::nullopt});
        co_return SaveResult::of(Kind::saved);
    }
    case SaveOutcome::Kind::changedOnDisk: {
        Conflict conflict;
        conflict.changed = outcome.current();
        assign(conflict_, std::optional(conflict), &EditorBuffer::conflictChanged);
        assign(conflictKept_, false, &EditorBuffer::conflictChanged);
        updateFlags();
        co_return SaveResult::of(Kind::needsOverwriteConfirmation);
    }
    case SaveOutcome::Kind::splitsHardLink: {
        SaveResult result = SaveResult::of(Kind::needsHardLinkConfirmation);
        result.linkCount = outcome.linkCount().value_or(2);
        co_return result;
    }
    case SaveOutcome::Kind::asksAboutACL:
        co_return SaveResult::of(Kind::needsACLConfirmation);
    case SaveOutcome::Kind::unknown:
        break;
    }
    submitted_ = SubmittedRevision(*data, text);
    submittedRaw_ = raw;
    diskGeneration_ += 1;
    Log::files().info("a save of {} bytes got no answer", Log::pub(data->size()));
    show(SaveCue{SaveCue::Kind::checking, {}, std::nullopt});
    co_return SaveResult::of(Kind::unknown);
}

bool EditorBuffer::settleSubmitted(const std::optional<Bytes> &onDisk, bool quietly) {
    if (!submitted_)
        return false;
    SubmittedRevision revision = std::move(*submitted_);
    const QString raw = std::exchange(submittedRaw_, {});
    submitted_.reset();
    if (onDisk && *onDisk == revision.data) {
        diskData_ = onDisk;
        diskGeneration_ += 1;
        savedText_ = revision.text;
        savedRaw_ = raw;
        clearConflict();
        updateFlags();
        Log::files().info("a save with no answer landed");
        if (!quietly)
            show(SaveCue{SaveCue::Kind::saved, {}, std::nullopt});
        return true;
    }
    Log::files().info("a save with no answer did not land");
    if (!quietly)
        show(SaveCue{onDisk == diskData_ ? SaveCue::Kind::didNotLand : SaveCue::Kind::changedSince,
                     {},
                     std::nullopt});
    return false;
}

void EditorBuffer::show(SaveCue cue) {
    if (!id_.machine)
        return;
    saveCueHide_.cancel();
    assign(saveCue_, std::optional(cue), &EditorBuffer::saveCueChanged);
    if (cue.kind == SaveCue::Kind::checking)
        return;
    ui::detach(hideCueLater(QPointer<EditorBuffer>(this), saveCueHide_.begin()), "save cue");
}

QCoro::Task<> EditorBuffer::hideCueLater(QPointer<EditorBuffer> self, Token token) {
    if (!self)
        co_return;
    const std::optional<SaveCue> shown = self->saveCue_;
    Sleeper *sleeper = self->fileSystems_.sleeper;
    const Duration pause = saveCueDuration;
    const bool slept = co_await sleeper->sleep(pause, token);
    if (!slept || !self)
        co_return;
    if (self->saveCue_ == shown)
        self->assign(self->saveCue_, std::optional<SaveCue>(), &EditorBuffer::saveCueChanged);
}

void EditorBuffer::hideSaveCue() {
    saveCueHide_.cancel();
    assign(saveCue_, std::optional<SaveCue>(), &EditorBuffer::saveCueChanged);
}

} // namespace corvane::ui
