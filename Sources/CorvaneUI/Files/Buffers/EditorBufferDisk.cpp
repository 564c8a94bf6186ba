// Following a buffer's file on disk: debounced checks, adopting or reloading what changed
// outside, conflicts for a buffer with unsaved edits, and the cheap stat check for files on
// other computers.
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"

#include "CorvaneUI/Files/Buffers/BufferText.h"

#include "model/Log.h"

#include <QTextDocument>

#include <limits>

namespace corvane::ui {

QCoro::Task<FileSystems::FileSystem> EditorBuffer::currentFileSystem() const {
    if (!id_.machine)
        co_return fileSystems_.local;
    const MachineID machine = *id_.machine;
    FileSystems::FileSystem fileSystem;
    if (fileSystems_.remote)
        fileSystem = co_await fileSystems_.remote(machine);
    if (!fileSystem)
        throw ProjectFileError::machineNotConnected(machine);
    co_return fileSystem;
}

QCoro::Task<std::optional<FileReading>> EditorBuffer::readDisk() {
    QPointer<EditorBuffer> self(this);
    FileSystems::FileSystem fileSystem = co_await currentFileSystem();
    if (!self)
        throw ProjectFileError::failed("the file was closed");
    if (id_.machine) {
        setReadOnlyCause(fileSystem->readOnlyCause());
        notice(*fileSystem);
    }
    // Never more than a file that still opens: a file grown to gigabytes is not read whole on
    // every check.
    auto read = [fileSystem, path = resolvedLocation_.path] {
        return fileSystem->read(path, openLimit());
    };
    std::optional<FileReading> reading =
        co_await offMain(*fileSystems_.background, std::move(read));
    if (reading && !reading->isWhole)
        throw ProjectFileError::failed(grownText);
    co_return reading;
}

std::int64_t EditorBuffer::openLimit() {
    return core::FileContentKinds::openLimit;
}

void EditorBuffer::notice(const core::ProjectFileSystem &fileSystem) {
    if (id_.machine && !isProtectedThere_ &&
        fileSystem.isUnderProtectedRoot(resolvedLocation_.path))
        setProtectedThere();
}

void EditorBuffer::scheduleCheck(Duration after) {
    ui::detach(check(QPointer<EditorBuffer>(this), pendingCheck_.begin(), after), "disk check");
}

QCoro::Task<> EditorBuffer::check(QPointer<EditorBuffer> self, Token token, Duration after) {
    if (!self)
        co_return;
    if (after > Duration::zero()) {
        Sleeper *sleeper = self->fileSystems_.sleeper;
        const bool slept = co_await sleeper->sleep(after, token);
        if (!slept)
            co_return;
    }
    if (!self || !token.alive())
        co_return;
    // Waiting holds the buffer weakly; a read under way holds it until it ends.
    std::shared_ptr<EditorBuffer> keep = self->shared_from_this();
    co_await keep->checkDisk();
}

QCoro::Task<> EditorBuffer::checkDisk() {
    // A reload would go into the first screen, which the whole document then replaces.
    co_await wholeDocument();
    if (checking_) {
        checkAgain_ = true;
        co_return;
    }
    QPointer<EditorBuffer> self(this);
    checking_ = true;
    do {
        checkAgain_ = false;
        const int generation = diskGeneration_;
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
        if (diskGeneration_ != generation) {
            checkAgain_ = true;
            continue;
        }
        if (isSaving_) {
            checkAfterSave_ = true;
            checking_ = false;
            co_return;
        }
        if (read) {
            if (id_.machine)
                seenOnDisk_ =
                    SeenOnDisk{reading ? std::optional(reading->stat.stamp()) : std::nullopt};
            apply(reading ? std::optional(reading->data) : std::nullopt,
                  reading ? std::optional(reading->stat.isWritable) : std::nullopt);
        }
    } while (checkAgain_);
    checking_ = false;
}

void EditorBuffer::apply(const std::optional<Bytes> &data, std::optional<bool> writable) {
    if (settleSubmitted(data, false))
        return;
    if (data == diskData_) {
        clearConflict();
        updateFlags();
        return;
    }
    if (data && conflict_ && conflict_->changed == data)
        return;
    if (!data) {
        if (!(conflict_ && conflict_->isDeleted())) {
            assign(conflict_, std::optional(Conflict::deleted()), &EditorBuffer::conflictChanged);
            assign(conflictKept_, false, &EditorBuffer::conflictChanged);
        }
        updateFlags();
        return;
    }
    if (core::TextFile::encode(text(), format_) == data) {
        diskData_ = data;
        diskGeneration_ += 1;
        savedText_ = text();
        savedRaw_ = document_->toRawText();
        clearConflict();
        updateFlags();
        return;
    }
    if (!isDirty_ && !isSaving_ && !isComposing()) {
        reload(*data, writable);
        if (!readOnlyReason())
            showOutsideReloadCue();
        return;
    }
    Conflict conflict;
    conflict.changed = data;
    assign(conflict_, std::optional(conflict), &EditorBuffer::conflictChanged);
    assign(conflictKept_, false, &EditorBuffer::conflictChanged);
    updateFlags();
}

void EditorBuffer::reload(const Bytes &data, std::optional<bool> writable) {
    hideOutsideReloadCue();
    core::TextFile file = core::TextFile::decode(data);
    diskData_ = data;
    diskGeneration_ += 1;
    setSavedText(file.text);
    assign(format_, file.format, &EditorBuffer::formatChanged);
    clearConflict();
    replaceAll(file.text, reloadActionName, !protectedReason_ && !isProtectedThere_);
    std::optional<std::string> reason = contentReason(file);
    if (!reason)
        reason = permissionReason(resolvedLocation_, writable, formatReason_);
    assign(formatReason_, std::move(reason), &EditorBuffer::readOnlyChanged);
    // What the document holds now is what the file says, whatever it could not keep.
    savedRaw_ = document_->toRawText();
    updateFlags();
}

void EditorBuffer::clearConflict() {
    assign(conflict_, std::optional<Conflict>(), &EditorBuffer::conflictChanged);
    assign(conflictKept_, false, &EditorBuffer::conflictChanged);
}

void EditorBuffer::keepMine() {
    if (conflict_ && !conflictKept_)
        assign(conflictKept_, true, &EditorBuffer::conflictChanged);
}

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
    if (saveCue_ && saveCue_->kind != SaveCue::Kind::saved)
        hideSaveCue();
    if (!reading) {
        if (id_.machine)
            seenOnDisk_ = SeenOnDisk{};
        settleSubmitted(std::nullopt, true);
        assign(conflict_, std::optional(Conflict::deleted()), &EditorBuffer::conflictChanged);
        assign(conflictKept_, false, &EditorBuffer::conflictChanged);
        updateFlags();
        co_return;
    }
    if (id_.machine)
        seenOnDisk_ = SeenOnDisk{reading->stat.stamp()};
    settleSubmitted(reading->data, true);
    reload(reading->data, reading->stat.isWritable);
}

void EditorBuffer::showOutsideReloadCue() {
    assign(showsOutsideReload_, true, &EditorBuffer::showsOutsideReloadChanged);
    ui::detach(hideOutsideCueLater(QPointer<EditorBuffer>(this), outsideReloadCue_.begin()),
               "outside reload cue");
}

QCoro::Task<> EditorBuffer::hideOutsideCueLater(QPointer<EditorBuffer> self, Token token) {
    if (!self)
        co_return;
    // Named before the await: GCC 12 mishandles temporaries inside an awaited condition.
    Sleeper *sleeper = self->fileSystems_.sleeper;
    const Duration pause = outsideReloadCueDuration;
    const bool slept = co_await sleeper->sleep(pause, token);
    if (!slept || !self)
        co_return;
    self->hideOutsideReloadCue();
}

void EditorBuffer::hideOutsideReloadCue() {
    outsideReloadCue_.cancel();
    assign(showsOutsideReload_, false, &EditorBuffer::showsOutsideReloadChanged);
}

void EditorBuffer::scheduleStatCheck() {
    ui::detach(statCheck(QPointer<EditorBuffer>(this), pendingStatCheck_.begin()), "stat check");
}

QCoro::Task<> EditorBuffer::statCheck(QPointer<EditorBuffer> self, Token token) {
    if (!self || !token.alive())
        co_return;
    std::shared_ptr<EditorBuffer> keep = self->shared_from_this();
    co_await keep->checkIfMoved();
}

QCoro::Task<> EditorBuffer::checkIfMoved() {
    if (!id_.machine || submitted_ || !seenOnDisk_) {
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
        auto look = [fileSystem, path = resolvedLocation_.path] { return fileSystem->stat(path); };
        stat = co_await offMain(*fileSystems_.background, std::move(look));
    } catch (const std::exception &) {
        co_return;
    }
    if (!self)
        co_return;
    SeenOnDisk now;
    if (stat && stat->kind != FileStat::Kind::missing)
        now.file = stat->stamp();
    if (seenOnDisk_ == now) {
        if (submitted_)
            co_await checkDisk();
        co_return;
    }
    co_await checkDisk();
}

} // namespace corvane::ui
