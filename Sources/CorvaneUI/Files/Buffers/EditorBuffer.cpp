// The buffer's text, views, highlighting and read-only state. Saving is in
// EditorBufferSaving.cpp, disk checks in EditorBufferDisk.cpp.
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"

#include "CorvaneUI/Files/Buffers/BufferText.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"

#include "model/Sha256.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <unistd.h>

namespace corvane::ui {

namespace {

bool isMarkdownFile(const std::filesystem::path &resolved, const std::filesystem::path &url) {
    return core::MarkdownHighlighter::isMarkdown(resolved) ||
           core::MarkdownHighlighter::isMarkdown(url);
}

} // namespace

EditorBuffer::SubmittedRevision::SubmittedRevision(Bytes data, std::string text)
    : data(std::move(data)), text(std::move(text)) {
    digest = sha256Hex(
        std::string_view(reinterpret_cast<const char *>(this->data.data()), this->data.size()));
}

EditorBuffer::EditorBuffer(Creation creation) : state_(this) {
    state_.id = std::move(creation.key);
    state_.location = std::move(creation.location);
    state_.resolvedLocation = std::move(creation.resolvedLocation);
    state_.fileSystems = std::move(creation.fileSystems);
    state_.document = std::move(creation.loaded.document);
    state_.prepareDocument = std::move(creation.prepareDocument);
    state_.isFirstScreen = state_.document && creation.loaded.firstScreen;
    state_.wholeLength = creation.loaded.length;
    state_.wholeLines = creation.loaded.lines;
    state_.format = creation.file.format;
    state_.diskData = std::move(creation.data);
    state_.fontSize = creation.fontSize;
    state_.textFont = std::make_unique<QFont>(font(creation.fontSize));
    state_.lossesSaid = std::move(creation.lossesSaid);
    state_.seenOnDisk = std::move(creation.seenOnDisk);
    state_.machineName = std::move(creation.machineName);
    state_.url = creation.url ? *creation.url : std::filesystem::path(state_.location.path);
    state_.resolvedURL = creation.resolvedURL ? *creation.resolvedURL
                                              : std::filesystem::path(state_.resolvedLocation.path);
    state_.isMarkdown = isMarkdownFile(state_.resolvedURL, state_.url);
    const bool loaded = state_.document != nullptr;
    if (!loaded)
        state_.document = std::make_unique<QTextDocument>();
    // The font before the layout: set once the document has a layout, it lays every line out
    // again. A document made here gets its text last, for the same reason.
    state_.document->setDefaultFont(*state_.textFont);
    if (state_.prepareDocument)
        state_.prepareDocument(*state_.document);
    // The document tells of edits only once it has a layout; make sure it has one.
    (void)state_.document->documentLayout();
    if (!loaded)
        load(*state_.document, creation.file.text);
    state_.savedRaw = loaded && !creation.loaded.raw.isNull() ? std::move(creation.loaded.raw)
                                                              : state_.document->toRawText();
    state_.formatReason = contentReason(creation.file);
    if (!state_.formatReason)
        state_.formatReason =
            permissionReason(state_.resolvedLocation, creation.isWritable, std::nullopt);
    // Taken once nothing reads the file any longer: a copy of a large text costs the main
    // thread milliseconds before the first paint.
    state_.savedText = std::move(creation.file.text);
    connect(state_.document.get(), &QTextDocument::contentsChange, this,
            &EditorBuffer::contentsChanged);
    // No flags to work out: the document holds just what was read, so the buffer starts clean
    // (comparing a large file's whole text with itself here cost more than a frame).
    scheduleHighlight(true);
    if (state_.isFirstScreen)
        ui::detach(completeDocument(QPointer<EditorBuffer>(this), std::move(creation.loaded.whole)),
                   "laying out a whole file");
}

void EditorBuffer::load(QTextDocument &document, std::string_view text) {
    document.setUndoRedoEnabled(false);
    BufferText::load(document, text);
    document.setUndoRedoEnabled(true);
}

EditorBuffer::Loaded EditorBuffer::loadedDocument(const core::TextFile &file, QThread *thread,
                                                  std::size_t from, Background *background,
                                                  std::function<void(QTextDocument &)> prepare,
                                                  QString font) {
    Loaded loaded;
    loaded.document = std::make_unique<QTextDocument>();
    loaded.firstScreen = file.text.size() >= from;
    if (loaded.firstScreen) {
        // Begun before the first screen, which the window shows while this goes on: the whole
        // document is what the user waits for to edit.
        if (background)
            loaded.whole =
                startWhole(file.text, thread, *background, std::move(prepare), std::move(font));
        load(*loaded.document, BufferText::firstLines(file.text, firstScreenLines));
        loaded.length = BufferText::length(file.text);
        loaded.lines = BufferText::lineCount(file.text);
    } else {
        load(*loaded.document, file.text);
        loaded.raw = loaded.document->toRawText();
        loaded.length = loaded.raw.size();
        loaded.lines = loaded.document->blockCount();
    }
    loaded.document->moveToThread(thread);
    return loaded;
}

EditorBuffer::Loaded EditorBuffer::buildWhole(const std::string &text, QThread *thread,
                                              bool readRaw,
                                              const std::function<void(QTextDocument &)> &prepare,
                                              const QString &font) {
    Loaded whole;
    whole.document = std::make_unique<QTextDocument>();
    load(*whole.document, text);
    if (readRaw)
        whole.raw = whole.document->toRawText();
    // A font of this thread's own, given before the layout: the main thread then finds the
    // font in place and need not set it, which would lay every line out again there.
    if (QFont made; !font.isEmpty() && made.fromString(font))
        whole.document->setDefaultFont(made);
    if (prepare)
        prepareForViews(*whole.document, prepare);
    whole.document->moveToThread(thread);
    return whole;
}

void EditorBuffer::prepareForViews(QTextDocument &document,
                                   const std::function<void(QTextDocument &)> &prepare) {
    // A layout given a document of one line measures that line, with the font: such a
    // document is readied on the main thread, where it costs nothing.
    if (document.blockCount() < 2)
        return;
    // Given after the text: laid over it, the plain text layout only counts the lines.
    prepare(document);
    // A view that takes the document sets the layout's width, which makes every line a layout
    // object of its own: an allocation per line, a good part of a frame for a large text.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        (void)block.layout();
}

std::shared_ptr<EditorBuffer::WholeDocument>
EditorBuffer::startWhole(std::string text, QThread *thread, Background &background,
                         std::function<void(QTextDocument &)> prepare, QString font) {
    auto whole = std::make_shared<WholeDocument>();
    auto shared = std::make_shared<const std::string>(std::move(text));
    // The raw text that the dirty test compares with is made from the text beside the
    // document, not read out of it after it is built; a text the document cannot hold as it
    // is comes from the document, as before.
    const bool rawFromText = BufferText::canHold(*shared);
    // Each job hands its hold on the state to the main thread, where the document now lives,
    // so that the state is let go of there even when no buffer waits any longer; the last job
    // to end wakes the buffer.
    auto finish = [](std::shared_ptr<WholeDocument> state) {
        const bool last = --state->unfinished == 0;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = std::move(state), last] {
                if (last)
                    state->done.wake();
            },
            Qt::QueuedConnection);
    };
    background.pool().start([whole, shared, thread, rawFromText, finish,
                             prepare = std::move(prepare), font = std::move(font)]() mutable {
        Loaded built = buildWhole(*shared, thread, !rawFromText, prepare, font);
        whole->built.document = std::move(built.document);
        if (!rawFromText)
            whole->built.raw = std::move(built.raw);
        finish(std::move(whole));
    });
    // What the main thread would otherwise read out of the text while the window waits, found
    // here while the document is built.
    background.pool().start([whole, shared, rawFromText, finish]() mutable {
        if (rawFromText) {
            whole->built.raw = BufferText::rawText(*shared);
            whole->built.innerBreaks = BufferText::innerBreaks(whole->built.raw, 0);
        }
        whole->built.longRun = hasLongRun(*shared);
        finish(std::move(whole));
    });
    return whole;
}

QCoro::Task<> EditorBuffer::completeDocument(QPointer<EditorBuffer> self,
                                             std::shared_ptr<WholeDocument> whole) {
    if (!whole) {
        Background *background = self->state_.fileSystems.background;
        if (!background) {
            self->takeWhole(
                buildWhole(self->state_.savedText, QThread::currentThread(), true, {}, {}));
            co_return;
        }
        whole = startWhole(self->state_.savedText, QThread::currentThread(), *background,
                           self->state_.prepareDocument, self->state_.textFont->toString());
    }
    co_await whole->done;
    if (self)
        self->takeWhole(std::move(whole->built));
}

void EditorBuffer::takeWhole(Loaded whole) {
    // A document built on the pool came with a font equal to this one, made there; any other
    // is given it here, one pass over the lines for the plain text layout (setting a font lays
    // the lines out again even when it is the same). Readying a document readied already
    // changes nothing.
    if (whole.document->defaultFont() != *state_.textFont)
        whole.document->setDefaultFont(*state_.textFont);
    if (state_.prepareDocument)
        state_.prepareDocument(*whole.document);
    (void)whole.document->documentLayout();
    disconnect(state_.document.get(), nullptr, this, nullptr);
    std::unique_ptr<QTextDocument> first =
        std::exchange(state_.document, std::move(whole.document));
    state_.savedRaw = std::move(whole.raw);
    state_.isFirstScreen = false;
    // The content's reason goes before the permission's, as when the file opens whole.
    const bool longRun = whole.longRun ? *whole.longRun : hasLongRun(state_.savedText);
    if ((!state_.formatReason || *state_.formatReason == readOnlyOnDisk) && longRun &&
        hasLongLine(*state_.document))
        state_.formatReason = std::string(longLineReason);
    connect(state_.document.get(), &QTextDocument::contentsChange, this,
            &EditorBuffer::contentsChanged);
    const std::vector<int> innerBreaks = whole.innerBreaks
                                             ? std::move(*whole.innerBreaks)
                                             : BufferText::innerBreaks(state_.savedRaw, 0);
    for (EditorBufferView *view : liveViews())
        view->takeDocument(*state_.document, innerBreaks);
    // No view shows the first screen any longer.
    first.reset();
    Q_EMIT firstScreenChanged();
    Q_EMIT readOnlyChanged();
    scheduleHighlight(true);
    for (const Park &waiter : std::exchange(state_.wholeWaiters, {}))
        waiter.wake();
}

QCoro::Task<> EditorBuffer::wholeDocument() {
    while (state_.isFirstScreen) {
        Park park;
        state_.wholeWaiters.push_back(park);
        co_await park;
    }
}

qsizetype EditorBuffer::length() const {
    return state_.isFirstScreen ? state_.wholeLength : state_.document->characterCount() - 1;
}

qsizetype EditorBuffer::lineCount() const {
    return state_.isFirstScreen ? state_.wholeLines : state_.document->blockCount();
}

EditorBuffer::~EditorBuffer() {
    // The views may outlive the buffer for a moment; they must not edit a dead document.
    disconnect(state_.document.get(), nullptr, this, nullptr);
}

std::optional<std::string> EditorBuffer::contentReason(const core::TextFile &file) const {
    if (auto reason = file.readOnlyReason())
        return reason;
    if (!BufferText::canHold(file.text))
        return std::string(cannotHoldReason);
    // The first screen holds too few lines to tell: the whole document is measured instead.
    if (state_.isFirstScreen || !hasLongRun(file.text) || !hasLongLine(*state_.document))
        return std::nullopt;
    return std::string(longLineReason);
}

bool EditorBuffer::hasLongRun(std::string_view text) {
    // A line of fewer bytes than the limit has fewer UTF-16 units too: only a text with a
    // longer run between line feeds and returns needs its blocks measured.
    const auto limit = static_cast<std::size_t>(longestEditableLine);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        for (std::size_t at = start, run = 0; end - start >= limit && at < end; ++at) {
            run = text[at] == '\r' ? 0 : run + 1;
            if (run >= limit)
                return true;
        }
        start = end + 1;
    }
    return false;
}

bool EditorBuffer::hasLongLine(const QTextDocument &document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.length() > longestEditableLine)
            return true;
    return false;
}

std::string EditorBuffer::displayName() const {
    return url().filename().string();
}

std::string EditorBuffer::text() const {
    // Nothing edits the first screen: the text is still the one read.
    if (state_.isFirstScreen)
        return state_.savedText;
    return BufferText::text(*state_.document);
}

void EditorBuffer::noteProject(const std::optional<FileLocation> &project) {
    if (!state_.project)
        state_.project = project;
}

std::string EditorBuffer::computerName() const {
    if (!state_.id.machine)
        return {};
    std::optional<std::string> name =
        state_.machineName ? state_.machineName(*state_.id.machine) : std::nullopt;
    return name ? *name : std::string("its computer");
}

std::optional<std::string> EditorBuffer::readOnlyReason() const {
    (void)track(state_.formatReason, &EditorBuffer::readOnlyChanged);
    if (const auto &reason = protectedReason())
        return reason;
    if (state_.id.machine) {
        const std::string name = computerName();
        if (isProtectedThere())
            return MachineWording::protectedThere(name);
        if (const auto &cause = readOnlyCause())
            return MachineWording::readOnlyFiles(*cause, name);
        if (state_.formatReason == readOnlyOnDisk)
            return MachineWording::readOnlyThere(name);
    }
    return state_.formatReason;
}

void EditorBuffer::setProtectedReason(std::optional<std::string> reason) {
    assign(state_.protectedReason, std::move(reason), &EditorBuffer::readOnlyChanged);
}

void EditorBuffer::setProtectedThere() {
    assign(state_.isProtectedThere, true, &EditorBuffer::readOnlyChanged);
}

void EditorBuffer::setReadOnlyCause(std::optional<ReadOnlyCause> cause) {
    assign(state_.readOnlyCause, cause, &EditorBuffer::readOnlyChanged);
}

void EditorBuffer::setOpensThroughLink(bool through) {
    assign(state_.opensThroughLink, through, &EditorBuffer::opensThroughLinkChanged);
}

bool EditorBuffer::isComposing() const {
    for (EditorBufferView *view : liveViews())
        if (view->hasMarkedText())
            return true;
    return false;
}

std::optional<std::string> EditorBuffer::permissionReason(const FileLocation &location,
                                                          std::optional<bool> writable,
                                                          std::optional<std::string> keeping) {
    if (writable)
        return *writable ? std::nullopt : std::optional<std::string>(readOnlyOnDisk);
    if (location.isLocal())
        return permissionReason(std::filesystem::path(location.path));
    return keeping;
}

std::optional<std::string> EditorBuffer::permissionReason(const std::filesystem::path &url) {
    if (::access(url.c_str(), F_OK) != 0)
        return std::nullopt;
    if (::access(url.c_str(), W_OK) != 0)
        return std::string(readOnlyOnDisk);
    return std::nullopt;
}

// ---- Edits and the dirty state ----

void EditorBuffer::contentsChanged(int position, int removed, int added) {
    if (removed == 0 && added == 0)
        return;
    assign(state_.textRevision, state_.textRevision + 1, &EditorBuffer::textRevisionChanged);
    Q_EMIT textChanged({position, removed, added});
    hideOutsideReloadCue();
    updateFlags();
    scheduleHighlight(false);
}

void EditorBuffer::updateFlags() {
    // The lengths differ for nearly every edit: the full comparison runs only when they match.
    const qsizetype length = state_.document->characterCount() - 1;
    const bool clean =
        length == state_.savedRaw.size() && state_.document->toRawText() == state_.savedRaw;
    if (state_.isDirty == !clean)
        return;
    assign(state_.isDirty, !clean, &EditorBuffer::isDirtyChanged);
    if (clean && onSaved)
        onSaved();
}

void EditorBuffer::setSavedText(const std::string &text) {
    state_.savedText = text;
    state_.savedRaw = BufferText::rawText(text);
}

// ---- Highlighting ----

void EditorBuffer::scheduleHighlight(bool immediately) {
    // The whole document highlights once it is in place.
    if (!state_.isMarkdown || state_.isFirstScreen)
        return;
    if (state_.document->characterCount() - 1 > highlightLimit) {
        state_.highlighting.cancel();
        setSpans({}, state_.textRevision);
        return;
    }
    ui::detach(highlight(QPointer<EditorBuffer>(this), state_.highlighting.begin(), immediately),
               "markdown highlighting");
}

QCoro::Task<> EditorBuffer::highlight(QPointer<EditorBuffer> self, Token token, bool immediately) {
    if (!self)
        co_return;
    const int revision = self->state_.textRevision;
    if (!immediately) {
        Sleeper *sleeper = self->state_.fileSystems.sleeper;
        const Duration pause = highlightPause;
        const bool slept = co_await sleeper->sleep(pause, token);
        if (!slept)
            co_return;
        if (!self || !token.alive() || self->state_.textRevision != revision)
            co_return;
    }
    std::string text = BufferText::positionsText(*self->state_.document).toStdString();
    Background *background = self->state_.fileSystems.background;
    auto compute = [text = std::move(text)] { return core::MarkdownHighlighter::spans(text); };
    std::vector<core::MarkdownSpan> spans = co_await offMain(*background, std::move(compute));
    if (!self || !token.alive() || self->state_.textRevision != revision)
        co_return;
    self->setSpans(std::move(spans), revision);
}

void EditorBuffer::setSpans(std::vector<core::MarkdownSpan> spans, int revision) {
    const bool changed = spans != state_.spans || revision != state_.spansRevision;
    state_.spans = std::move(spans);
    state_.spansRevision = revision;
    if (changed)
        Q_EMIT spansChanged();
}

// ---- Whole-text replacement ----

void EditorBuffer::replaceAll(const std::string &text, const std::string &actionName,
                              bool undoable) {
    const QString old = state_.document->toRawText();
    const QString fresh = BufferText::rawText(text);
    const qsizetype shorter = std::min(old.size(), fresh.size());
    qsizetype prefix = 0;
    while (prefix < shorter && old[prefix] == fresh[prefix])
        ++prefix;
    if (prefix < shorter && prefix > 0 && old[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    const qsizetype room = shorter - prefix;
    while (suffix < room && old[old.size() - 1 - suffix] == fresh[fresh.size() - 1 - suffix])
        ++suffix;
    if (suffix < room && suffix > 0 && old[old.size() - suffix].isLowSurrogate())
        --suffix;
    const qsizetype location = prefix;
    const qsizetype length = old.size() - prefix - suffix;
    const QString replacement = fresh.mid(prefix, fresh.size() - prefix - suffix);
    if (length == 0 && replacement.isEmpty()) {
        BufferText::markTerminators(*state_.document, text);
        return;
    }

    std::vector<std::pair<EditorBufferView *, EditorBufferView::Selection>> selections;
    for (EditorBufferView *view : liveViews()) {
        if (view->hasMarkedText())
            view->unmarkText();
        selections.emplace_back(view, view->selection());
    }

    if (!undoable)
        state_.document->setUndoRedoEnabled(false);
    QTextCursor cursor(state_.document.get());
    cursor.setPosition(static_cast<int>(location));
    cursor.setPosition(static_cast<int>(location + length), QTextCursor::KeepAnchor);
    // Its own edit block, so the replacement never merges into the user's last typing.
    cursor.beginEditBlock();
    cursor.insertText(replacement);
    cursor.endEditBlock();
    if (!undoable)
        state_.document->setUndoRedoEnabled(true);
    else
        state_.lastActionName = actionName;
    BufferText::markTerminators(*state_.document, text);

    const qsizetype end = location + length;
    const qsizetype delta = replacement.size() - length;
    auto mapped = [&](int edge) {
        if (edge <= location)
            return edge;
        if (edge >= end)
            return static_cast<int>(edge + delta);
        return static_cast<int>(std::min<qsizetype>(edge, location + replacement.size()));
    };
    for (auto &[view, selection] : selections)
        view->setSelection({mapped(selection.anchor), mapped(selection.position)});
}

// ---- Font ----

QFont EditorBuffer::font(double size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::Normal);
    if (size > 0)
        font.setPointSizeF(size);
    return font;
}

const QFont &EditorBuffer::textFont() const {
    (void)track(state_.fontSize, &EditorBuffer::textFontChanged);
    return *state_.textFont;
}

void EditorBuffer::setFontSize(double size) {
    if (size == state_.fontSize)
        return;
    state_.fontSize = size;
    *state_.textFont = font(size);
    // The default font styles every character: the text carries no fonts of its own, so no
    // character edit happens here.
    state_.document->setDefaultFont(*state_.textFont);
    for (EditorBufferView *view : liveViews())
        view->setTypingFont(*state_.textFont);
    Q_EMIT textFontChanged();
}

// ---- Views ----

void EditorBuffer::attach(EditorBufferView *view) {
    detach(view);
    state_.views.push_back({QPointer<QObject>(view->viewObject()), view});
}

void EditorBuffer::detach(EditorBufferView *view) {
    std::erase_if(state_.views,
                  [view](const WeakView &entry) { return !entry.object || entry.view == view; });
}

std::vector<EditorBufferView *> EditorBuffer::liveViews() const {
    std::vector<EditorBufferView *> live;
    for (const WeakView &entry : state_.views)
        if (entry.object)
            live.push_back(entry.view);
    return live;
}

// ---- Moves ----

void EditorBuffer::move(const FileLocation &resolved, const FileLocation &openedAs,
                        const FileKey &key) {
    state_.id = key;
    state_.location = openedAs;
    state_.url = std::filesystem::path(openedAs.path);
    state_.resolvedLocation = resolved;
    state_.resolvedURL = std::filesystem::path(resolved.path);
    Q_EMIT locationChanged();
    state_.diskGeneration += 1;
    state_.seenOnDisk.reset();
    const bool markdown = isMarkdownFile(state_.resolvedURL, state_.url);
    if (markdown != state_.isMarkdown) {
        assign(state_.isMarkdown, markdown, &EditorBuffer::isMarkdownChanged);
        if (markdown) {
            scheduleHighlight(true);
        } else {
            state_.highlighting.cancel();
            setSpans({}, state_.textRevision);
        }
    }
    scheduleCheck(Duration::zero());
}

} // namespace corvane::ui
