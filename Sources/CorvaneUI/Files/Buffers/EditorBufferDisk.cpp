// Following a buffer's file on disk: debounced checks, adopting or reloading what changed
// outside, conflicts for a buffer with unsaved edits, and the cheap stat check for files on
// other computers.
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"

#include "CorvaneUI/Files/Buffers/BufferText.h"

#include "model/Log.h"

#include <QTextDocument>

#include <limits>

namespace corvane::ui {

// Asked afresh for each read or stat instead of being kept. For another computer, an unset
// `remote` and one that answers null both end in the throw.
QCoro::Task<FileSystems::FileSystem> EditorBuffer::currentFileSystem() const {
    if (!state_.id.machine)
        co_return state_.fileSystems.local;
    // Copied into the coroutine's frame: after the await only local values are used, as the buffer
    // may be gone by then.
    const MachineID machine = *state_.id.machine;
    FileSystems::FileSystem fileSystem;
    if (state_.fileSystems.remote)
        fileSystem = co_await state_.fileSystems.remote(machine);
    if (!fileSystem)
        throw ProjectFileError::machineNotConnected(machine);
    co_return fileSystem;
}

QCoro::Task<std::optional<FileReading>> EditorBuffer::readDisk() {
    QPointer<EditorBuffer> self(this);
    FileSystems::FileSystem fileSystem = co_await currentFileSystem();
    // Thrown, not returned as none: none means there is no file and would be taken for a deletion.
    if (!self)
        throw ProjectFileError::failed("the file was closed");
    if (state_.id.machine) {
        setReadOnlyCause(fileSystem->readOnlyCause());
        notice(*fileSystem);
    }
    // Never more than a file that still opens: a file grown to gigabytes is not read whole on
    // every check.
    auto read = [fileSystem, path = state_.resolvedLocation.path] {
        // Runs off the main thread, so it captures copies of the file system and path and nothing
        // of the buffer; `openLimit` is static.
        return fileSystem->read(path, openLimit());
    };
    std::optional<FileReading> reading =
        co_await offMain(*state_.fileSystems.background, std::move(read));
    // A cut-off reading must not reach the callers, which would compare or load its bytes as the
    // whole file.
    if (reading && !reading->isWhole)
        throw ProjectFileError::failed(grownText);
    co_return reading;
}

std::int64_t EditorBuffer::openLimit() {
    return core::FileContentKinds::openLimit;
}

void EditorBuffer::notice(const core::ProjectFileSystem &fileSystem) {
    if (state_.id.machine && !state_.isProtectedThere &&
        fileSystem.isUnderProtectedRoot(state_.resolvedLocation.path))
        setProtectedThere();
}

void EditorBuffer::scheduleCheck(Duration after) {
    ui::detach(check(QPointer<EditorBuffer>(this), state_.pendingCheck.begin(), after),
               "disk check");
}

QCoro::Task<> EditorBuffer::check(QPointer<EditorBuffer> self, Token token, Duration after) {
    if (!self)
        co_return;
    if (after > Duration::zero()) {
        Sleeper *sleeper = self->state_.fileSystems.sleeper;
        const bool slept = co_await sleeper->sleep(after, token);
        if (!slept)
            co_return;
    }
    // The sleep may outlast the buffer, or a newer check may have taken the slot, so both are
    // tested again.
    if (!self || !token.alive())
        co_return;
    // Waiting holds the buffer weakly; a read under way holds it until it ends.
    std::shared_ptr<EditorBuffer> keep = self->shared_from_this();
    co_await keep->checkDisk();
}

// Runs one check at a time. Calls made during a read only set `checkAgain` and return, so three of
// them lead to one more pass, not three.
QCoro::Task<> EditorBuffer::checkDisk() {
    // A reload would go into the first screen, which the whole document then replaces.
    co_await wholeDocument();
    if (state_.checking) {
        state_.checkAgain = true;
        co_return;
    }
    QPointer<EditorBuffer> self(this);
    state_.checking = true;
    do {
        state_.checkAgain = false;
        // Tells whether the bytes went stale during the read. If it is 4 here and a reload makes
        // it 5 meanwhile, the bytes are dropped and read again.
        const int generation = state_.diskGeneration;
        std::optional<FileReading> reading;
        bool read = false;
        try {
            reading = co_await readDisk();
            read = true;
        } catch (const std::exception &) {
            // A failed read changes nothing; the next event or check tries again.
        }
        if (!self)
            co_return;
        if (state_.diskGeneration != generation) {
            // `continue` jumps to the loop's condition, so without this flag the loop would end
            // with nothing applied.
            state_.checkAgain = true;
            continue;
        }
        // During a save the bytes read may be from before or after the write, so they are not
        // judged. `checking` is cleared here because this return skips the end of the loop, and
        // left set it would block every later check.
        if (state_.isSaving) {
            state_.checkAfterSave = true;
            state_.checking = false;
            co_return;
        }
        // Skipped after a failed read, so a file that could not be reached is not mistaken for a
        // deleted one.
        if (read) {
            if (state_.id.machine)
                state_.seenOnDisk =
                    SeenOnDisk{reading ? std::optional(reading->stat.stamp()) : std::nullopt};
            apply(reading ? std::optional(reading->data) : std::nullopt,
                  reading ? std::optional(reading->stat.isWritable) : std::nullopt);
        }
    } while (state_.checkAgain);
    state_.checking = false;
}

// Judges the disk's bytes against the last known ones, then against the editor's. With "a" last
// known and "b" typed: "a" on disk clears any conflict, "b" is adopted as saved, and "c" becomes a
// conflict.
void EditorBuffer::apply(const std::optional<Bytes> &data, std::optional<bool> writable) {
    if (settleSubmitted(data, false))
        return;
    // Two absent files compare equal too. A file changed outside and then changed back also ends
    // here, which drops its conflict.
    if (data == state_.diskData) {
        clearConflict();
        updateFlags();
        return;
    }
    // The same outside change seen again: returning here leaves `conflictKept` as it is, so a
    // choice to keep the editor's text holds for these bytes.
    if (data && state_.conflict && state_.conflict->changed == data)
        return;
    if (!data) {
        if (!(state_.conflict && state_.conflict->isDeleted())) {
            assign(state_.conflict, std::optional(Conflict::deleted()),
                   &EditorBuffer::conflictChanged);
            assign(state_.conflictKept, false, &EditorBuffer::conflictChanged);
        }
        updateFlags();
        return;
    }
    // Compared as encoded bytes, so the format counts as well as the text. On a match only the
    // saved state moves; the document and its undo history stay untouched.
    if (core::TextFile::encode(text(), state_.format) == data) {
        state_.diskData = data;
        state_.diskGeneration += 1;
        state_.savedText = text();
        state_.savedRaw = state_.document->toRawText();
        clearConflict();
        updateFlags();
        return;
    }
    // Replacing the text would disturb a composition under way, so even a clean buffer gets a
    // conflict then.
    if (!state_.isDirty && !state_.isSaving && !isComposing()) {
        reload(*data, writable);
        if (!readOnlyReason())
            showOutsideReloadCue();
        return;
    }
    Conflict conflict;
    conflict.changed = data;
    assign(state_.conflict, std::optional(conflict), &EditorBuffer::conflictChanged);
    assign(state_.conflictKept, false, &EditorBuffer::conflictChanged);
    updateFlags();
}

void EditorBuffer::reload(const Bytes &data, std::optional<bool> writable) {
    hideOutsideReloadCue();
    core::TextFile file = core::TextFile::decode(data);
    state_.diskData = data;
    // Makes a check whose read is already under way discard its older bytes.
    state_.diskGeneration += 1;
    setSavedText(file.text);
    assign(state_.format, file.format, &EditorBuffer::formatChanged);
    clearConflict();
    // A protected buffer gets the plain replacement, which leaves no undo step.
    replaceAll(file.text, reloadActionName, !state_.protectedReason && !state_.isProtectedThere);
    std::optional<std::string> reason = contentReason(file);
    if (!reason)
        reason = permissionReason(state_.resolvedLocation, writable, state_.formatReason);
    assign(state_.formatReason, std::move(reason), &EditorBuffer::readOnlyChanged);
    // What the document holds now is what the file says, whatever it could not keep.
    state_.savedRaw = state_.document->toRawText();
    updateFlags();
}

void EditorBuffer::clearConflict() {
    assign(state_.conflict, std::optional<Conflict>(), &EditorBuffer::conflictChanged);
    assign(state_.conflictKept, false, &EditorBuffer::conflictChanged);
}

// `diskData` stays as it was, so the buffer still differs from the disk. A later change to other
// bytes makes a new conflict that is not kept.
void EditorBuffer::keepMine() {
    if (state_.conflict && !state_.conflictKept)
        assign(state_.conflictKept, true, &EditorBuffer::conflictChanged);
}

// Unlike a check, this does not ask whether the buffer is dirty: unsaved edits are replaced too. A
// failed read leaves the text and conflict alone.
QCoro::Task<> EditorBuffer::reloadFromDisk() {
    std::shared_ptr<EditorBuffer> keep = shared_from_this();
    co_await wholeDocument();
    std::optional<FileReading> reading;
    try {
        reading = co_await readDisk();
    } catch (const std::exception &error) {
        Log::files().error("a reload could not read its file: {}",
                           Log::priv(std::string(error.what())));
        co_return;
    }
    if (state_.saveCue && state_.saveCue->kind != SaveCue::Kind::saved)
        hideSaveCue();
    // The file is gone, but the document keeps its text and the buffer shows the deletion as a
    // conflict.
    if (!reading) {
        if (state_.id.machine)
            state_.seenOnDisk = SeenOnDisk{};
        settleSubmitted(std::nullopt, true);
        assign(state_.conflict, std::optional(Conflict::deleted()), &EditorBuffer::conflictChanged);
        assign(state_.conflictKept, false, &EditorBuffer::conflictChanged);
        updateFlags();
        co_return;
    }
    if (state_.id.machine)
        state_.seenOnDisk = SeenOnDisk{reading->stat.stamp()};
    settleSubmitted(reading->data, true);
    reload(reading->data, reading->stat.isWritable);
}

void EditorBuffer::showOutsideReloadCue() {
    assign(state_.showsOutsideReload, true, &EditorBuffer::showsOutsideReloadChanged);
    ui::detach(hideOutsideCueLater(QPointer<EditorBuffer>(this), state_.outsideReloadCue.begin()),
               "outside reload cue");
}

QCoro::Task<> EditorBuffer::hideOutsideCueLater(QPointer<EditorBuffer> self, Token token) {
    if (!self)
        co_return;
    // Named before the await: GCC 12 mishandles temporaries inside an awaited condition.
    Sleeper *sleeper = self->state_.fileSystems.sleeper;
    const Duration pause = outsideReloadCueDuration;
    const bool slept = co_await sleeper->sleep(pause, token);
    if (!slept || !self)
        co_return;
    self->hideOutsideReloadCue();
}

void EditorBuffer::hideOutsideReloadCue() {
    // Stops the timer along with the cue, so an old timer cannot cut a newer cue short: reloads at
    // 0 and 3 seconds show it until 7, not 4.
    state_.outsideReloadCue.cancel();
    assign(state_.showsOutsideReload, false, &EditorBuffer::showsOutsideReloadChanged);
}

void EditorBuffer::scheduleStatCheck() {
    ui::detach(statCheck(QPointer<EditorBuffer>(this), state_.pendingStatCheck.begin()),
               "stat check");
}

QCoro::Task<> EditorBuffer::statCheck(QPointer<EditorBuffer> self, Token token) {
    if (!self || !token.alive())
        co_return;
    std::shared_ptr<EditorBuffer> keep = self->shared_from_this();
    co_await keep->checkIfMoved();
}

QCoro::Task<> EditorBuffer::checkIfMoved() {
    // A stat is enough only with an earlier look to compare against. An unanswered save needs the
    // bytes themselves.
    if (!state_.id.machine || state_.submitted || !state_.seenOnDisk) {
        co_await checkDisk();
        co_return;
    }
    QPointer<EditorBuffer> self(this);
    std::optional<FileStat> stat;
    try {
        FileSystems::FileSystem fileSystem = co_await currentFileSystem();
        if (!self)
            co_return;
        notice(*fileSystem);
        auto look = [fileSystem, path = state_.resolvedLocation.path] {
            return fileSystem->stat(path);
        };
        stat = co_await offMain(*state_.fileSystems.background, std::move(look));
    } catch (const std::exception &) {
        co_return;
    }
    if (!self)
        co_return;
    SeenOnDisk now;
    // A missing file and no stat at all both leave `now` without a file, so a file that is still
    // absent causes no read.
    if (stat && stat->kind != FileStat::Kind::missing)
        now.file = stat->stamp();
    if (state_.seenOnDisk == now) {
        // Tested again because a save may have gone unanswered during the awaits above.
        if (state_.submitted)
            co_await checkDisk();
        co_return;
    }
    // The new stamp is not stored here but by the check, after a successful read. If that read
    // fails, the next look still sees a difference and tries again.
    co_await checkDisk();
}

} // namespace corvane::ui
