#pragma once

#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/Buffers/FileSystems.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/FileLocation.h"
#include "model/FileOperation.h"
#include "model/FileStat.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::ui {

class DefaultsStore;

// The one application-wide object behind every file panel and editor: the buffer store that
// every window shares, the file system of each computer, the two file settings all windows
// share (hidden files, the editor text size), the recently opened files, and the relay of every
// removal, move and changed entry, whichever window made it, to the store, the recent files and
// every live workspace (through its signals, which each workspace hears). Main thread.
class FileServices : public ObservableObject {
    Q_OBJECT
public:
    // A file an editor tab opened, newest first in `recent`.
    struct RecentFile {
        // For this computer the path as opened (links not resolved); for another computer the
        // trimmed path there.
        std::filesystem::path url;
        FileKey key;
        bool operator==(const RecentFile &) const = default;
    };

    static constexpr std::size_t recentLimit = 100;
    static constexpr const char *showHiddenFilesKey = "ShowHiddenFiles";

    // Without `defaults` the hidden-files switch is neither read nor kept. `textSize`: the
    // terminals' default size.
    FileServices(FileSystems fileSystems, DefaultsStore *defaults, double textSize,
                 QObject *parent = nullptr);
    ~FileServices() override;

    // What making a folder does with a folder that is already there.
    enum class ExistingFolder {
        // Refused with ProjectFileError::exists: a new folder of the file panel.
        refused,
        // As good as made: a typed folder a session is to start in.
        accepted,
    };
    // Makes the folder at `path` on the computer (this one for none), with any missing folders
    // above it; the blocking calls run off the main thread. Throws what the file system throws,
    // ProjectFileError::machineNotConnected for a computer without a file system now.
    QCoro::Task<FileStat> createFolder(std::optional<MachineID> machine, std::string path,
                                       ExistingFolder existing) const;

    BufferStore &buffers() { return *buffers_; }
    const BufferStore &buffers() const { return *buffers_; }
    const FileSystems &fileSystems() const { return fileSystems_; }
    // This computer's for none; a computer's own, none when it has none now.
    QCoro::Task<FileSystems::FileSystem> fileSystem(std::optional<MachineID> machine) const;

    bool showsHiddenFiles() const {
        return track(showsHiddenFiles_, &FileServices::showsHiddenFilesChanged);
    }
    void setShowsHiddenFiles(bool shows);
    double textSize() const { return track(textSize_, &FileServices::textSizeChanged); }
    void setTextSize(double size);
    std::function<void()> onTextSizeChange;

    const std::vector<RecentFile> &recent() const { return recent_; }
    // The recent files of this computer.
    std::vector<std::filesystem::path> recentFiles() const;
    // `key`: the file's identity when the opener knows it (its resolved path); else a file of
    // this computer is resolved here, and one of another computer takes its open buffer's key.
    void noteOpened(const FileLocation &file, std::optional<FileKey> key = std::nullopt);

    // Tells every workspace (`entryWasRemoved`) while the buffers at or under the entry are
    // still in the store, then forgets them and the recent files there.
    void entryRemoved(const FileRemoval &removal, const FileLocation &listed,
                      const core::ProjectFileSystem &fileSystem);
    // Refiles the buffers, tells every workspace (`entryWasMoved`), then moves the recent files.
    void entryMoved(const FileMove &move, const FileLocation &listedFrom,
                    const FileLocation &listedTo, const core::ProjectFileSystem &fileSystem);
    // An entry was made or removed on the computer (this one for none): every workspace's trees
    // there hear of it (`entryChanged`).
    void noteEntryChanged(const std::optional<MachineID> &machine, const std::string &path);

Q_SIGNALS:
    void showsHiddenFilesChanged();
    void textSizeChanged();
    // `buffers`: those at or under the removed entry, about to be forgotten.
    void entryWasRemoved(const FileRemoval &removal, const FileLocation &listed,
                         const std::vector<BufferStore::Buffer> &buffers,
                         const core::ProjectFileSystem &fileSystem);
    // `refiled`: the buffers the move refiled, by their old keys.
    void entryWasMoved(const FileMove &move, const FileLocation &listedFrom,
                       const FileLocation &listedTo,
                       const std::unordered_map<FileKey, BufferStore::Buffer> &refiled,
                       const core::ProjectFileSystem &fileSystem);
    void entryChanged(const std::optional<MachineID> &machine, const std::string &path);

private:
    void note(RecentFile file);

    FileSystems fileSystems_;
    std::unique_ptr<BufferStore> buffers_;
    DefaultsStore *defaults_;
    bool showsHiddenFiles_ = false;
    double textSize_;
    std::vector<RecentFile> recent_;
};

} // namespace corvane::ui
