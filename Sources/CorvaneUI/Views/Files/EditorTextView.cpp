#include "CorvaneUI/Views/Files/EditorTextView.h"

#include "CorvaneUI/Files/Buffers/BufferText.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Editor/EditorLines.h"
#include "CorvaneUI/Kit/ThemeColors.h"
#include "CorvaneUI/Views/Files/EditorColours.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace corvane::ui {

namespace {

constexpr const char *editorMark = "corvaneEditorText";

class LineNumberRuler final : public QWidget {
public:
    explicit LineNumberRuler(EditorTextView *editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_->rulerWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { editor_->paintRuler(event); }

private:
    EditorTextView *editor_;
};

} // namespace

EditorTextView::EditorTextView(std::shared_ptr<EditorBuffer> buffer, QWidget *parent)
    : QPlainTextEdit(parent), buffer_(std::move(buffer)), ruler_(new LineNumberRuler(this)) {
    setProperty(editorMark, true);
    prepareDocument(buffer_->document());
    // The font and the wrapping first: each change lays out every line of the document the
    // view shows again, which in a large file costs as much as drawing it.
    setFont(buffer_->textFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    followLines(buffer_->document(), BufferText::innerBreaks(buffer_->document().toRawText(), 0));
    setDocument(&buffer_->document());
    setFrameShape(QFrame::NoFrame);
    // The strips above and below the viewport are the text's ground too.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setTabChangesFocus(false);
    buffer_->attach(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { placeViewport(rulerWidth()); });
    connect(this, &QPlainTextEdit::updateRequest, this, &EditorTextView::updateRulerArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, ruler_, qOverload<>(&QWidget::update));
    connect(buffer_.get(), &EditorBuffer::spansChanged, this, &EditorTextView::applySpans);
    connect(buffer_.get(), &EditorBuffer::readOnlyChanged, this, &EditorTextView::followReadOnly);
    connect(buffer_.get(), &EditorBuffer::firstScreenChanged, this,
            &EditorTextView::followReadOnly);
    connect(buffer_.get(), &EditorBuffer::textFontChanged, this, [this] {
        setFont(buffer_->textFont());
        placeViewport(rulerWidth());
    });
    // Spans are drawn for the visible blocks only: scrolling brings others in.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorTextView::applySpans);
    placeViewport(rulerWidth());
    followReadOnly();
    applySpans();
}

EditorTextView::~EditorTextView() {
    buffer_->detach(this);
    // The document belongs to the buffer, which may outlive this view.
    setDocument(nullptr);
}

void EditorTextView::prepareDocument(QTextDocument &document) {
    // The margin stands on every side of the text and scrolls with it; the view adds the rest
    // of the room above and below.
    if (document.documentMargin() != insetWide)
        document.setDocumentMargin(insetWide);
    // The wrapping a plain text view gives its document, so that the view finds it set and
    // need not lay the text out again; set before the layout, which lays out what is there.
    QTextOption option = document.defaultTextOption();
    if (option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere) {
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
    }
    // Looked for among the children: asking the document for its layout would make it one
    // of its own and lay the whole text out with that first.
    if (!document.findChild<QPlainTextDocumentLayout *>(QString(), Qt::FindDirectChildrenOnly))
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
}

bool EditorTextView::isEditors(QObject *object) {
    for (QObject *at = object; at; at = at->parent())
        if (at->property(editorMark).toBool())
            return true;
    return false;
}

void EditorTextView::setPalette(const EditorPalette &palette) {
    if (palette_ == palette)
        return;
    palette_ = palette;
    QPlainTextEdit::setPalette(EditorColours::palette(palette, QPlainTextEdit::palette()));
    applySpans();
    ruler_->update();
}

void EditorTextView::followReadOnly() {
    // The first screen is never edited: keys typed meanwhile wait for the whole document.
    const bool editable = buffer_->isEditable() && !buffer_->isFirstScreen();
    setReadOnly(!editable);
    // A read-only view still shows where the caret is, for selecting and finding.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                     : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void EditorTextView::showPlace(Selection selection, int top) {
    if (buffer_->isFirstScreen())
        heldPlace_ = [this, selection, top] { showPlace(selection, top); };
    setSelection(selection);
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(top, 0, document()->characterCount() - 1));
    verticalScrollBar()->setValue(cursor.block().blockNumber());
}

void EditorTextView::takeDocument(QTextDocument &document, std::vector<int> innerBreaks) {
    const Selection kept = selection();
    const int top = verticalScrollBar()->value();
    // The ruler's width for the whole text first: a change of the text's width afterwards
    // would lay every line of it out again.
    followLines(document, std::move(innerBreaks));
    placeViewport(rulerWidth(document.blockCount() + std::ssize(innerBreaks_)));
    setDocument(&document);
    setSelection(kept);
    verticalScrollBar()->setValue(top);
    if (auto place = std::exchange(heldPlace_, {}))
        place();
    followReadOnly();
    applySpans();
    ruler_->update();
    if (heldKeys_.empty())
        return;
    // After every view has taken the document, so that each keeps its own place first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const auto &key : std::exchange(heldKeys_, {}))
                QApplication::sendEvent(this, key.get());
        },
        Qt::QueuedConnection);
}

void EditorTextView::showLine(std::int64_t line, std::optional<std::int64_t> column) {
    if (buffer_->isFirstScreen())
        heldPlace_ = [this, line, column] { showLine(line, column); };
    const EditorLines::Ranges ranges =
        EditorLines::ranges({line, column}, BufferText::positionsText(*document()));
    const int start = static_cast<int>(ranges.line.location);
    const int end = static_cast<int>(ranges.line.location + ranges.line.length);
    // Looked at before the caret moves, which scrolls the view as far as the caret.
    const bool inView = isWhollyVisible(start, end);
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(ranges.selection.location));
    cursor.setPosition(static_cast<int>(ranges.selection.location + ranges.selection.length),
                       QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    if (!inView)
        centerCursor();
}

bool EditorTextView::isWhollyVisible(int start, int end) const {
    // Only blocks between the first and the last visible one are measured: measuring a block
    // far away would lay out every block on the way to it.
    const QTextBlock first = firstVisibleBlock();
    const QTextBlock last = cursorForPosition(viewport()->rect().bottomLeft()).block();
    if (!first.isValid() || !last.isValid())
        return false;
    if (document()->findBlock(start).blockNumber() < first.blockNumber() ||
        document()->findBlock(end).blockNumber() > last.blockNumber())
        return false;
    QTextCursor from(document());
    from.setPosition(start);
    QTextCursor to(document());
    to.setPosition(end);
    return cursorRect(from).top() >= 0 && cursorRect(to).bottom() < viewport()->height();
}

void EditorTextView::unmarkText() {
    if (!composing_)
        return;
    composing_ = false;
    if (QInputMethod *method = QGuiApplication::inputMethod())
        method->commit();
}

void EditorTextView::setTypingFont(const QFont &font) {
    setFont(font);
}

EditorBufferView::Selection EditorTextView::selection() const {
    const QTextCursor cursor = textCursor();
    return {cursor.anchor(), cursor.position()};
}

void EditorTextView::setSelection(Selection selection) {
    QTextCursor cursor(document());
    const int end = document()->characterCount() - 1;
    cursor.setPosition(std::clamp(selection.anchor, 0, end));
    cursor.setPosition(std::clamp(selection.position, 0, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void EditorTextView::applySpans() {
    QList<QTextEdit::ExtraSelection> extras;
    if (palette_ && buffer_->isMarkdown() && buffer_->spansRevision() == buffer_->textRevision()) {
        const QTextBlock first = firstVisibleBlock();
        const int from = first.isValid() ? first.position() : 0;
        const QTextBlock last = cursorForPosition(viewport()->rect().bottomRight()).block();
        const int to =
            last.isValid() ? last.position() + last.length() : document()->characterCount();
        for (const core::MarkdownSpan &span : buffer_->spans()) {
            if (span.location + span.length < from || span.location > to)
                continue;
            const EditorPalette::Style style = palette_->style(span.kind);
            QTextEdit::ExtraSelection extra;
            extra.cursor = QTextCursor(document());
            extra.cursor.setPosition(static_cast<int>(span.location));
            extra.cursor.setPosition(static_cast<int>(span.location + span.length),
                                     QTextCursor::KeepAnchor);
            if (style.foreground)
                extra.format.setForeground(colorOf(*style.foreground));
            if (style.bold)
                extra.format.setFontWeight(QFont::Bold);
            extra.format.setFontItalic(style.italic);
            extra.format.setFontStrikeOut(style.strikethrough);
            extra.format.setFontUnderline(style.underline);
            extras.push_back(extra);
        }
    }
    setExtraSelections(extras);
}

int EditorTextView::rulerWidth() const {
    // The whole text's lines while the first screen shows: the text does not move when the
    // whole document takes its place.
    return rulerWidth(std::max<std::int64_t>(lineCount(), buffer_->lineCount()));
}

int EditorTextView::rulerWidth(std::int64_t lines) const {
    return EditorLines::rulerThickness(
        QFontMetricsF(labelFont()).horizontalAdvance(QLatin1Char('8')), lines);
}

QFont EditorTextView::labelFont() const {
    QFont label = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    label.setPointSizeF(EditorLines::labelPointSize(font().pointSizeF()));
    label.setWeight(QFont::Normal);
    return label;
}

std::int64_t EditorTextView::lineCount() const {
    return blockCount() + std::ssize(innerBreaks_);
}

std::int64_t EditorTextView::lineAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    const auto before = std::lower_bound(innerBreaks_.begin(), innerBreaks_.end(), position);
    return std::max(block.blockNumber(), 0) + (before - innerBreaks_.begin());
}

void EditorTextView::followLines(QTextDocument &document, std::vector<int> innerBreaks) {
    disconnect(linesWatch_);
    innerBreaks_ = std::move(innerBreaks);
    linesWatch_ =
        connect(&document, &QTextDocument::contentsChange, this, &EditorTextView::linesChanged);
}

void EditorTextView::linesChanged(int position, int removed, int added) {
    const std::size_t before = innerBreaks_.size();
    const auto from = std::lower_bound(innerBreaks_.begin(), innerBreaks_.end(), position);
    const auto to = std::lower_bound(from, innerBreaks_.end(), position + removed);
    const auto kept = innerBreaks_.erase(from, to);
    for (auto at = kept; at != innerBreaks_.end(); ++at)
        *at += added - removed;
    QTextDocument *changed = qobject_cast<QTextDocument *>(sender());
    if (changed && added > 0)
        findInnerBreaks(*changed, position, added);
    // The count of lines changes the ruler's width only where a break came or went.
    if (innerBreaks_.size() != before)
        placeViewport(rulerWidth());
}

void EditorTextView::findInnerBreaks(QTextDocument &changed, int position, int added) {
    QTextCursor range(&changed);
    const int end = changed.characterCount() - 1;
    range.setPosition(std::clamp(position, 0, end));
    range.setPosition(std::clamp(position + added, 0, end), QTextCursor::KeepAnchor);
    const std::vector<int> found =
        BufferText::innerBreaks(range.selectedText(), range.selectionStart());
    if (!found.empty())
        innerBreaks_.insert(std::lower_bound(innerBreaks_.begin(), innerBreaks_.end(), found[0]),
                            found.begin(), found.end());
}

std::vector<EditorTextView::RulerLabel> EditorTextView::visibleLabels() const {
    std::vector<RulerLabel> labels;
    QTextBlock block = firstVisibleBlock();
    const int height = viewport()->height();
    while (block.isValid()) {
        const QRectF bounds = blockBoundingGeometry(block).translated(contentOffset());
        if (bounds.top() > height)
            break;
        if (block.isVisible()) {
            const int top = qRound(bounds.top());
            std::int64_t number = lineAt(block.position()) + 1;
            labels.push_back({number, top});
            // A line that starts inside the block is numbered beside the layout line holding it.
            const int end = block.position() + block.length() - 1;
            const QTextLayout *layout = block.layout();
            for (auto at =
                     std::lower_bound(innerBreaks_.begin(), innerBreaks_.end(), block.position());
                 at != innerBreaks_.end() && *at < end; ++at) {
                ++number;
                QTextLine line =
                    layout ? layout->lineForTextPosition(*at + 1 - block.position()) : QTextLine();
                if (!line.isValid() && layout && layout->lineCount() > 0)
                    line = layout->lineAt(layout->lineCount() - 1);
                // The layout breaks at U+2028 but not at U+0085: a line after that shares its
                // row, where the row's first number stays.
                const int y = top + (line.isValid() ? qRound(line.y()) : 0);
                if (y != labels.back().y)
                    labels.push_back({number, y});
            }
        }
        block = block.next();
    }
    return labels;
}

void EditorTextView::updateRulerArea(const QRect &rect, int dy) {
    if (dy)
        ruler_->scroll(0, dy);
    else
        ruler_->update(0, rect.y(), ruler_->width(), rect.height());
    if (dy)
        applySpans();
}

void EditorTextView::placeViewport(int rulerWidth) {
    const int strip = insetHigh - insetWide;
    setViewportMargins(rulerWidth, strip, 0, strip);
}

void EditorTextView::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    // Level with the viewport, so that each number stands beside its line.
    const QRect area = viewport()->geometry();
    ruler_->setGeometry(QRect(contentsRect().left(), area.top(), rulerWidth(), area.height()));
    applySpans();
}

void EditorTextView::paintRuler(QPaintEvent *event) {
    QPainter painter(ruler_);
    const QColor background = palette_ ? colorOf(palette_->background) : QColor(Qt::white);
    painter.fillRect(event->rect(), background);
    const QColor muted = palette_ ? colorOf(palette_->muted) : QColor(Qt::gray);
    const QColor current = palette_ ? colorOf(palette_->foreground) : QColor(Qt::black);
    const std::int64_t currentLine = lineAt(textCursor().position()) + 1;
    painter.setFont(labelFont());
    // Centred on the text's first line, 8 points from the ruler's right edge.
    const int lineHeight = fontMetrics().height();
    for (const RulerLabel &label : visibleLabels()) {
        if (label.y > event->rect().bottom() || label.y + lineHeight < event->rect().top())
            continue;
        painter.setPen(label.number == currentLine ? current : muted);
        painter.drawText(0, label.y, ruler_->width() - 8, lineHeight,
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(label.number));
    }
}

void EditorTextView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && onEscape) {
        onEscape();
        return;
    }
    if (buffer_->isFirstScreen() && buffer_->isEditable()) {
        heldKeys_.emplace_back(event->clone());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool EditorTextView::event(QEvent *event) {
    // A read-only view lets the editing shortcuts go to the window; while the first screen
    // shows they are the editor's, held with the other keys.
    if (event->type() == QEvent::ShortcutOverride && buffer_->isFirstScreen() &&
        buffer_->isEditable()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) ||
            key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->matches(QKeySequence::Delete)) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void EditorTextView::inputMethodEvent(QInputMethodEvent *event) {
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void EditorTextView::focusInEvent(QFocusEvent *event) {
    QPlainTextEdit::focusInEvent(event);
    if (onFocused)
        onFocused();
}

} // namespace corvane::ui
