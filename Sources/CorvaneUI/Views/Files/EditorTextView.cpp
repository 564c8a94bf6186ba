#include "CorvaneUI/Views/Files/EditorTextView.h"

#include "CorvaneUI/Files/EditorBuffer.h"
#include "CorvaneUI/Views/Common/ThemeColors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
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
    setDocument(&buffer_->document());
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    buffer_->attach(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(rulerWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &EditorTextView::updateRulerArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, ruler_, qOverload<>(&QWidget::update));
    connect(buffer_.get(), &EditorBuffer::spansChanged, this, &EditorTextView::applySpans);
    connect(buffer_.get(), &EditorBuffer::readOnlyChanged, this, &EditorTextView::followReadOnly);
    connect(buffer_.get(), &EditorBuffer::firstScreenChanged, this,
            &EditorTextView::followReadOnly);
    connect(buffer_.get(), &EditorBuffer::textFontChanged, this, [this] {
        setFont(buffer_->textFont());
        setViewportMargins(rulerWidth(), 0, 0, 0);
    });
    // Spans are drawn for the visible blocks only: scrolling brings others in.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorTextView::applySpans);
    setViewportMargins(rulerWidth(), 0, 0, 0);
    followReadOnly();
    applySpans();
}

EditorTextView::~EditorTextView() {
    buffer_->detach(this);
    // The document belongs to the buffer, which may outlive this view.
    setDocument(nullptr);
}

void EditorTextView::prepareDocument(QTextDocument &document) {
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
    QPalette colours = QPlainTextEdit::palette();
    colours.setColor(QPalette::Base, colorOf(palette.background));
    colours.setColor(QPalette::Text, colorOf(palette.foreground));
    colours.setColor(QPalette::Highlight, colorOf(palette.selection));
    colours.setColor(QPalette::HighlightedText, colorOf(palette.foreground));
    QPlainTextEdit::setPalette(colours);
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

void EditorTextView::takeDocument(QTextDocument &document) {
    const Selection kept = selection();
    const int top = verticalScrollBar()->value();
    // The ruler's width for the whole text first: a change of the text's width afterwards
    // would lay every line of it out again.
    setViewportMargins(rulerWidth(document.blockCount()), 0, 0, 0);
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
    QTextBlock block = document()->findBlockByNumber(
        static_cast<int>(std::clamp<std::int64_t>(line, 1, document()->blockCount()) - 1));
    QTextCursor cursor(block);
    if (column)
        cursor.setPosition(block.position() + static_cast<int>(std::clamp<std::int64_t>(
                                                  *column - 1, 0, block.length() - 1)));
    setTextCursor(cursor);
    centerCursor();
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
    const qsizetype lines = std::max<qsizetype>(blockCount(), buffer_->lineCount());
    return rulerWidth(static_cast<int>(std::min<qsizetype>(lines, INT_MAX)));
}

int EditorTextView::rulerWidth(int blocks) const {
    int digits = 1;
    for (int count = std::max(1, blocks); count >= 10; count /= 10)
        ++digits;
    return 12 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

void EditorTextView::updateRulerArea(const QRect &rect, int dy) {
    if (dy)
        ruler_->scroll(0, dy);
    else
        ruler_->update(0, rect.y(), ruler_->width(), rect.height());
    if (dy)
        applySpans();
}

void EditorTextView::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    ruler_->setGeometry(QRect(area.left(), area.top(), rulerWidth(), area.height()));
    applySpans();
}

void EditorTextView::paintRuler(QPaintEvent *event) {
    QPainter painter(ruler_);
    const QColor background = palette_ ? colorOf(palette_->background) : QColor(Qt::white);
    painter.fillRect(event->rect(), background);
    const QColor muted = palette_ ? colorOf(palette_->muted) : QColor(Qt::gray);
    const QColor current = palette_ ? colorOf(palette_->foreground) : QColor(Qt::black);
    const int currentBlock = textCursor().blockNumber();
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    painter.setFont(font());
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(block.blockNumber() == currentBlock ? current : muted);
            painter.drawText(0, top, ruler_->width() - 6, fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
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
