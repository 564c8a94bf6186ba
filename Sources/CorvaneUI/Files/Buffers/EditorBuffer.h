#pragma once

#include "CorvaneUI/Files/Buffers/EditorBufferView.h"
#include "CorvaneUI/Files/Buffers/FileSystems.h"
#include "CorvaneUI/Files/Buffers/SaveAnswers.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/Park.h"

#include "CorvaneCore/Files/MarkdownHighlighter.h"
#include "CorvaneCore/Files/TextFile.h"

#include "model/Bytes.h"
#include "model/CorvaneError.h"
#include "model/FileLocation.h"
#include "model/FileStat.h"
#include "model/FolderListing.h"
#include "model/ProjectFileError.h"
#include "model/SaveOutcome.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTextDocument>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QFont;
class QThread;

namespace corvane::ui {

// One open text file, shared by every editor tab that shows it in any window: the buffer owns
// the one QTextDocument that all those views lay out (so typing in one shows in the others and
// one undo history covers them all), the text last read or saved, and the state of saving and
// of watching the file for outside changes. The buffer store makes buffers, one per file key;
// views only refer to them.
//
// The document is loaded and read through BufferText only: it keeps each line's own terminator,
// so that a file opened and saved unchanged is written back byte for byte. Every offset a buffer
// gives or takes (spans, selections, places) is a position in the document: UTF-16 units, one
// per line break whatever the terminator was on disk.
//
// Main thread; background work (highlighting, disk checks, cue timers) holds the buffer weakly.
class EditorBuffer : public ObservableObject, public std::enable_shared_from_this<EditorBuffer> {
    Q_OBJECT
public:
    // The outside change the buffer has not taken in.
    struct Conflict {
        // None: the file was deleted.
        std::optional<Bytes> changed;
        static Conflict deleted() { return {}; }
        bool isDeleted() const { return !changed; }
        bool operator==(const Conflict &) const = default;
    };
    // What a file on another computer last looked like; none: no file.
    struct SeenOnDisk {
        std::optional<FileStamp> file;
        bool operator==(const SeenOnDisk &) const = default;
    };

    struct SaveResult {
        enum class Kind {
            needsHardLinkConfirmation,
            failed,
            unreachable,
            saved,
            needsOverwriteConfirmation,
            notEditable,
            needsACLConfirmation,
            unknown,
        };
        Kind kind = Kind::saved;
        std::int64_t linkCount = 0;
        // For `failed`: always fileNotSaved with the buffer's URL.
        std::optional<CorvaneError> error;
        // For `unreachable`.
        std::optional<ProjectFileError> unreachableError;

        static SaveResult of(Kind kind) { return {kind, 0, std::nullopt, std::nullopt}; }
        bool operator==(const SaveResult &) const = default;
    };

    // What the buffer shows after a save of a file on another computer.
    struct SaveCue {
        enum class Kind { saved, notSaved, checking, didNotLand, changedSince };
        Kind kind = Kind::saved;
        // For `saved`: what the save newly did not keep.
        SaveLoss newlyLost;
        // For `notSaved`.
        std::optional<ProjectFileError> error;
        bool operator==(const SaveCue &) const = default;
    };

    // A save sent whose answer never came.
    struct SubmittedRevision {
        Bytes data;
        // SHA-256 of `data`, 64 lower-case hexadecimal digits.
        std::string digest;
        std::string text;
        SubmittedRevision(Bytes data, std::string text);
        bool operator==(const SubmittedRevision &) const = default;
    };

    // What one edit changed, in document positions: from `position`, `removed` units gave way
    // to `added` new ones.
    struct TextSpan {
        int position = 0;
        int removed = 0;
        int added = 0;
        bool operator==(const TextSpan &) const = default;
    };

    struct WholeDocument;
    // What the reading thread makes of a file's text for a new buffer.
    struct Loaded {
        std::unique_ptr<QTextDocument> document;
        // The document's raw text, read out where the document was made.
        QString raw;
        // The document holds only the first lines of a large text: the buffer shows them
        // read-only while it builds the whole document in the background, then puts that in
        // their place.
        bool firstScreen = false;
        // The whole text's length in document positions, and its number of lines.
        qsizetype length = 0;
        qsizetype lines = 0;
        // For a first screen: the whole document, built on the pool from the moment the text
        // was read; none: the buffer starts building it itself.
        std::shared_ptr<WholeDocument> whole;
        // For a whole document, what its text was found to hold beside it (none: not looked
        // for; the main thread looks): where its raw text has U+2028 and U+0085, which the
        // views number as lines, and whether it has a run long enough that its lines need
        // measuring.
        std::optional<std::vector<int>> innerBreaks;
        std::optional<bool> longRun;
    };
    // The whole document of a text opened with its first screen, and its raw text, made on
    // two of the pool's threads at once; `built` holds them once `done` is woken.
    struct WholeDocument {
        Park done;
        Loaded built;
        std::atomic<int> unfinished{2};
    };

    struct Creation {
        FileLocation location;
        FileLocation resolvedLocation;
        FileKey key;
        // None: file URLs of the two paths.
        std::optional<std::filesystem::path> url;
        std::optional<std::filesystem::path> resolvedURL;
        // The bytes read; none when the file is believed absent.
        std::optional<Bytes> data;
        core::TextFile file;
        // None when the file system did not say (this computer's files are then tested).
        std::optional<bool> isWritable;
        double fontSize = 0;
        FileSystems fileSystems;
        // Readies a new document for the views (their layout) before any text goes in, or for
        // a large text's whole document after, on the pool where that is built.
        std::function<void(QTextDocument &)> prepareDocument;
        // The file's text laid into a document by `loadedDocument` off the main thread; no
        // document: the buffer lays it in itself.
        Loaded loaded;
        // For a file on another computer: what it looked like when it was read, the losses its
        // saves were already said to make (kept while it was closed), and how its computer is
        // named (none until the store says).
        std::optional<SeenOnDisk> seenOnDisk;
        SaveLoss lossesSaid;
        std::function<std::optional<std::string>(const MachineID &)> machineName;
    };

    static constexpr std::int64_t highlightLimit = 262144;
    static constexpr auto highlightPause = std::chrono::milliseconds(60);
    static constexpr auto saveCueDuration = std::chrono::seconds(4);
    static constexpr auto outsideReloadCueDuration = std::chrono::seconds(4);
    static constexpr const char *reloadActionName = "Reload from Disk";
    static constexpr const char *readOnlyOnDisk = "This file is read-only on disk.";
    static constexpr const char *cannotHoldReason =
        "This file holds characters the editor cannot keep as they are, so it is open read-only.";
    // The longest line, in UTF-16 units, that still opens for editing: the text layout lays a
    // whole line out again on every keystroke, so a longer one (minified JSON) would freeze the
    // window. Such a file opens read-only and says why.
    static constexpr int longestEditableLine = 20000;
    static constexpr const char *longLineReason =
        "This file has a line of more than 20,000 characters, too long to edit here without "
        "freezing the window, so it is open read-only.";
    static constexpr const char *grownText = "the file is now larger than the editor opens";

    explicit EditorBuffer(Creation creation);

    // A text from this many bytes opens with its first screen first: a document of
    // `firstScreenLines` lines is quick to build and to show, and the window need not wait the
    // good part of a second Qt takes to build one block per line of the whole text.
    static constexpr std::size_t firstScreenFrom = 1024 * 1024;
    static constexpr int firstScreenLines = 400;

    // A new document holding the file's text as a buffer's document holds it (its first screen
    // only for a text from `from` bytes), with no layout and no font yet, handed to `thread`.
    // Runs on any thread: the window should not wait for it. Given a pool, a first screen's
    // whole document is begun on it at once, readied there with `prepare` (a creation's
    // `prepareDocument`) and the text font described by `font` (QFont::toString of the
    // buffer's `font`): a font is made there from it, as fonts are not shared between threads.
    static Loaded loadedDocument(const core::TextFile &file, QThread *thread,
                                 std::size_t from = firstScreenFrom,
                                 Background *background = nullptr,
                                 std::function<void(QTextDocument &)> prepare = {},
                                 QString font = {});
    ~EditorBuffer() override;

    // Identity and location.
    const FileKey &id() const { return state_.id; }
    const FileLocation &location() const {
        return track(state_.location, &EditorBuffer::locationChanged);
    }
    const FileLocation &resolvedLocation() const {
        return track(state_.resolvedLocation, &EditorBuffer::locationChanged);
    }
    const std::filesystem::path &url() const {
        return track(state_.url, &EditorBuffer::locationChanged);
    }
    const std::filesystem::path &resolvedURL() const {
        return track(state_.resolvedURL, &EditorBuffer::locationChanged);
    }
    bool isMarkdown() const { return track(state_.isMarkdown, &EditorBuffer::isMarkdownChanged); }
    const FileSystems &fileSystems() const { return state_.fileSystems; }
    // The last path component of the URL.
    std::string displayName() const;
    // None for this computer.
    const std::optional<MachineID> &machine() const { return state_.id.machine; }

    // The shared document. Its own undo stack is the buffer's undo history. Replaced once, for a
    // buffer opened with its first screen only, by the whole one (see `isFirstScreen`).
    QTextDocument &document() const { return *state_.document; }
    // The document holds only the text's first lines, shown read-only while the whole document
    // is built; then it is replaced, `firstScreenChanged` is emitted, and never again. Nothing
    // edits, saves, reloads or highlights the buffer until then: those wait.
    bool isFirstScreen() const {
        return track(state_.isFirstScreen, &EditorBuffer::firstScreenChanged);
    }
    // The text's length in document positions, also while only its first screen is laid out.
    qsizetype length() const;
    // The text's number of lines, likewise: the line-number ruler is as wide as the whole text
    // needs from the first screen on.
    qsizetype lineCount() const;
    // The text in the file's own line terminators (a CRLF file's lines end in LF here, as
    // TextFile keeps them).
    std::string text() const;
    const core::TextFormat &format() const {
        return track(state_.format, &EditorBuffer::formatChanged);
    }

    // Read-only state.
    bool isEditable() const { return !readOnlyReason(); }
    std::optional<std::string> readOnlyReason() const;
    void setProtectedReason(std::optional<std::string> reason);
    void setProtectedThere();
    const std::optional<ReadOnlyCause> &readOnlyCause() const {
        return track(state_.readOnlyCause, &EditorBuffer::readOnlyChanged);
    }
    void setReadOnlyCause(std::optional<ReadOnlyCause> cause);

    // Dirty, conflict and saving state.
    bool isDirty() const { return track(state_.isDirty, &EditorBuffer::isDirtyChanged); }
    const std::optional<Conflict> &conflict() const {
        return track(state_.conflict, &EditorBuffer::conflictChanged);
    }
    bool conflictKept() const { return track(state_.conflictKept, &EditorBuffer::conflictChanged); }
    // What the saves of this buffer were already said not to keep.
    const SaveLoss &lossesSaid() const { return state_.lossesSaid; }
    const std::optional<SaveCue> &saveCue() const {
        return track(state_.saveCue, &EditorBuffer::saveCueChanged);
    }
    bool showsOutsideReload() const {
        return track(state_.showsOutsideReload, &EditorBuffer::showsOutsideReloadChanged);
    }
    bool opensThroughLink() const {
        return track(state_.opensThroughLink, &EditorBuffer::opensThroughLinkChanged);
    }
    void setOpensThroughLink(bool through);
    // The project folder the file was first opened from.
    const std::optional<FileLocation> &project() const { return state_.project; }
    // Keeps the first project folder the file is opened from.
    void noteProject(const std::optional<FileLocation> &project);
    // Called each time the buffer turns clean.
    std::function<void()> onSaved;

    // Highlighting.
    int textRevision() const {
        return track(state_.textRevision, &EditorBuffer::textRevisionChanged);
    }
    const std::vector<core::MarkdownSpan> &spans() const {
        return track(state_.spans, &EditorBuffer::spansChanged);
    }
    int spansRevision() const { return track(state_.spansRevision, &EditorBuffer::spansChanged); }

    // The font of the whole text: the monospaced system font at the editor text size.
    const QFont &textFont() const;
    double fontSize() const { return track(state_.fontSize, &EditorBuffer::textFontChanged); }
    void setFontSize(double size);
    static QFont font(double size);

    // Views: each editor view attaches itself while it shows the buffer.
    void attach(EditorBufferView *view);
    void detach(EditorBufferView *view);

    // Refiles the buffer after its file or a folder above it moved.
    void move(const FileLocation &resolved, const FileLocation &openedAs, const FileKey &key);

    // Saving. Waits for a save in flight, then writes; a result that needs a question is
    // answered by saving again with the matching confirmation.
    QCoro::Task<SaveResult> save(SaveAnswers answers = {});
    // Returns once no save is in flight.
    QCoro::Task<> saveSettled();

    // Disk checks and conflicts. A pending check is replaced by a new one.
    void scheduleCheck(Duration after);
    // The cheap look for a moved or deleted file.
    void scheduleStatCheck();
    // Replaces the text by what the file holds now, as one undoable step.
    QCoro::Task<> reloadFromDisk();
    // Keeps the editor's text over the outside change.
    void keepMine();
    static constexpr auto checkPause = std::chrono::milliseconds(250);

    // Replaces only the differing middle of the text; an undoable replacement is one undo
    // step named `actionName`, a plain one empties the undo history.
    void replaceAll(const std::string &text, const std::string &actionName, bool undoable);
    // The name of the undo step the last undoable replacement made.
    const std::string &lastActionName() const { return state_.lastActionName; }

Q_SIGNALS:
    void locationChanged();
    void isMarkdownChanged();
    void formatChanged();
    void readOnlyChanged();
    void isDirtyChanged();
    void conflictChanged();
    void saveCueChanged();
    void showsOutsideReloadChanged();
    void opensThroughLinkChanged();
    void textRevisionChanged();
    // Each edit of the text, right after its new revision.
    void textChanged(EditorBuffer::TextSpan span);
    void spansChanged();
    void textFontChanged();
    void firstScreenChanged();

private:
    // Returns once the whole document is in place.
    QCoro::Task<> wholeDocument();
    const std::optional<std::string> &protectedReason() const {
        return track(state_.protectedReason, &EditorBuffer::readOnlyChanged);
    }
    bool isProtectedThere() const {
        return track(state_.isProtectedThere, &EditorBuffer::readOnlyChanged);
    }
    // Whether an input method's composition is under way in any attached view.
    bool isComposing() const;
    // The attached views still alive, in order of attachment.
    std::vector<EditorBufferView *> liveViews() const;
    // The permission part of the format reason: for a known `writable` its answer, else for
    // this computer the file's own permission, else the kept reason.
    static std::optional<std::string> permissionReason(const FileLocation &location,
                                                       std::optional<bool> writable,
                                                       std::optional<std::string> keeping);
    static std::optional<std::string> permissionReason(const std::filesystem::path &url);
    // Lays the text into a document with no undo history.
    static void load(QTextDocument &document, std::string_view text);
    // The whole text's document for a buffer opened with its first screen, handed to `thread`;
    // its raw text read out only when `readRaw`. With `prepare`, readied for the views there,
    // with a font made from the description `font` if one is given.
    static Loaded buildWhole(const std::string &text, QThread *thread, bool readRaw,
                             const std::function<void(QTextDocument &)> &prepare,
                             const QString &font);
    // Gives a document that holds its text the views' layout, with every line's layout made,
    // so that the main thread has only to show it. Any thread; it touches no font.
    static void prepareForViews(QTextDocument &document,
                                const std::function<void(QTextDocument &)> &prepare);
    // Begins the whole document and its raw text on the pool; any thread.
    static std::shared_ptr<WholeDocument> startWhole(std::string text, QThread *thread,
                                                     Background &background,
                                                     std::function<void(QTextDocument &)> prepare,
                                                     QString font);
    static QCoro::Task<> completeDocument(QPointer<EditorBuffer> self,
                                          std::shared_ptr<WholeDocument> whole);
    void takeWhole(Loaded whole);
    static bool hasLongRun(std::string_view text);
    static bool hasLongLine(const QTextDocument &document);
    void contentsChanged(int position, int removed, int added);
    void updateFlags();
    void scheduleHighlight(bool immediately);
    static QCoro::Task<> highlight(QPointer<EditorBuffer> self, Token token, bool immediately);
    void setSavedText(const std::string &text);
    QCoro::Task<SaveResult> writeOnce(SaveAnswers answers);
    QCoro::Task<> settleBeforeSave();
    // What a save that threw answers: a failure, or on another computer an unreachable one.
    SaveResult failedSave(const std::exception &error);
    // The file as it is now: none for no file; throws what the file system threw.
    QCoro::Task<std::optional<FileReading>> readDisk();
    QCoro::Task<> checkDisk();
    QCoro::Task<> checkIfMoved();
    void notice(const core::ProjectFileSystem &fileSystem);
    void reload(const Bytes &data, std::optional<bool> writable);
    std::string computerName() const;
    // Why the text read makes the buffer read-only, before the permission is asked.
    std::optional<std::string> contentReason(const core::TextFile &file) const;
    static std::int64_t openLimit();
    void setSpans(std::vector<core::MarkdownSpan> spans, int revision);

    // Saving.
    bool settleSubmitted(const std::optional<Bytes> &onDisk, bool quietly);
    void show(SaveCue cue);
    void hideSaveCue();
    static QCoro::Task<> hideCueLater(QPointer<EditorBuffer> self, Token token);

    // Disk checks.
    // Throws machineNotConnected for a computer without a file system now.
    QCoro::Task<FileSystems::FileSystem> currentFileSystem() const;
    static QCoro::Task<> check(QPointer<EditorBuffer> self, Token token, Duration after);
    static QCoro::Task<> statCheck(QPointer<EditorBuffer> self, Token token);
    void apply(const std::optional<Bytes> &data, std::optional<bool> writable);
    void clearConflict();
    void showOutsideReloadCue();
    void hideOutsideReloadCue();
    static QCoro::Task<> hideOutsideCueLater(QPointer<EditorBuffer> self, Token token);

    struct WeakView {
        QPointer<QObject> object;
        EditorBufferView *view = nullptr;
    };
    // Everything the buffer knows, in one place: its file, its document, its read-only, dirty,
    // saving and disk-check state, and the tasks it runs. The task slots belong to the buffer.
    struct State {
        explicit State(QObject *owner)
            : pendingCheck(owner), highlighting(owner), pendingStatCheck(owner), saveCueHide(owner),
              outsideReloadCue(owner) {}

        FileKey id;
        FileLocation location;
        FileLocation resolvedLocation;
        std::filesystem::path url;
        std::filesystem::path resolvedURL;
        bool isMarkdown = false;
        FileSystems fileSystems;

        std::unique_ptr<QTextDocument> document;
        std::function<void(QTextDocument &)> prepareDocument;
        bool isFirstScreen = false;
        qsizetype wholeLength = 0;
        qsizetype wholeLines = 0;
        std::vector<Park> wholeWaiters;
        core::TextFormat format;

        std::optional<std::string> formatReason;
        std::optional<std::string> protectedReason;
        bool isProtectedThere = false;
        std::optional<ReadOnlyCause> readOnlyCause;

        bool isDirty = false;
        std::optional<Conflict> conflict;
        bool conflictKept = false;
        bool isSaving = false;
        SaveLoss lossesSaid;
        std::optional<FileLocation> project;
        // What a file on another computer last looked like.
        std::optional<SeenOnDisk> seenOnDisk;
        std::function<std::optional<std::string>(const MachineID &)> machineName;

        int textRevision = 0;
        std::vector<core::MarkdownSpan> spans;
        int spansRevision = -1;

        // The bytes believed on disk; none when the file is believed absent.
        std::optional<Bytes> diskData;
        // The document's raw text that matches diskData, for the one comparison per edit.
        QString savedRaw;
        bool hardLinkSplitConfirmed = false;
        std::vector<WeakView> views;
        bool checking = false;
        bool checkAgain = false;
        TaskSlot pendingCheck;
        TaskSlot highlighting;
        int diskGeneration = 0;
        bool checkAfterSave = false;
        TaskSlot pendingStatCheck;
        int savesInFlight = 0;
        std::vector<Park> saveWaiters;
        // The text that matches diskData, as text() gives it.
        std::string savedText;
        std::optional<SubmittedRevision> submitted;
        QString submittedRaw;
        std::optional<SaveCue> saveCue;
        TaskSlot saveCueHide;
        bool opensThroughLink = false;
        bool showsOutsideReload = false;
        TaskSlot outsideReloadCue;
        double fontSize = 0;
        std::unique_ptr<QFont> textFont;
        std::string lastActionName;
        // Set while the buffer edits its own document, so the edit is not taken for typing.
        bool replacing = false;
    };
    State state_;
};

} // namespace corvane::ui
