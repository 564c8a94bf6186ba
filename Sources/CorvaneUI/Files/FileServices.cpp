/*
 * Applies changes to the file state that windows share and passes them on. The two settings go
 * through setters that signal a change, and opened files enter a newest-first list in which a
 * file's key, not its path, decides what counts as the same file. Removals and moves run in a
 * fixed order through the buffer store, the signal's listeners and the recent list, so that
 * listeners get the affected buffers before the recent list changes.
 */
#include "CorvaneUI/Files/FileServices.h"

#include "CorvaneUI/Platform/DefaultsStore.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"

#include <algorithm>

namespace corvane::ui {

FileServices::FileServices(FileSystems fileSystems, DefaultsStore *defaults, double textSize,
                           QObject *parent)
    : ObservableObject(parent), fileSystems_(std::move(fileSystems)),
      buffers_(std::make_unique<BufferStore>(fileSystems_)), defaults_(defaults),
      textSize_(textSize) {
    // Hidden files show when there is no store and also when nothing is stored under the key; the
    // header's false does not outlast construction.
    showsHiddenFiles_ = true;
    if (defaults_)
        showsHiddenFiles_ = defaults_->boolean(showHiddenFilesKey).value_or(true);
    buffers_->setFontSize(textSize);
}

FileServices::~FileServices() = default;

QCoro::Task<FileSystems::FileSystem>
FileServices::fileSystem(std::optional<MachineID> machine) const {
    return fileSystems_.fileSystem(std::move(machine));
}

// The setting is written even when the value in memory stays the same, unlike setTextSize, which
// stops at an equal value.
void FileServices::setShowsHiddenFiles(bool shows) {
    assign(showsHiddenFiles_, shows, &FileServices::showsHiddenFilesChanged);
    if (defaults_)
        defaults_->setBoolean(showHiddenFilesKey, shows);
}

void FileServices::setTextSize(double size) {
    if (!assign(textSize_, size, &FileServices::textSizeChanged))
        return;
    // The buffers take the new size before the callback runs, so code called from it finds them
    // updated.
    buffers_->setFontSize(size);
    if (onTextSizeChange)
        onTextSizeChange();
}

std::vector<std::filesystem::path> FileServices::recentFiles() const {
    std::vector<std::filesystem::path> files;
    for (const RecentFile &file : recent_)
        if (!file.key.machine)
            files.push_back(file.url);
    return files;
}

// Dropping the entry with the same key first makes reopening a file move it to the front, with the
// path used this time. A new key on a full list makes 101 entries, and the cut back to 100 drops
// the oldest.
void FileServices::note(RecentFile file) {
    std::erase_if(recent_, [&](const RecentFile &entry) { return entry.key == file.key; });
    recent_.insert(recent_.begin(), std::move(file));
    if (recent_.size() > recentLimit)
        recent_.resize(recentLimit);
}

void FileServices::noteOpened(const FileLocation &file, std::optional<FileKey> key) {
    const std::string trimmed = core::FilePathText::trimmed(file.path);
    if (!file.machine) {
        // The path as opened, links kept; the key with them resolved, so that one file reached
        // by two paths keeps one entry.
        const std::filesystem::path url = std::filesystem::path(file.path).lexically_normal();
        note({url,
              key ? *key
                  : FileKey{std::nullopt, core::FilePaths::key(core::FilePaths::resolved(url))}});
        return;
    }
    // The trimmed path is only a fallback identity. An open buffer at that path lends its own key,
    // which may differ from the path.
    if (!key) {
        key = FileKey{file.machine, trimmed};
        for (const auto &[bufferKey, buffer] : buffers_->buffers())
            if (bufferKey.machine == file.machine && buffer->location().path == trimmed) {
                key = bufferKey;
                break;
            }
    }
    note({std::filesystem::path(trimmed), *key});
}

void FileServices::entryRemoved(const FileRemoval &removal, const FileLocation &listed,
                                const core::ProjectFileSystem &fileSystem) {
    const std::optional<MachineID> machine = fileSystem.machine();
    // Collected once into a local list, which serves both the signal and the loop that takes the
    // buffers out of the store.
    const std::vector<BufferStore::Buffer> doomed = buffers_->buffers(removal.path, fileSystem);
    Q_EMIT entryWasRemoved(removal, listed, doomed, fileSystem);
    for (const BufferStore::Buffer &buffer : doomed)
        buffers_->forget(buffer);
    // An entry holds two paths, so the key is tested against the removed path and the path as
    // opened against the listed one; either match drops it. The computer is compared first because
    // the same path can exist on several.
    std::erase_if(recent_, [&](const RecentFile &entry) {
        return entry.key.machine == machine &&
               (fileSystem.isAtOrUnder(entry.key.path, removal.path) ||
                fileSystem.isAtOrUnder(entry.url.string(), listed.path));
    });
}

void FileServices::entryMoved(const FileMove &move, const FileLocation &listedFrom,
                              const FileLocation &listedTo,
                              const core::ProjectFileSystem &fileSystem) {
    const std::optional<MachineID> machine = fileSystem.machine();
    const auto refiled = buffers_->move(move, listedFrom.path, listedTo.path, fileSystem);
    Q_EMIT entryWasMoved(move, listedFrom, listedTo, refiled, fileSystem);
    for (RecentFile &entry : recent_) {
        if (entry.key.machine != machine)
            continue;
        // The path as opened tries the listed locations first and the key tries the move's own
        // paths first; each falls back to the other pair. With /a moved to /b, an entry at
        // /a/x.txt becomes /b/x.txt.
        std::optional<std::string> url =
            fileSystem.rebased(entry.url.string(), listedFrom.path, listedTo.path);
        if (!url)
            url = fileSystem.rebased(entry.url.string(), move.from, move.to);
        std::optional<std::string> key = fileSystem.rebased(entry.key.path, move.from, move.to);
        if (!key)
            key = fileSystem.rebased(entry.key.path, listedFrom.path, listedTo.path);
        if (!url && !key)
            continue;
        // When only one of the two paths was affected, the other is carried over unchanged. The
        // entry keeps its place in the list.
        entry = RecentFile{std::filesystem::path(url ? *url : entry.url.string()),
                           FileKey{machine, key ? *key : entry.key.path}};
    }
}

void FileServices::noteEntryChanged(const std::optional<MachineID> &machine,
                                    const std::string &path) {
    Q_EMIT entryChanged(machine, path);
}

} // namespace corvane::ui
