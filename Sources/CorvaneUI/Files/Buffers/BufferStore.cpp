// Opening files into shared buffers, holding and dropping them, and following the computers.
// Unsaved files and saving all at quit are in BufferStoreUnsaved.cpp.
#include "CorvaneUI/Files/Buffers/BufferStore.h"

#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QMimeDatabase>

namespace corvane::ui {

namespace {

// Used for files of this computer under a protected root; made marks files of another computer
// through setProtectedThere instead.
constexpr const char *protectedHere =
    "This file is part of an agent\u2019s own data, which Corvane never changes. It is open "
    "read-only.";

// The reason given when a coroutine resumes and finds the store destroyed, so the caller still
// gets a proper failure.
constexpr const char *windowClosed = "the window was closed";

} // namespace

// A read in flight, shared by every open of its key that arrives while it runs.
struct BufferStore::Opening {
    // Tells a late open whether to park or to take the result at once; the entry stays in opening_
    // for a short time after the read has ended.
    bool done = false;
    // Empty until done is set; open dereferences it without a test, so it must be filled before a
    // waiter is woken.
    std::optional<FileRead> result;
    std::vector<Park> waiting;
};

// Text starts at the size of the desktop's general font. The value is kept here so that reads and
// buffers made later use the current size, which setFontSize replaces.
BufferStore::BufferStore(FileSystems fileSystems, QObject *parent)
    : ObservableObject(parent), fileSystems_(std::move(fileSystems)),
      fontSize_(QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF()) {}

// Both maps are copied before the cleanup calls run. unfollowCard forgets the holder's card, so
// calling it while walking cards_ would change the map under the loop.
BufferStore::~BufferStore() {
    std::vector<Buffer> open;
    for (const auto &[key, buffer] : buffers_)
        open.push_back(buffer);
    for (const Buffer &buffer : open)
        unwatchFolder(*buffer);
    std::vector<Uuid> holders;
    for (const auto &[holder, card] : cards_)
        holders.push_back(holder);
    for (const Uuid &holder : holders)
        unfollowCard(holder);
}

// A key without a machine means this computer. The path is resolved first, so a link and its
// target lead to the same buffer.
BufferStore::Buffer BufferStore::buffer(const std::filesystem::path &url) const {
    return buffer(FileKey{std::nullopt, core::FilePaths::key(core::FilePaths::resolved(url))});
}

// A null answer means that no buffer is open under this key; open relies on that to decide whether
// to read the file.
BufferStore::Buffer BufferStore::buffer(const FileKey &key) const {
    auto found = buffers_.find(key);
    return found == buffers_.end() ? nullptr : found->second;
}

QCoro::Task<BufferStore::OpenedFile>
BufferStore::open(std::filesystem::path url, Uuid holder,
                  std::optional<std::filesystem::path> project) {
    // A project given as a path belongs to this computer, hence a location without a machine.
    std::optional<FileLocation> projectLocation;
    if (project)
        projectLocation = FileLocation{std::nullopt, project->string()};
    // The url travels beside the location so that the buffer made later keeps it; the overload for
    // locations passes none.
    return open(FileLocation{std::nullopt, url.string()}, std::optional(url), holder,
                std::move(projectLocation));
}

QCoro::Task<BufferStore::OpenedFile> BufferStore::open(FileLocation location, Uuid holder,
                                                       std::optional<FileLocation> project) {
    return open(std::move(location), std::nullopt, holder, std::move(project));
}

// Works without a followed model and for a computer the model can't name, so failure sentences can
// be built at any time.
std::string BufferStore::machineName(const MachineID &machine) const {
    if (machines_)
        if (std::optional<std::string> name = machines_->name(machine))
            return *name;
    return "its computer";
}

// Where a file to open lives: its file system and key; or, on another computer, a buffer already
// open at the same path; or why neither could be found.
struct BufferStore::Place {
    // Left empty when failure is set or when an open buffer was found, so it must not be used
    // before those two are ruled out.
    FileSystems::FileSystem fileSystem;
    FileKey key;
    // Set by locateThere alone; locateHere leaves it null, and open then looks the key up itself.
    Buffer open;
    std::optional<std::string> failure;
    static Place failed(std::string why) { return Place{{}, {}, nullptr, std::move(why)}; }
};

// The overloads end here. The steps are: find the resolved key, reuse an open buffer, else share
// one read, then turn the result into a failure, a card or a buffer. Each wait may end after the
// store was destroyed or after another open changed the maps, so both are looked at again before
// going on.
QCoro::Task<BufferStore::OpenedFile> BufferStore::open(FileLocation location,
                                                       std::optional<std::filesystem::path> url,
                                                       Uuid holder,
                                                       std::optional<FileLocation> project) {
    // Becomes null when the store is destroyed. After each co_await it must be tested before a
    // member is touched.
    QPointer<BufferStore> self(this);
    // The path as it was asked for, not the resolved one; failures and cards show this one.
    const std::filesystem::path working = url ? *url : std::filesystem::path(location.path);
    auto failed = [&](std::string underlying) {
        return OpenedFile{CorvaneError::fileNotOpened(working, std::move(underlying))};
    };
    // The holder is registered before the check is scheduled. The text on screen may be older than
    // the file, so an existing buffer looks at the disk without delay.
    auto reuse = [&](const Buffer &buffer) {
        buffer->noteProject(project);
        hold(buffer, holder);
        buffer->scheduleCheck(Duration::zero());
        return OpenedFile{buffer};
    };

    Place place;
    if (location.machine)
        place = co_await locateThere(location);
    else
        place = co_await locateHere(working);
    if (!self)
        co_return failed(windowClosed);
    // Failure is tested first because a failed place has an empty key, which must not reach the
    // lookups below.
    if (place.failure)
        co_return failed(std::move(*place.failure));
    if (place.open)
        co_return reuse(place.open);
    // Needed for files of this computer, which locateHere does not look up, and for a buffer that
    // another open made while this one was waiting.
    if (Buffer open = buffer(place.key))
        co_return reuse(open);

    std::shared_ptr<Opening> opening = co_await sharedRead(location, working, place);
    if (!self)
        co_return failed(windowClosed);
    // Compares the pointer as well as the key. Of several opens sharing a read, the first to get
    // here removes the entry; if a new read of the same key has started since, the later ones
    // leave it alone.
    if (auto found = opening_.find(place.key); found != opening_.end() && found->second == opening)
        opening_.erase(found);

    // A reference into the shared result, kept alive by the local opening even after its entry was
    // erased.
    const FileRead &read = *opening->result;
    if (const auto *error = std::get_if<FileRead::Failed>(&read.value))
        co_return OpenedFile{*error};
    if (const auto *card = std::get_if<FileCard>(&read.value)) {
        // The resolved location and the file system are kept with the card because followCard is
        // later given nothing but the holder's id.
        cardsRead_[holder] = ReadCard{*card, place.key.location(), place.fileSystem};
        co_return OpenedFile{*card};
    }
    if (const auto *refused = std::get_if<FileRead::Refused>(&read.value)) {
        // Only a file system of another computer refuses.
        const MachineID &machine = *location.machine;
        // The state is looked up now, after the read, so the sentence fits the connection as it is
        // when the failure is shown.
        co_return failed(
            MachineWording::cantOpen(*refused, machineName(machine), machineState(machine)));
    }
    const auto &text = std::get<FileRead::Text>(read.value);

    // Looks again because an open that shared the read may have come first. With two tabs opening
    // one file, the first makes the buffer and the second finds it here, so they edit the same
    // text.
    Buffer buffer = this->buffer(place.key);
    if (buffer)
        buffer->noteProject(project);
    else
        buffer = made(location, place.key, url, text, place.fileSystem, project);
    hold(buffer, holder);
    co_return OpenedFile{buffer};
}

// Gives the local file system and a key without a machine. It does not test whether the file
// exists; that comes out in the read.
QCoro::Task<BufferStore::Place> BufferStore::locateHere(std::filesystem::path working) {
    QPointer<BufferStore> self(this);
    Place place;
    place.fileSystem = fileSystems_.local;
    // Resolving looks at the disk: off the main thread, where a hung mount waits alone.
    auto resolve = [working] { return core::FilePaths::key(core::FilePaths::resolved(working)); };
    std::string resolved = co_await offMain(*fileSystems_.background, std::move(resolve));
    if (!self)
        co_return Place::failed(windowClosed);
    place.key = FileKey{std::nullopt, std::move(resolved)};
    co_return place;
}

// Looks among the open buffers first, then asks the computer to resolve the path. Failures are
// worded here, so open can pass them on as they are.
QCoro::Task<BufferStore::Place> BufferStore::locateThere(FileLocation location) {
    QPointer<BufferStore> self(this);
    const MachineID machine = *location.machine;
    const std::string wanted = core::FilePathText::trimmed(location.path);
    // Compares the path with both the one each buffer was opened by and its resolved one. As this
    // comes before the file system is asked for, a file already open can be shown again while its
    // computer is not connected.
    for (const auto &[bufferKey, buffer] : buffers_)
        if (bufferKey.machine == machine &&
            (core::FilePathText::trimmed(buffer->location().path) == wanted ||
             buffer->resolvedLocation().path == wanted))
            co_return Place{{}, bufferKey, buffer, std::nullopt};
    Place place;
    place.fileSystem = co_await fileSystems_.fileSystem(machine);
    if (!self)
        co_return Place::failed(windowClosed);
    // No file system means the computer can't be reached now, which is told as a
    // machineNotConnected error.
    if (!place.fileSystem)
        co_return Place::failed(
            MachineWording::cantOpen(ProjectFileError::machineNotConnected(machine),
                                     machineName(machine), machineState(machine)));
    std::string resolved;
    try {
        // Captures the file system and the path by value, so the work on the pool needs neither
        // the store nor this frame's variables.
        auto resolve = [fileSystem = place.fileSystem, path = location.path] {
            return fileSystem->resolve(path);
        };
        resolved = co_await offMain(*fileSystems_.background, std::move(resolve));
    } catch (const ProjectFileError &error) {
        if (!self)
            co_return Place::failed(windowClosed);
        co_return Place::failed(
            MachineWording::cantOpen(error, machineName(machine), machineState(machine)));
    } catch (const std::exception &error) {
        co_return Place::failed(underlyingText(error));
    }
    if (!self)
        co_return Place::failed(windowClosed);
    // The file system makes the key itself, from the path without the parts that trimmed removes,
    // as the key must match those of buffers already open.
    place.key = place.fileSystem->keyForResolved(core::FilePathText::trimmed(resolved));
    co_return place;
}

// One read per key at a time: an open that arrives while its key is read waits for that read.
QCoro::Task<std::shared_ptr<BufferStore::Opening>>
BufferStore::sharedRead(FileLocation location, std::filesystem::path working, Place place) {
    // There is no co_await between this lookup and the insertion below. Two opens on the main
    // thread therefore can't both miss the entry and start a second read.
    if (auto found = opening_.find(place.key); found != opening_.end()) {
        std::shared_ptr<Opening> opening = found->second;
        if (!opening->done) {
            Park park;
            opening->waiting.push_back(park);
            co_await park;
        }
        // Also reached without parking, when the read has ended but no open has removed the entry
        // yet.
        co_return opening;
    }
    auto opening = std::make_shared<Opening>();
    opening_[place.key] = opening;
    // The store's thread and the font are taken here, before the work leaves the main thread; read
    // is static and gets everything it needs as arguments.
    FileRead read = co_await BufferStore::read(
        working, location.machine, place.key.location(), place.fileSystem, fileSystems_.background,
        thread(), prepareDocument, EditorBuffer::font(fontSize_).toString());
    // The store may be gone by now: only the shared read is touched.
    opening->done = true;
    // Stored before the wakes below, since a woken open goes straight to the result.
    opening->result = std::move(read);
    for (const Park &waiter : opening->waiting)
        waiter.wake();
    co_return opening;
}

// A buffer made of a file just read: filed under its key, its folder watched.
BufferStore::Buffer BufferStore::made(const FileLocation &location, const FileKey &key,
                                      const std::optional<std::filesystem::path> &url,
                                      const FileRead::Text &text,
                                      const FileSystems::FileSystem &fileSystem,
                                      const std::optional<FileLocation> &project) {
    // The callbacks below capture this pointer rather than the store itself, because shared owners
    // can keep a buffer alive after the store is gone.
    QPointer<BufferStore> self(this);
    EditorBuffer::Creation creation;
    creation.location = location;
    creation.resolvedLocation = key.location();
    creation.key = key;
    creation.url = url;
    // The resolved path means something as a local path on this computer alone, so it stays unset
    // for another computer's file.
    if (!location.machine)
        creation.resolvedURL = std::filesystem::path(key.path);
    creation.data = text.data;
    creation.file = text.file;
    // The read's stat says it for this computer too: no permission test on the main thread.
    creation.isWritable = text.writable;
    creation.fontSize = fontSize_;
    creation.fileSystems = fileSystems_;
    creation.prepareDocument = prepareDocument;
    // Moves the prepared document out of the shared read. Opens that come later find the buffer in
    // open and don't arrive here while it is filed.
    if (text.document)
        creation.loaded = std::move(*text.document);
    if (location.machine) {
        // The stamp from this very read is what later stats are compared with, so a change made
        // just after it still shows up as a difference.
        creation.seenOnDisk = EditorBuffer::SeenOnDisk{text.stamp};
        creation.machineName = [self](const MachineID &machine) -> std::optional<std::string> {
            if (!self || !self->machines_)
                return std::nullopt;
            return self->machines_->name(machine);
        };
        // A buffer dropped earlier left its losses here in forget; handing them back keeps a
        // reopened file from telling them again.
        if (auto said = lossesSaid.find(key); said != lossesSaid.end())
            creation.lossesSaid = said->second;
    }
    Buffer buffer = std::make_shared<EditorBuffer>(std::move(creation));
    buffer->noteProject(project);
    // Tested on the resolved path, so a link placed elsewhere does not hide that its target is
    // protected.
    if (fileSystem->isUnderProtectedRoot(key.path)) {
        if (location.machine)
            buffer->setProtectedThere();
        else
            buffer->setProtectedReason(std::string(protectedHere));
    }
    if (location.machine) {
        buffer->setReadOnlyCause(fileSystem->readOnlyCause());
        buffer->setOpensThroughLink(text.throughLink);
    }
    insert(buffer);
    watchFolder(buffer, fileSystem);
    // The buffer owns this callback. A strong pointer inside it would make the buffer own itself
    // and never be freed.
    std::weak_ptr<EditorBuffer> weak = buffer;
    // A buffer with unsaved edits outlives its last holder, see dropIfUnneeded. Once saved it has
    // no reason to stay, and this is where it goes.
    buffer->onSaved = [self, weak] {
        if (auto held = weak.lock(); held && self)
            self->dropIfUnneeded(held);
    };
    return buffer;
}

QCoro::Task<BufferStore::FileRead>
BufferStore::read(std::filesystem::path url, std::optional<MachineID> machine,
                  FileLocation resolved, FileSystems::FileSystem fileSystem, Background *background,
                  QThread *documentThread, std::function<void(QTextDocument &)> prepareDocument,
                  QString textFont) {
    // All of it off the main thread: a read, perhaps a stat or two, and the text's document.
    auto work = [url, machine, resolved, fileSystem, documentThread, background,
                 prepareDocument = std::move(prepareDocument),
                 textFont = std::move(textFont)]() -> FileRead {
        auto failed = [&](std::string underlying) {
            return FileRead{CorvaneError::fileNotOpened(url, std::move(underlying))};
        };
        std::optional<FileReading> reading;
        try {
            // Reads no more than openLimit bytes; whether that was the whole file is asked further
            // down.
            reading = fileSystem->read(resolved.path, openLimit);
        } catch (const ProjectFileError &error) {
            // The error doesn't say what the entry is, so a stat picks the clearer sentence. If
            // that stat throws too, the general one is used.
            if (error.kind() == ProjectFileError::Kind::notRegular) {
                try {
                    std::optional<FileStat> stat = fileSystem->stat(resolved.path);
                    if (stat && stat->kind == FileStat::Kind::folder)
                        return failed("it is a folder");
                } catch (const std::exception &) {
                }
                return failed("it is not a regular file");
            }
            // Returned unworded for another computer: the sentence needs its name and state, which
            // open looks up on the main thread.
            if (machine)
                return FileRead{error};
            return failed(underlyingText(error));
        } catch (const std::exception &error) {
            return failed(underlyingText(error));
        }
        // An empty reading without an exception is how a missing file is reported.
        if (!reading)
            return failed("it does not exist");
        const std::string name = core::FilePathText::name(resolved.path);
        core::FileContentKind kind =
            core::FileContentKinds::classify(reading->data, name, reading->stat.size);
        // Text that was cut off at the limit becomes a card. A buffer made of it would hold only
        // the beginning of the file, and saving that would lose the rest.
        if (kind == core::FileContentKind::text && !reading->isWhole)
            kind = core::FileContentKind::tooLarge;
        if (kind != core::FileContentKind::text) {
            FileCard card;
            card.url = url;
            card.machine = machine;
            card.kind = kind;
            card.size = reading->stat.size;
            card.modifiedAt = core::dateOf(reading->stat.modified);
            card.typeDescription = typeDescription(resolved, name);
            return FileRead{card};
        }
        bool throughLink = false;
        // Equal paths can't involve a link, which spares the computer a stat. Different ones prove
        // nothing about the entry itself, so it has to report a link target; a failing stat leaves
        // the answer at false.
        if (machine && core::FilePathText::trimmed(url.string()) != resolved.path) {
            try {
                std::optional<FileStat> stat = fileSystem->stat(url.string());
                throughLink = stat && stat->symlinkTarget.has_value();
            } catch (const std::exception &) {
            }
        }
        FileRead::Text text;
        // Must come before the next line, which moves the bytes out of the reading.
        text.file = core::TextFile::decode(reading->data);
        text.data = std::move(reading->data);
        text.writable = reading->stat.isWritable;
        text.throughLink = throughLink;
        text.stamp = reading->stat.stamp();
        // Laying out the text here spares the main thread that work. The document is shared
        // because the whole result is copied between opens.
        text.document = std::make_shared<EditorBuffer::Loaded>(
            EditorBuffer::loadedDocument(text.file, documentThread, EditorBuffer::firstScreenFrom,
                                         background, prepareDocument, textFont));
        return FileRead{std::move(text)};
    };
    co_return co_await offMain(*background, std::move(work));
}

std::optional<std::string> BufferStore::typeDescription(const FileLocation &location,
                                                        const std::string &name) {
    const QMimeDatabase types;
    QMimeType type;
    if (location.isLocal()) {
        type = types.mimeTypeForFile(QString::fromStdString(location.path));
    } else {
        const QString extension = QFileInfo(QString::fromStdString(name)).suffix();
        // A name such as "Makefile" has no extension, and nothing else may be asked of the other
        // computer, so no type is told.
        if (extension.isEmpty())
            return std::nullopt;
        // Matched as a name of the extension alone: no pattern of a whole name may answer.
        const QList<QMimeType> named = types.mimeTypesForFileName(QStringLiteral("a.") + extension);
        // suffix gives the part after the last dot: "backup.tar.gz" is looked up as "a.gz" and
        // described as a gz file. If several types match, the first is taken.
        if (named.isEmpty())
            return std::nullopt;
        type = named.front();
    }
    // The database's default type is its answer when it knows none.
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty())
        return std::nullopt;
    return type.comment().toStdString();
}

// Holders form a set, so a tab that opens the same file twice counts once and a single release
// lets go of it.
void BufferStore::hold(const Buffer &buffer, const Uuid &holder) {
    holders_[buffer->id()].insert(holder);
}

// Goes through mutate, so that views reading buffers() are notified.
void BufferStore::insert(const Buffer &buffer) {
    mutate(
        buffers_, [&](auto &buffers) { buffers[buffer->id()] = buffer; },
        &BufferStore::buffersChanged);
}

// Letting go never loses edits: dropIfUnneeded keeps a buffer that is dirty, and its onSaved
// callback drops it later. A holder that isn't registered is ignored.
void BufferStore::release(const Buffer &buffer, const Uuid &holder) {
    if (auto found = holders_.find(buffer->id()); found != holders_.end())
        found->second.erase(holder);
    dropIfUnneeded(buffer);
}

// Asks about holders other than the given one, whether or not that one holds the buffer itself.
bool BufferStore::isHeldElsewhere(const Buffer &buffer, const Uuid &holder) const {
    auto found = holders_.find(buffer->id());
    if (found == holders_.end())
        return false;
    for (const Uuid &other : found->second)
        if (other != holder)
            return true;
    return false;
}

// Unlike release, this ends in forget without asking whether the buffer is dirty.
void BufferStore::discard(const Buffer &buffer, const Uuid &holder) {
    if (auto found = holders_.find(buffer->id()); found != holders_.end())
        found->second.erase(holder);
    auto found = holders_.find(buffer->id());
    // Others still show this buffer, so it stays and its text is replaced by the file's. The
    // reload runs on its own and is not waited for.
    if (found != holders_.end() && !found->second.empty()) {
        ui::detach(buffer->reloadFromDisk(), "reload of a discarded buffer");
        return;
    }
    forget(buffer);
}

// Both conditions must hold, no holder and no unsaved edits; forget itself tests neither.
void BufferStore::dropIfUnneeded(const Buffer &buffer) {
    auto found = holders_.find(buffer->id());
    if ((found != holders_.end() && !found->second.empty()) || buffer->isDirty())
        return;
    forget(buffer);
}

// Drops the buffer whoever holds it and whatever it contains. The key is a copy and the buffer
// isn't touched after the erase, which may release its last owner.
void BufferStore::forget(const Buffer &buffer) {
    const FileKey key = buffer->id();
    auto found = buffers_.find(key);
    // If the key now belongs to a different buffer, an old one must not take that buffer's entry,
    // watch and holders away. A second call for the same buffer ends here too.
    if (found == buffers_.end() || found->second != buffer)
        return;
    unwatchFolder(*buffer);
    // Saved while the buffer is still at hand; made reads it when a file of another computer is
    // opened again.
    if (!buffer->lossesSaid().isEmpty())
        lossesSaid[key] = buffer->lossesSaid();
    mutate(
        buffers_, [&](auto &buffers) { buffers.erase(key); }, &BufferStore::buffersChanged);
    holders_.erase(key);
}

void BufferStore::setFontSize(double size) {
    if (size == fontSize_)
        return;
    // Stored as well as handed out, since buffers made later start from this value.
    fontSize_ = size;
    for (const auto &[key, buffer] : buffers_)
        buffer->setFontSize(size);
}

// Resolves the path first, so a link into a protected root counts as protected. Without a local
// file system the answer is false.
bool BufferStore::isProtected(const std::filesystem::path &url) const {
    return fileSystems_.local && fileSystems_.local->isUnderProtectedRoot(
                                     core::FilePaths::key(core::FilePaths::resolved(url)));
}

// Following the same model again changes nothing, and null ends the following.
void BufferStore::follow(MachinesModel *machines) {
    if (machines_ == machines)
        return;
    machines_ = machines;
    if (!machines)
        return;
    QPointer<BufferStore> self(this);
    // The model may live longer than the store, so the callback tests its pointer and then counts
    // 0 unsaved files.
    machines->unsavedFileCount = [self](const MachineID &machine) {
        return self ? self->unsavedCount(machine) : 0;
    };
}

MachinesModel *BufferStore::machines() const {
    return machines_.data();
}

int BufferStore::unsavedCount(const MachineID &machine) const {
    int count = 0;
    for (const auto &[key, buffer] : buffers_)
        if (key.machine == machine && buffer->isDirty())
            ++count;
    return count;
}

// Nothing is returned both without a model and for a computer without a badge; the wording
// functions accept that.
std::optional<core::MachineState> BufferStore::machineState(const MachineID &machine) const {
    if (!machines_)
        return std::nullopt;
    const auto &badges = machines_->badges();
    auto found = badges.find(machine);
    if (found == badges.end())
        return std::nullopt;
    return found->second.state;
}

void BufferStore::checkFiles(const MachineID &machine) {
    for (const auto &[key, buffer] : buffers_)
        if (key.machine == machine)
            buffer->scheduleCheck(Duration::zero());
    // Holder ids are collected first, so that cards_ is not being walked while lookAtCard runs.
    std::vector<Uuid> cards;
    for (const auto &[holder, card] : cards_)
        if (card.read.resolved.machine == machine)
            cards.push_back(holder);
    for (const Uuid &holder : cards)
        lookAtCard(holder, Duration::zero());
}

// Collects the buffers before dropping them, since forget erases from the map that this loop
// walks.
void BufferStore::forgetFiles(const MachineID &machine) {
    std::vector<Buffer> gone;
    for (const auto &[key, buffer] : buffers_)
        if (key.machine == machine)
            gone.push_back(buffer);
    for (const Buffer &buffer : gone)
        forget(buffer);
    // Must follow the loop above: forget writes the losses of each dropped buffer into this map,
    // and clearing it earlier would leave entries for a computer that is gone.
    std::erase_if(lossesSaid, [&](const auto &entry) { return entry.first.machine == machine; });
    std::erase_if(unsaveableAtQuit, [&](const FileKey &key) { return key.machine == machine; });
}

} // namespace corvane::ui
