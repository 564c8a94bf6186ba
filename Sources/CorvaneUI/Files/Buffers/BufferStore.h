#pragma once

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Buffers/FileCard.h"
#include "CorvaneUI/Files/Buffers/FileSystems.h"
#include "CorvaneUI/Files/Buffers/UnsavedFilesPrompt.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/Files/TextFile.h"

#include "model/Bytes.h"
#include "model/CorvaneError.h"
#include "model/FileLocation.h"
#include "model/FileStat.h"
#include "model/ProjectFileError.h"
#include "model/ProjectFileEvent.h"
#include "model/SaveOutcome.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace corvane::core {
struct MachineState;
} // namespace corvane::core

namespace corvane::ui {

class MachinesModel;

// The application's one store of editor buffers: a file open in several tabs, in one window or
// in several, has exactly one buffer (one text, one undo history, one save). Tabs hold buffers
// by their holder ids; a buffer no tab holds and without unsaved edits is dropped, and so is one
// whose file or computer goes away. Main thread.
class BufferStore : public ObservableObject {
    Q_OBJECT
public:
    using Buffer = std::shared_ptr<EditorBuffer>;

    // What reading a file for opening found.
    struct FileRead {
        struct Text {
            Bytes data;
            core::TextFile file;
            bool writable = true;
            // Only ever true for a file on another computer.
            bool throughLink = false;
            FileStamp stamp;
            // The text laid into a document in the background, for the buffer made of it to
            // take; shared, like the whole read, by the opens that wait for it.
            std::shared_ptr<EditorBuffer::Loaded> document;
        };
        // Always fileNotOpened.
        using Failed = CorvaneError;
        // A file system of another computer refused the read.
        using Refused = ProjectFileError;
        std::variant<Text, FileCard, Failed, Refused> value;
    };

    // What an open gives the tab.
    struct OpenedFile {
        std::variant<Buffer, FileCard, CorvaneError> value;
        const Buffer *buffer() const { return std::get_if<Buffer>(&value); }
    };

    // A file over this is shown as a card; a disk check reads no more than this.
    static constexpr std::int64_t openLimit = core::FileContentKinds::openLimit;

    explicit BufferStore(FileSystems fileSystems, QObject *parent = nullptr);
    ~BufferStore() override;

    // The open buffers; every insertion and removal notifies.
    const std::unordered_map<FileKey, Buffer> &buffers() const {
        return track(buffers_, &BufferStore::buffersChanged);
    }
    // The buffer of a file on this computer, under its resolved path; never reads the disk.
    Buffer buffer(const std::filesystem::path &url) const;
    Buffer buffer(const FileKey &key) const;

    // Opens a file into a buffer held by `holder` (one read per key at a time, shared by every
    // open that arrives meanwhile), or into a card or a failure.
    QCoro::Task<OpenedFile> open(std::filesystem::path url, Uuid holder,
                                 std::optional<std::filesystem::path> project);
    QCoro::Task<OpenedFile> open(FileLocation location, Uuid holder,
                                 std::optional<FileLocation> project);

    void release(const Buffer &buffer, const Uuid &holder);
    bool isHeldElsewhere(const Buffer &buffer, const Uuid &holder) const;
    // Throws the edits away: other holders see the file as it is on disk.
    void discard(const Buffer &buffer, const Uuid &holder);
    void dropIfUnneeded(const Buffer &buffer);
    void forget(const Buffer &buffer);

    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    // Whether a file of this computer lies in the agents' own data.
    bool isProtected(const std::filesystem::path &url) const;

    // The computers model; weak.
    void follow(MachinesModel *machines);
    MachinesModel *machines() const;
    int unsavedCount(const MachineID &machine) const;
    std::optional<core::MachineState> machineState(const MachineID &machine) const;
    // A computer's connection came back: its buffers and cards look at their files at once.
    void checkFiles(const MachineID &machine);
    // A computer was removed: its buffers go, edits and all.
    void forgetFiles(const MachineID &machine);

    // Unsaved files and quitting.
    std::vector<Buffer> unsavedBuffers() const;
    // The question at quit; none without unsaved buffers. Marks the ones that can't be saved
    // now, which saveAll passes over.
    std::optional<UnsavedFilesPrompt> quitPrompt();
    struct SaveAllResult {
        bool allSaved = true;
        std::optional<std::string> sentence;
    };
    // Saves every unsaved buffer that needs no question, stopping at the first that fails.
    QCoro::Task<SaveAllResult> saveAll();
    std::unordered_set<FileKey> unsaveableAtQuit;

    // Readies each new buffer's document for the views; set once by the views' side. It may
    // run on the pool, on a document no other thread touches meanwhile.
    std::function<void(QTextDocument &)> prepareDocument;

    // Losses already told for files whose buffer was dropped.
    std::unordered_map<FileKey, SaveLoss> lossesSaid;

    // ---- Moves (BufferStoreMoves.cpp) ----

    // Refiles the buffers at or under a moved entry under their new paths and keys, with their
    // holders and remembered losses; answers each refiled buffer by its old key. A buffer whose
    // new key holds another open buffer stays where it was.
    std::unordered_map<FileKey, Buffer> move(const FileMove &move, const std::string &listedFrom,
                                             const std::string &listedTo,
                                             const core::ProjectFileSystem &fileSystem);
    // The first open buffer a move would replace: at or under its target, not under its source.
    Buffer bufferInTheWay(const FileMove &move, const core::ProjectFileSystem &fileSystem) const;
    // The open buffers of that file system at or under the path.
    std::vector<Buffer> buffers(const std::string &under,
                                const core::ProjectFileSystem &fileSystem) const;

    // ---- Folder watches (BufferStoreWatches.cpp) ----

    // What one file event says about a watch: look at all of its files, or at those named (the
    // match keys of files directly in the watched folder).
    struct FolderHint {
        bool whole = false;
        std::unordered_set<std::string> names;
        bool operator==(const FolderHint &) const = default;
    };
    // What the event says about the watch of `folder` (the watch key's path); none when nothing
    // concerns it. `folding`: paths are compared without letter case.
    static std::optional<FolderHint> hint(const ProjectFileEvent &event, const std::string &folder,
                                          bool folding);
    // Files of this computer are watched one watch per folder, files of another computer one
    // watch per file; every buffer that maps to a watch shares it. Registers the buffer and starts
    // its watch when none runs for its key, whose buffers look at their files once it is in
    // place; never watches the home folder or a folder above it.
    void watchFolder(const Buffer &buffer, const FileSystems::FileSystem &fileSystem);
    // Unregisters the buffer; its watch stops with the last buffer that uses it.
    void unwatchFolder(const EditorBuffer &buffer);
    // The buffers concerned look at their files: this computer's after a short debounce.
    void receive(const FolderHint &hint, const FileKey &folder);
    // Every buffer of the watch looks at its file at once.
    void checkFolder(const FileKey &folder);
    static constexpr auto watchDebounce = std::chrono::milliseconds(120);
    // The watch keys with a watch filed (running, or ended and kept until its last buffer goes).
    std::vector<FileKey> watchKeys() const;
    // The watch key a buffer is registered under; none when it is not registered.
    std::optional<FileKey> watchKey(const EditorBuffer &buffer) const;

    // ---- Cards (BufferStoreCards.cpp) ----

    // The card an open last handed to a holder is followed once the holder shows it, through the
    // watch that the buffers of its folder (of the file itself on another computer) share: after
    // each change the watch tells of, the file's size and time are looked at, and when they no
    // longer match the card's, `cardFileChanged` tells the holder, whose tab reads the file again.
    void followCard(const Uuid &holder);
    // Forgets the holder's card, and ends its watch with the watch's last user.
    void unfollowCard(const Uuid &holder);

Q_SIGNALS:
    void buffersChanged();
    void cardFileChanged(Uuid holder);

private:
    // A buffer of this computer reads its file again; one of another computer reads it only
    // when its stat says it changed since the buffer read it.
    void lookAgain(const FileKey &key, const Buffer &buffer, Duration debounce);
    Buffer made(const FileLocation &location, const FileKey &key,
                const std::optional<std::filesystem::path> &url, const FileRead::Text &text,
                const FileSystems::FileSystem &fileSystem,
                const std::optional<FileLocation> &project);
    QCoro::Task<OpenedFile> open(FileLocation location, std::optional<std::filesystem::path> url,
                                 Uuid holder, std::optional<FileLocation> project);
    struct Place;
    // Where a file of this computer lives, resolved off the main thread.
    QCoro::Task<Place> locateHere(std::filesystem::path working);
    // Where a file of another computer lives, asked of its file system.
    QCoro::Task<Place> locateThere(FileLocation location);
    struct Opening;
    QCoro::Task<std::shared_ptr<Opening>> sharedRead(FileLocation location,
                                                     std::filesystem::path working, Place place);
    static QCoro::Task<FileRead> read(std::filesystem::path url, std::optional<MachineID> machine,
                                      FileLocation resolved, FileSystems::FileSystem fileSystem,
                                      Background *background, QThread *documentThread,
                                      std::function<void(QTextDocument &)> prepareDocument,
                                      QString textFont);
    // The desktop's name of a card's file type: on this computer from the MIME database, which
    // may look into the file; on another from the name's extension alone, so that nothing is
    // asked of that computer. None when the database knows no type for it. Off the main thread.
    static std::optional<std::string> typeDescription(const FileLocation &location,
                                                      const std::string &name);
    void hold(const Buffer &buffer, const Uuid &holder);
    // The followed model's name for the computer, else "its computer".
    std::string machineName(const MachineID &machine) const;
    void insert(const Buffer &buffer);

    struct Watched {
        FileKey folder;
        std::string file;
    };
    struct Watch;
    // The watch that covers a file, by its resolved location.
    static Watched watchOf(const FileLocation &resolved, const core::ProjectFileSystem &fileSystem);
    // Starts the watch unless one is filed for it, or it would watch what is never watched.
    void startWatchIfNone(const Watched &watched, const FileLocation &resolved,
                          const FileSystems::FileSystem &fileSystem);
    void startWatch(const FileKey &folder, const std::string &path,
                    const FileSystems::FileSystem &fileSystem);
    // Stops the watch once no buffer and no card uses it.
    void stopWatchIfUnused(const FileKey &folder);
    // The shared file system behind a reference, when the store already holds it.
    FileSystems::FileSystem owning(const core::ProjectFileSystem &fileSystem) const;
    static QCoro::Task<> watchLater(QPointer<BufferStore> self,
                                    std::vector<std::weak_ptr<EditorBuffer>> buffers,
                                    std::optional<MachineID> machine);
    static QCoro::Task<> follow(QPointer<BufferStore> self, std::shared_ptr<Watch> watch,
                                FileKey folder, bool folding);

    // A card as it was read: the file it describes, with its links resolved.
    struct ReadCard {
        FileCard card;
        FileLocation resolved;
        FileSystems::FileSystem fileSystem;
    };
    struct FollowedCard {
        ReadCard read;
        Watched watched;
        TaskSlot look;
    };
    void lookAtCard(const Uuid &holder, Duration debounce);
    static QCoro::Task<> lookAtCard(QPointer<BufferStore> self, Uuid holder, Token token,
                                    Duration after);

    std::unordered_map<FileKey, Buffer> buffers_;
    // By holder: the cards handed out, and those of them shown (nodes stay where they are made).
    std::unordered_map<Uuid, ReadCard> cardsRead_;
    std::unordered_map<Uuid, FollowedCard> cards_;
    std::unordered_map<FileKey, std::unordered_set<Uuid>> holders_;
    std::unordered_map<FileKey, std::shared_ptr<Watch>> watches_;
    std::unordered_map<FileKey, Watched> watched_;
    FileSystems fileSystems_;
    std::unordered_map<FileKey, std::shared_ptr<Opening>> opening_;
    double fontSize_;
    QPointer<MachinesModel> machines_;
};

} // namespace corvane::ui
