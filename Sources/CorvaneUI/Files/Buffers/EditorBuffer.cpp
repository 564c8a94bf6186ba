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

EditorBuffer::EditorBuffer(Creation creation)
    : id_(std::move(creation.key)), location_(std::move(creation.location)),
      resolvedLocation_(std::move(creation.resolvedLocation)),
      fileSystems_(std::move(creation.fileSystems)), document_(std::move(creation.loaded.document)),
      prepareDocument_(std::move(creation.prepareDocument)),
      isFirstScreen_(document_ && creation.loaded.firstScreen),
      wholeLength_(creation.loaded.length), wholeLines_(creation.loaded.lines),
      format_(creation.file.format), diskData_(std::move(creation.data)),
      savedText_(creation.file.text), fontSize_(creation.fontSize),
      textFont_(std::make_unique<QFont>(font(creation.fontSize))) {
    lossesSaid_ = std::move(creation.lossesSaid);
    seenOnDisk_ = std::move(creation.seenOnDisk);
    machineName_ = std::move(creation.machineName);
    url_ = creation.url ? *creation.url : std::filesystem::path(location_.path);
    resolvedURL_ = creation.resolvedURL ? *creation.resolvedURL
                                        : std::filesystem::path(resolvedLocation_.path);
    isMarkdown_ = isMarkdownFile(resolvedURL_, url_);
    const bool loaded = document_ != nullptr;
    if (!loaded)
        document_ = std::make_unique<QTextDocument>();
    // The font before the layout: set once the document has a layout, it lays every line out
    // again. A document made here gets its text last, for the same reason.
    document_->setDefaultFont(*textFont_);
    if (prepareDocument_)
        prepareDocument_(*document_);
    // The document tells of edits only once it has a layout; make sure it has one.
    (void)document_->documentLayout();
    if (!loaded)
        load(*document_, creation.file.text);
    savedRaw_ = loaded && !creation.loaded.raw.isNull() ? std::move(creation.loaded.raw)
                                                        : document_->toRawText();
    formatReason_ = contentReason(creation.file);
    if (!formatReason_)
        formatReason_ = permissionReason(resolvedLocation_, creation.isWritable, std::nullopt);
    connect(document_.get(), &QTextDocument::contentsChange, this, &EditorBuffer::contentsChanged);
    // No flags to work out: the document holds just what was read, so the buffer starts clean
    // (comparing a large file's whole text with itself here cost more than a frame).
    scheduleHighlight(true);
    if (isFirstScreen_)
        ui::detach(completeDocument(QPointer<EditorBuffer>(this), std::move(creation.loaded.whole)),
                   "laying out a whole file");
}

void EditorBuffer::load(QTextDocument &document, std::string_view text) {
    document.setUndoRedoEnabled(false);
    BufferText::load(document, text);
    document.setUndoRedoEnabled(true);
}

EditorBuffer::Loaded EditorBuffer::loadedDocument(const core::TextFile &file, QThread *thread,
                                                  std::size_t from, Background *background) {
    Loaded loaded;
    loaded.document = std::make_unique<QTextDocument>();
    loaded.firstScreen = file.text.size() >= from;
    if (loaded.firstScreen) {
        load(*loaded.document, BufferText::firstLines(file.text, firstScreenLines));
        // Right after the first screen, which the window shows while this goes on.
        if (background)
            loaded.whole = startWhole(file.text, thread, *background);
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
                                              bool readRaw) {
    Loaded whole;
    whole.document = std::make_unique<QTextDocument>();
    load(*whole.document, text);
    if (readRaw)
        whole.raw = whole.document->toRawText();
    whole.document->moveToThread(thread);
    return whole;
}

std::shared_ptr<EditorBuffer::WholeDocument>
EditorBuffer::startWhole(std::string text, QThread *thread, Background &background) {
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
    background.pool().start([whole, shared, thread, rawFromText, finish]() mutable {
        Loaded built = buildWhole(*shared, thread, !rawFromText);
        whole->built.document = std::move(built.document);
        if (!rawFromText)
            whole->built.raw = std::move(built.raw);
        finish(std::move(whole));
    });
    background.pool().start([whole, shared, rawFromText, finish]() mutable {
        if (rawFromText)
            whole->built.raw = BufferText::rawText(*shared);
        finish(std::move(whole));
    });
    return whole;
}

QCoro::Task<> EditorBuffer::completeDocument(QPointer<EditorBuffer> self,
                                             std::shared_ptr<WholeDocument> whole) {
    if (!whole) {
        Background *background = self->fileSystems_.background;
        if (!background) {
            self->takeWhole(buildWhole(self->savedText_, QThread::currentThread(), true));
            co_return;
        }
        whole = startWhole(self->savedText_, QThread::currentThread(), *background);
    }
    co_await whole->done;
    if (self)
        self->takeWhole(std::move(whole->built));
}

void EditorBuffer::takeWhole(Loaded whole) {
    whole.document->setDefaultFont(*textFont_);
    if (prepareDocument_)
        prepareDocument_(*whole.document);
    (void)whole.document->documentLayout();
    disconnect(document_.get(), nullptr, this, nullptr);
    std::unique_ptr<QTextDocument> first = std::exchange(document_, std::move(whole.document));
    savedRaw_ = std::move(whole.raw);
    isFirstScreen_ = false;
    // The content's reason goes before the permission's, as when the file opens whole.
    if ((!formatReason_ || *formatReason_ == readOnlyOnDisk) && hasLongRun(savedText_) &&
        hasLongLine(*document_))
        formatReason_ = std::string(longLineReason);
    connect(document_.get(), &QTextDocument::contentsChange, this, &EditorBuffer::contentsChanged);
    for (EditorBufferView *view : liveViews())
        view->takeDocument(*document_);
    // No view shows the first screen any longer.
    first.reset();
    Q_EMIT firstScreenChanged();
    Q_EMIT readOnlyChanged();
    scheduleHighlight(true);
    for (const Park &waiter : std::exchange(wholeWaiters_, {}))
        waiter.wake();
}

QCoro::Task<> EditorBuffer::wholeDocument() {
    while (isFirstScreen_) {
        Park park;
        wholeWaiters_.push_back(park);
        co_await park;
    }
}

qsizetype EditorBuffer::length() const {
    return isFirstScreen_ ? wholeLength_ : document_->characterCount() - 1;
}

qsizetype EditorBuffer::lineCount() const {
    return isFirstScreen_ ? wholeLines_ : document_->blockCount();
}

EditorBuffer::~EditorBuffer() {
    // The views may outlive the buffer for a moment; they must not edit a dead document.
    disconnect(document_.get(), nullptr, this, nullptr);
}

std::optional<std::string> EditorBuffer::contentReason(const core::TextFile &file) const {
    if (auto reason = file.readOnlyReason())
        return reason;
    if (!BufferText::canHold(file.text))
        return std::string(cannotHoldReason);
    // The first screen holds too few lines to tell: the whole document is measured instead.
    if (isFirstScreen_ || !hasLongRun(file.text) || !hasLongLine(*document_))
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
    if (isFirstScreen_)
        return savedText_;
    return BufferText::text(*document_);
}

void EditorBuffer::noteProject(const std::optional<FileLocation> &project) {
    if (!project_)
        project_ = project;
}

std::string EditorBuffer::computerName() const {
    if (!id_.machine)
        return {};
    std::optional<std::string> name = machineName_ ? machineName_(*id_.machine) : std::nullopt;
    return name ? *name : std::string("its computer");
}

std::optional<std::string> EditorBuffer::readOnlyReason() const {
    (void)track(formatReason_, &EditorBuffer::readOnlyChanged);
    if (const auto &reason = protectedReason())
        return reason;
    if (id_.machine) {
        const std::string name = computerName();
        if (isProtectedThere())
            return "This file is part of an agent\u2019s own data on " + name +
                   ", which Corvane never changes. It is open read-only.";
        if (const auto &cause = readOnlyCause())
            return MachineWording::readOnlyFiles(*cause, name);
        if (formatReason_ == readOnlyOnDisk)
            return "This file is read-only on " + name + ".";
    }
    return formatReason_;
}

void EditorBuffer::setProtectedReason(std::optional<std::string> reason) {
    assign(protectedReason_, std::move(reason), &EditorBuffer::readOnlyChanged);
}

void EditorBuffer::setProtectedThere() {
    assign(isProtectedThere_, true, &EditorBuffer::readOnlyChanged);
}

void EditorBuffer::setReadOnlyCause(std::optional<ReadOnlyCause> cause) {
    assign(readOnlyCause_, cause, &EditorBuffer::readOnlyChanged);
}

void EditorBuffer::setOpensThroughLink(bool through) {
    assign(opensThroughLink_, through, &EditorBuffer::opensThroughLinkChanged);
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

void EditorBuffer::contentsChanged(int, int removed, int added) {
    if (removed == 0 && added == 0)
        return;
    assign(textRevision_, textRevision_ + 1, &EditorBuffer::textRevisionChanged);
    hideOutsideReloadCue();
    updateFlags();
    scheduleHighlight(false);
}

void EditorBuffer::updateFlags() {
    // The lengths differ for nearly every edit: the full comparison runs only when they match.
    const qsizetype length = document_->characterCount() - 1;
    const bool clean = length == savedRaw_.size() && document_->toRawText() == savedRaw_;
    if (isDirty_ == !clean)
        return;
    assign(isDirty_, !clean, &EditorBuffer::isDirtyChanged);
    if (clean && onSaved)
        onSaved();
}

void EditorBuffer::setSavedText(const std::string &text) {
    savedText_ = text;
    savedRaw_ = BufferText::rawText(text);
}

// ---- Highlighting ----

void EditorBuffer::scheduleHighlight(bool immediately) {
    // The whole document highlights once it is in place.
    if (!isMarkdown_ || isFirstScreen_)
        return;
    if (document_->characterCount() - 1 > highlightLimit) {
        highlighting_.cancel();
        setSpans({}, textRevision_);
        return;
    }
    ui::detach(highlight(QPointer<EditorBuffer>(this), highlighting_.begin(), immediately),
               "markdown highlighting");
}

QCoro::Task<> EditorBuffer::highlight(QPointer<EditorBuffer> self, Token token, bool immediately) {
    if (!self)
        co_return;
    const int revision = self->textRevision_;
    if (!immediately) {
        Sleeper *sleeper = self->fileSystems_.sleeper;
        const Duration pause = highlightPause;
        const bool slept = co_await sleeper->sleep(pause, token);
        if (!slept)
            co_return;
        if (!self || !token.alive() || self->textRevision_ != revision)
            co_return;
    }
    std::string text = BufferText::positionsText(*self->document_).toStdString();
    Background *background = self->fileSystems_.background;
    auto compute = [text = std::move(text)] { return core::MarkdownHighlighter::spans(text); };
    std::vector<core::MarkdownSpan> spans = co_await offMain(*background, std::move(compute));
    if (!self || !token.alive() || self->textRevision_ != revision)
        co_return;
    self->setSpans(std::move(spans), revision);
}

void EditorBuffer::setSpans(std::vector<core::MarkdownSpan> spans, int revision) {
    const bool changed = spans != spans_ || revision != spansRevision_;
    spans_ = std::move(spans);
    spansRevision_ = revision;
    if (changed)
        Q_EMIT spansChanged();
}

// ---- Whole-text replacement ----

void EditorBuffer::replaceAll(const std::string &text, const std::string &actionName,
                              bool undoable) {
    const QString old = document_->toRawText();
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
        BufferText::markTerminators(*document_, text);
        return;
    }

    std::vector<std::pair<EditorBufferView *, EditorBufferView::Selection>> selections;
    for (EditorBufferView *view : liveViews()) {
        if (view->hasMarkedText())
            view->unmarkText();
        selections.emplace_back(view, view->selection());
    }

    if (!undoable)
        document_->setUndoRedoEnabled(false);
    QTextCursor cursor(document_.get());
    cursor.setPosition(static_cast<int>(location));
    cursor.setPosition(static_cast<int>(location + length), QTextCursor::KeepAnchor);
    // Its own edit block, so the replacement never merges into the user's last typing.
    cursor.beginEditBlock();
    cursor.insertText(replacement);
    cursor.endEditBlock();
    if (!undoable)
        document_->setUndoRedoEnabled(true);
    else
        lastActionName_ = actionName;
    BufferText::markTerminators(*document_, text);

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
    (void)track(fontSize_, &EditorBuffer::textFontChanged);
    return *textFont_;
}

void EditorBuffer::setFontSize(double size) {
    if (size == fontSize_)
        return;
    fontSize_ = size;
    *textFont_ = font(size);
    // The default font styles every character: the text carries no fonts of its own, so no
    // character edit happens here.
    document_->setDefaultFont(*textFont_);
    for (EditorBufferView *view : liveViews())
        view->setTypingFont(*textFont_);
    Q_EMIT textFontChanged();
}

// ---- Views ----

void EditorBuffer::attach(EditorBufferView *view) {
    detach(view);
    views_.push_back({QPointer<QObject>(view->viewObject()), view});
}

void EditorBuffer::detach(EditorBufferView *view) {
    std::erase_if(views_,
                  [view](const WeakView &entry) { return !entry.object || entry.view == view; });
}

std::vector<EditorBufferView *> EditorBuffer::liveViews() const {
    std::vector<EditorBufferView *> live;
    for (const WeakView &entry : views_)
        if (entry.object)
            live.push_back(entry.view);
    return live;
}

// ---- Moves ----

void EditorBuffer::move(const FileLocation &resolved, const FileLocation &openedAs,
                        const FileKey &key) {
    id_ = key;
    location_ = openedAs;
    url_ = std::filesystem::path(openedAs.path);
    resolvedLocation_ = resolved;
    resolvedURL_ = std::filesystem::path(resolved.path);
    Q_EMIT locationChanged();
    diskGeneration_ += 1;
    seenOnDisk_.reset();
    const bool markdown = isMarkdownFile(resolvedURL_, url_);
    if (markdown != isMarkdown_) {
        assign(isMarkdown_, markdown, &EditorBuffer::isMarkdownChanged);
        if (markdown) {
            scheduleHighlight(true);
        } else {
            highlighting_.cancel();
            setSpans({}, textRevision_);
        }
    }
    scheduleCheck(Duration::zero());
}

} // namespace corvane::ui
