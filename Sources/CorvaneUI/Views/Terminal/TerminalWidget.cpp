/*
 * Shows a terminal screen in a scrollable view and turns keys, mouse, wheel and pasted text into
 * bytes for the program. Feeds reach the view only as a request for a frame: fed() starts a timer,
 * frameDue() takes in the damage and schedules a paint, and paintEvent() copies the screen and
 * draws the copy. Every look at the screen goes through hold(), which can come back empty while a
 * feed is busy, so callers need a fallback. Typed bytes and the screen's own replies leave through
 * send(). Size flows the other way: relayout() works out the grid that fits, and applyGrid() gives
 * it to the screen.
 */
#include "CorvaneUI/Views/Terminal/TerminalWidget.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Terminal/PasteText.h"
#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Views/Terminal/TerminalFramePainter.h"
#include "CorvaneUI/Views/Terminal/TerminalPointer.h"
#include "CorvaneUI/Views/Terminal/TerminalTextLinks.h"

#include <vterm_keycodes.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

// The font is set last because setTerminalFont() runs relayout(), which compares the room with the
// wanted grid and so needs the row and column fields filled in from the screen first.
TerminalWidget::TerminalWidget(QWidget *parent)
    : QAbstractScrollArea(parent), emulation_(std::make_shared<TerminalEmulation>(24, 80)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    // Moves must arrive with no button down too: showLinkUnder() depends on them to change the
    // pointer and the tip.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The screen calls back on the thread that feeds it: everything it reports is handed to the
    // main thread (at once when it is the main thread).
    emulation_->attach(
        [this](std::function<void()> task) {
            // A queued call has this widget as its context, so Qt drops whatever is still waiting
            // when the widget is destroyed. On the widget's own thread the task runs before the
            // feed goes on, so its effects are there at once.
            if (QThread::currentThread() == thread())
                task();
            else
                QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
        },
        [this] { fed(); });
    // The callbacks below are stored in the screen and capture a plain pointer: a shared pointer
    // kept there would let the emulation hold itself alive.
    TerminalEmulation *emulation = emulation_.get();
    const auto screen = hold();
    // The bytes are copied into a string before the hand-over, since the view passed in may point
    // at memory that is gone by the time a queued task runs. These are the screen's own answers to
    // the program, and they take the same way out as typed keys.
    screen->onOutput = [this, emulation](std::string_view bytes) {
        emulation->toMain([this, bytes = std::string(bytes)] { send(bytes); });
    };
    screen->onBell = [this, emulation] {
        emulation->toMain([this] {
            if (onBell)
                onBell();
        });
    };
    screen->onTitle = [this, emulation](const std::string &title) {
        emulation->toMain([this, title] {
            if (onTitle)
                onTitle(title);
        });
    };
    screen->onOsc = [this, emulation](int code, const std::string &payload) {
        emulation->toMain([this, code, payload] {
            if (onOsc)
                onOsc(code, payload);
        });
    };
    palette_ = screen->palette();
    // The wanted grid starts equal to the screen's, so onSizeChanged first hears of a grid when
    // the room really differs from it.
    rows_ = wantedRows_ = screen->rows();
    columns_ = wantedColumns_ = screen->columns();
    viewRows_ = rows_;

    repaintTimer_.setSingleShot(true);
    connect(&repaintTimer_, &QTimer::timeout, this, &TerminalWidget::frameDue);
    sinceRepaint_.start();

    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(11);
    setTerminalFont(font);
}

TerminalWidget::~TerminalWidget() {
    // The emulation may outlive the view (its reader holds it): nothing more reaches the view.
    emulation_->detach();
}

// Waits at most holdBudget for the screen and returns an empty access after that. Handlers that
// hold the screen call helpers that hold it again (mousePressEvent() and mouseGoesToProgram(), for
// one), so the access has to be one the same thread can take twice.
TerminalEmulation::Access TerminalWidget::hold() const {
    TerminalEmulation::Access screen = emulation_->access(holdBudget);
    // A feed holds the screen: look again with the frames, until it lets go.
    if (!screen && !repaintTimer_.isActive())
        const_cast<QTimer &>(repaintTimer_).start(stuckPollMs);
    return screen;
}

// Derives the bold and italic fonts and the cell size from one font. The cell is measured on the
// regular face alone, and the other faces are drawn in that same cell.
void TerminalWidget::setTerminalFont(const QFont &font) {
    fonts_.regular = font;
    // Kerning would move glyphs by their neighbours and pull text off the fixed grid.
    fonts_.regular.setKerning(false);
    fonts_.regular.setHintingPreference(QFont::PreferFullHinting);
    fonts_.bold = fonts_.regular;
    fonts_.bold.setBold(true);
    fonts_.italic = fonts_.regular;
    fonts_.italic.setItalic(true);
    // Runs shaped in the fonts before would only take room.
    glyphRuns_.clear();
    const QFontMetricsF metrics(fonts_.regular);
    // At least one pixel, because relayout(), cellAt() and scrollWheel() divide by the cell's
    // size.
    const double width = std::max(1.0, std::round(metrics.horizontalAdvance(QLatin1Char('W'))));
    const double height = std::clamp(
        std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()), 1.0, 8192.0);
    // Whole pixels, once: every cell then starts on a pixel, and drawn rows meet without seams.
    fonts_.cell = QSizeF(width, height);
    // The height left over beyond ascent and descent is split evenly above and below the text.
    // With ascent 10.2, descent 2.9 and leading 0.5 the cell is 14 high, 0.9 is left over, and the
    // baseline lands at round(10.2 + 0.45) = 11.
    fonts_.ascent =
        std::round(metrics.ascent() + (height - (metrics.ascent() + metrics.descent())) / 2);
    relayout();
    viewport()->update();
}

void TerminalWidget::setPalette(const TerminalPalette &palette) {
    palette_ = palette;
    if (const auto screen = hold())
        screen->setPalette(palette);
    viewport()->update();
}

void TerminalWidget::setScrollbackLines(std::size_t lines) {
    if (const auto screen = hold())
        screen->setScrollbackCapacity(lines);
    updateScrollRange();
}

void TerminalWidget::clearScrollback() {
    if (const auto screen = hold())
        screen->clearScrollback();
    // The selection may lie on lines that were just dropped.
    selection_.clear();
    updateScrollRange();
    viewport()->update();
}

// Only marks the damage and fits the scroll range. The painting is left to the frame timer or to
// flushRepaint().
void TerminalWidget::feedNow(std::string_view bytes) {
    emulation_->feed(bytes);
    if (const auto screen = hold())
        noteDamage(*screen);
}

void TerminalWidget::fed() {
    // At most one look at the screen per frame, however many feeds came.
    if (!repaintTimer_.isActive())
        repaintTimer_.start(
            std::max<int>(0, repaintIntervalMs - static_cast<int>(sinceRepaint_.elapsed())));
}

// Must be called with the screen held. It records that a paint is owed without asking for one; the
// caller decides when.
void TerminalWidget::noteDamage(VtScreen &screen) {
    if (!screen.takeDamage())
        return;
    damagePending_ = true;
    if (screen.synchronizedOutput()) {
        // Started once per synchronized update. Restarting it with each new piece of damage would
        // push the cap away for as long as output kept coming.
        if (!synchronizedSince_.isValid())
            synchronizedSince_.start();
    } else {
        synchronizedSince_.invalidate();
    }
    updateScrollRange();
}

// The timer's one handler, serving both ordinary frames and the polling of a stuck screen. It
// starts the timer again only while the screen cannot be held or a synchronized update is being
// waited for; otherwise the next fed() does.
void TerminalWidget::frameDue() {
    emulation_->takeFed();
    const auto screen = hold();
    if (!screen) {
        // Output being fed holds the screen: show it as stuck once that lasts, and look again.
        const bool stuck = emulation_->stuck();
        if (stuck != stuck_) {
            stuck_ = stuck;
            viewport()->update();
        }
        repaintTimer_.start(stuckPollMs);
        return;
    }
    if (stuck_) {
        stuck_ = false;
        viewport()->update();
    }
    noteDamage(*screen);
    if (!damagePending_)
        return;
    // A program in the middle of a synchronized update has drawn half a picture, so the paint
    // waits for its end, but not past the cap. Looking again every 16 ms, an update that never
    // ends is painted at about 112 ms, the first look past 100. damagePending_ stays set
    // meanwhile, so the paint is not lost if no further damage comes.
    if (screen->synchronizedOutput() && synchronizedSince_.isValid() &&
        synchronizedSince_.elapsed() < synchronizedCapMs) {
        repaintTimer_.start(repaintIntervalMs);
        return;
    }
    damagePending_ = false;
    viewport()->update();
    sinceRepaint_.restart();
}

// Does not wait for a synchronized update to end, and uses repaint(), which paints before it
// returns, where update() would only queue the paint.
void TerminalWidget::flushRepaint() {
    repaintTimer_.stop();
    emulation_->takeFed();
    if (const auto screen = hold())
        noteDamage(*screen);
    damagePending_ = false;
    updateScrollRange();
    viewport()->repaint();
    sinceRepaint_.restart();
}

// Fits the scroll bar to the history plus the rows that do not fit in the view, and keeps a
// following view at the end. Without the screen the old range stays.
void TerminalWidget::updateScrollRange() {
    const auto screen = hold();
    if (!screen)
        return;
    QScrollBar *bar = verticalScrollBar();
    // A screen that keeps its size after its output ended may have rows below the view: the
    // view scrolls down to its last written row or the cursor, and its end shows there.
    int shown = screen->rows();
    int reached = shown;
    if (outputEnded_) {
        shown = std::min(viewRows_, screen->rows());
        reached = std::max(shown, writtenRows(*screen));
    }
    const int maximum = static_cast<int>(screen->scrollback().size()) + reached - shown;
    // Copied first, because setRange() can clamp the bar's value, which runs scrollContentsBy()
    // and overwrites following_.
    const bool follow = following_;
    bar->setRange(0, maximum);
    bar->setPageStep(shown);
    bar->setSingleStep(1);
    if (follow)
        bar->setValue(maximum);
}

// Scans upwards from the bottom and stops at the cursor's row, which counts even when blank. The
// result is a count, not an index: a cursor on row 4 with text on row 9 gives 10.
int TerminalWidget::writtenRows(const VtScreen &screen) {
    int rows = screen.cursor().row + 1;
    for (int row = screen.rows() - 1; row >= rows; --row) {
        const TerminalRow shown = screen.screenRow(row);
        // The second half of a wide character counts as written by its zero width, whatever its ch
        // holds.
        if (std::any_of(shown.cells.begin(), shown.cells.end(),
                        [](const TerminalCell &cell) { return cell.ch != 0 || cell.width == 0; }))
            return row + 1;
    }
    return rows;
}

// Runs on each change of the bar's value, made by the user or by updateScrollRange(). Reaching the
// bottom resumes following and leaving it stops. Nothing is shifted on screen: the next paint
// copies the rows from the new top line.
void TerminalWidget::scrollContentsBy(int, int) {
    following_ = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    viewport()->update();
}

// Lines are numbered with the history first and the screen's rows after it. With 100 lines of
// history, a value of 97 puts the last three of them above the screen's first rows.
std::size_t TerminalWidget::topLine() const {
    return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

// Calling it again does nothing. The layout is redone at once because the ended state has its own
// rules, and the screen may still be smaller than the room the view has.
void TerminalWidget::endOutput() {
    if (outputEnded_)
        return;
    outputEnded_ = true;
    relayout();
}

bool TerminalWidget::followsOutput() const {
    return following_;
}

bool TerminalWidget::showsHistory() const {
    return !following_;
}

// Turns the viewport's size into whole cells. A viewport 808 pixels wide leaves 800 inside the
// padding, which with cells 9 wide makes 88 columns; the rest stays empty at the right.
void TerminalWidget::relayout() {
    const double width = viewport()->width() - 2 * padding;
    const double height = viewport()->height() - 2 * padding;
    // Without room for one cell the view is being laid out (a pane shown again starts at zero
    // width) or collapsed. The screen keeps its size then: a screen cut to one column loses the
    // rest of every row for good, since nothing reflows it.
    if (width < fonts_.cell.width() || height < fonts_.cell.height())
        return;
    int columns = std::max(VtScreen::minColumns, static_cast<int>(width / fonts_.cell.width()));
    int rows = std::max(1, static_cast<int>(height / fonts_.cell.height()));
    const bool viewChanged = rows != viewRows_;
    viewRows_ = rows;
    if (outputEnded_) {
        // A program that has gone is told nothing, and nothing draws the screen again: it grows
        // with the view, which loses nothing, but never shrinks (see applyGrid); the view
        // scrolls over what it cannot show.
        if (columns <= columns_ && rows <= rows_) {
            if (viewChanged)
                updateScrollRange();
            return;
        }
        applyGrid(columns, rows);
        return;
    }
    // Compared with the grid last told, not with the screen's: between onSizeChanged and
    // applyGrid() the screen still has its old size, and each resize event in between would tell
    // the same grid again.
    if (columns == wantedColumns_ && rows == wantedRows_)
        return;
    // Stored before the callback, which may call applyGrid() straight away, and that resets these
    // two fields when the screen cannot be held.
    wantedColumns_ = columns;
    wantedRows_ = rows;
    if (onSizeChanged)
        onSizeChanged(columns, rows);
    else
        applyGrid(columns, rows);
}

void TerminalWidget::applyGrid(int columns, int rows) {
    if (outputEnded_) {
        // Shrunk, the screen would cut rows and cells for good.
        columns = std::max(columns, columns_);
        rows = std::max(rows, rows_);
    }
    const auto screen = hold();
    if (!screen) {
        // A feed holds the screen: the next change of room tells the grid again.
        wantedColumns_ = columns_;
        wantedRows_ = rows_;
        return;
    }
    screen->resize(rows, columns);
    // Read back from the screen, so that the fields hold the size it really took.
    rows_ = screen->rows();
    columns_ = screen->columns();
    noteDamage(*screen);
    // The update() below repaints the whole viewport, so this damage needs no frame of its own.
    damagePending_ = false;
    updateScrollRange();
    viewport()->update();
}

void TerminalWidget::startAt(int columns, int rows) {
    applyGrid(columns, rows);
    // What the screen took counts as told. After a start at 100 by 30 in a view with room for 80
    // by 24, the next relayout() finds a difference and reports 80 by 24.
    wantedColumns_ = columns_;
    wantedRows_ = rows_;
}

void TerminalWidget::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Returns no rows at all when the screen cannot be held. Widths cover every cell of a row, while
// the text loses its trailing blanks, so the two need not have the same length.
std::vector<TerminalWidget::VisibleRow> TerminalWidget::visibleRows() const {
    std::vector<VisibleRow> rows;
    const auto screen = hold();
    if (!screen)
        return rows;
    const std::size_t top = topLine();
    for (int r = 0; r < screen->rows() && top + r < screen->lineCount(); ++r) {
        const TerminalRow row = screen->line(top + static_cast<std::size_t>(r));
        VisibleRow visible;
        visible.row = r;
        visible.wrapped = row.wrapped;
        std::u32string text;
        for (std::size_t column = 0; column < row.cells.size(); ++column) {
            visible.widths.push_back(row.cells[column].width);
            // The second half of a wide character adds nothing to the text, since its first half
            // already gave the character. An empty cell gives a space, to keep later text in its
            // place.
            if (row.cells[column].width != 0) {
                const std::u32string characters = row.charactersAt(column);
                text += characters.empty() ? std::u32string(1, U' ') : characters;
            }
        }
        while (!text.empty() && text.back() == U' ')
            text.pop_back();
        visible.text = utf8::encode(text);
        rows.push_back(std::move(visible));
    }
    return rows;
}

void TerminalWidget::moveSelectionWithText(int rows) {
    if (rows == 0 || !selection_.active())
        return;
    selection_.move(rows);
    viewport()->update();
}

// Points in the padding or outside the grid take the nearest cell, so a drag that leaves the view
// still selects along its edge.
QPoint TerminalWidget::cellAt(QPointF point) const {
    point -= gridOrigin();
    const int columns = columns_, rows = rows_;
    int column = static_cast<int>(std::floor(point.x() / fonts_.cell.width()));
    int row = static_cast<int>(std::floor(point.y() / fonts_.cell.height()));
    column = columns == 0 ? 0 : std::clamp(column, 0, columns - 1);
    row = rows == 0 ? 0 : std::clamp(row, 0, rows - 1);
    return QPoint(column, row);
}

// The column is a border between cells, from 0 to columns_, not a cell. With cells 9 wide, x = 30
// is 26 into the grid: cell 2, at 0.89 of its width, so the result is 3. At x = 24 it is 0.22 into
// the cell and the result is 2.
TextPoint TerminalWidget::textPointAt(QPointF point) const {
    const QPoint cell = cellAt(point);
    point -= gridOrigin();
    // Past the middle of a cell the selection takes the cell in.
    const double within = point.x() / fonts_.cell.width() - cell.x();
    int column = cell.x() + (within > 0.5 ? 1 : 0);
    // cellAt() stops at the last cell, so a point beyond the right edge is set to the row's end
    // explicitly.
    if (point.x() >= columns_ * fonts_.cell.width())
        column = columns_;
    const auto screen = hold();
    if (!screen)
        return {0, column};
    return {
        TerminalSelection::absoluteLine(*screen, topLine() + static_cast<std::size_t>(cell.y())),
        column};
}

// Painting

void TerminalWidget::paintEvent(QPaintEvent *) {
    // The screen is held only to copy what shows; a screen held by a stuck feed leaves the last
    // frame shown, with a notice.
    if (const auto screen = hold())
        frame_.capture(*screen, topLine());
    QPainter painter(viewport());
    const TerminalPalette &palette = frame_.palette;
    const QColor background =
        TerminalFramePainter::qColor(frame_.reversed ? palette.foreground : palette.background);
    // The viewport is marked as painting itself opaquely, so Qt clears nothing beforehand. Every
    // pixel has to be covered here, the padding around the grid included.
    painter.fillRect(viewport()->rect(), background);
    painter.save();
    painter.translate(gridOrigin());
    TerminalFramePainter framePainter(painter, fonts_, glyphRuns_, frame_, selection_);
    framePainter.paintRows();
    // Scrolled back, the rows shown are history: a cursor over them would mark a place that is
    // not the program's.
    if (!showsHistory())
        framePainter.paintCursor(hasFocus());
    // Back to viewport coordinates: the notice spans the full width from the top edge, not the
    // grid.
    painter.restore();
    if (stuck_)
        paintStuckNotice(painter);
}

// Takes its colours from the last captured frame, because the screen cannot be held when this is
// shown. Foreground and background are swapped to set the band apart from the text.
void TerminalWidget::paintStuckNotice(QPainter &painter) {
    const TerminalFrame &frame = frame_;
    const QString notice = tr("This terminal stopped responding to its output.");
    const QFontMetricsF metrics(fonts_.regular);
    const QRectF box(0, 0, viewport()->width(), metrics.height() * 1.6);
    painter.fillRect(box, TerminalFramePainter::qColor(frame.palette.foreground));
    painter.setFont(fonts_.regular);
    painter.setPen(TerminalFramePainter::qColor(frame.palette.background));
    painter.drawText(box, Qt::AlignCenter, notice);
}

// Keyboard

bool TerminalWidget::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Every key outside the shortcut table belongs to the program, Ctrl+W included; the
        // table's keys go to the menus.
        if (!ownedByApplication(key)) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // triggering a shortcut.
            key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Tab and Backtab belong to the program, not to focus changes.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TerminalWidget::ownedByApplication(const QKeyEvent *event) {
    return Shortcuts::windowAction(event->modifiers(), event->key(), event->nativeScanCode())
        .has_value();
}

KeyModifiers TerminalWidget::modifiersOf(Qt::KeyboardModifiers modifiers) {
    KeyModifiers out;
    out.shift = modifiers.testFlag(Qt::ShiftModifier);
    out.control = modifiers.testFlag(Qt::ControlModifier);
    out.alt = modifiers.testFlag(Qt::AltModifier);
    out.altGr = modifiers.testFlag(Qt::GroupSwitchModifier);
    out.super = modifiers.testFlag(Qt::MetaModifier);
    return out;
}

std::string TerminalWidget::encodeKey(QKeyEvent *event) const {
    KeyPress press;
    press.key = event->key();
    press.text = toStdString(event->text());
    press.modifiers = modifiersOf(event->modifiers());
    press.keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    KeyModes modes;
    if (const auto screen = hold()) {
        modes.applicationCursor = screen->applicationCursorKeys();
        modes.applicationKeypad = screen->applicationKeypad();
    }
    modes.altIsMeta = altIsMeta_;
    return KeyEncoder::encode(press, modes);
}

// The order decides who gets a key: copy and paste first, then scrolling with Shift, then the
// application's shortcuts, and only what remains is encoded for the program.
void TerminalWidget::keyPressEvent(QKeyEvent *event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (control && shift && event->key() == Qt::Key_C) {
        copySelection();
        return;
    }
    if (control && shift && event->key() == Qt::Key_V) {
        pasteClipboard();
        return;
    }
    if (shift && !control) {
        QScrollBar *bar = verticalScrollBar();
        switch (event->key()) {
        case Qt::Key_PageUp:
            bar->setValue(bar->value() - bar->pageStep());
            return;
        case Qt::Key_PageDown:
            bar->setValue(bar->value() + bar->pageStep());
            return;
        case Qt::Key_Home:
            bar->setValue(bar->minimum());
            return;
        case Qt::Key_End:
            bar->setValue(bar->maximum());
            return;
        case Qt::Key_Insert:
            pastePrimary();
            return;
        default:
            break;
        }
    }
    // A shortcut whose action is disabled arrives here; it is still the application's, and
    // never falls back to the program as the Ctrl key it contains.
    if (ownedByApplication(event))
        return;
    const std::string bytes = encodeKey(event);
    if (bytes.empty()) {
        // A key that encodes to nothing goes to the base class, and neither scrolls the view nor
        // sends anything.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Typing brings a view scrolled into history back to the live screen.
    following_ = true;
    updateScrollRange();
    send(bytes);
}

void TerminalWidget::inputMethodEvent(QInputMethodEvent *event) {
    // Only committed text is sent; text still being composed is not passed on.
    if (!event->commitString().isEmpty())
        send(toStdString(event->commitString()));
    event->accept();
}

void TerminalWidget::send(const std::string &bytes) {
    if (onTyped && !bytes.empty())
        onTyped(bytes);
}

void TerminalWidget::paste(const std::string &text) {
    const auto screen = hold();
    const std::string prepared = PasteText::prepare(text, screen && screen->bracketedPaste());
    // A text with nothing left after preparation, or only the two bracketed paste markers around
    // nothing, is not sent and does not move the view.
    if (prepared.empty() || prepared == "\x1b[200~\x1b[201~")
        return;
    following_ = true;
    send(prepared);
}

void TerminalWidget::pasteClipboard() {
    paste(toStdString(QGuiApplication::clipboard()->text(QClipboard::Clipboard)));
}

void TerminalWidget::pastePrimary() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection())
        paste(toStdString(clipboard->text(QClipboard::Selection)));
}

void TerminalWidget::copySelection() {
    const std::string text = selectedText();
    if (!text.empty())
        QGuiApplication::clipboard()->setText(toQString(text), QClipboard::Clipboard);
}

// Empty as well when the screen cannot be held; copySelection() and the mouse release then leave
// the clipboard as it was.
std::string TerminalWidget::selectedText() const {
    const auto screen = hold();
    return screen ? selection_.text(*screen) : std::string();
}

void TerminalWidget::selectAll() {
    const auto screen = hold();
    if (!screen)
        return;
    selection_.selectAll(*screen);
    viewport()->update();
}

void TerminalWidget::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    if (const auto screen = hold())
        screen->focusChanged(true);
    // The cursor is drawn according to hasFocus(), so a change of focus needs a new paint.
    viewport()->update();
}

void TerminalWidget::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (const auto screen = hold())
        screen->focusChanged(false);
    viewport()->update();
}

// Mouse

bool TerminalWidget::mouseGoesToProgram(const QMouseEvent *event) const {
    const auto screen = hold();
    if (!screen)
        return false;
    // Shift keeps the mouse for the view, so text can be selected even while a program tracks the
    // mouse.
    return screen->mouseTracking() != MouseTracking::none &&
           !event->modifiers().testFlag(Qt::ShiftModifier);
}

std::optional<std::string> TerminalWidget::linkAt(QPointF point) const {
    const auto screen = hold();
    if (!screen)
        return std::nullopt;
    const QPoint cell = cellAt(point);
    return TerminalTextLinks::at(*screen, topLine() + static_cast<std::size_t>(cell.y()), cell.x());
}

void TerminalWidget::mousePressEvent(QMouseEvent *event) {
    const auto screen = hold();
    if (!screen)
        return;
    const QPoint cell = cellAt(event->position());
    if (mouseGoesToProgram(event)) {
        const int button = TerminalPointer::buttonNumber(event->button());
        if (button) {
            heldButton_ = button;
            // The button call carries no position, so the pointer is moved to the cell first. Both
            // calls to the screen take the row before the column.
            screen->mouseMove(cell.y(), cell.x(), TerminalPointer::modifiers(event->modifiers()));
            screen->mouseButton(button, true, TerminalPointer::modifiers(event->modifiers()));
        }
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        pastePrimary();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    pressedAt_ = event->position();
    movedSincePress_ = false;
    // Qt reports the third click of a triple click as a plain press, so it is recognised by the
    // time since the double click. With an interval of 400 ms, a press 250 ms later selects the
    // line, and one 600 ms later starts a selection by characters.
    const bool triple =
        lastDoubleClick_.isValid() &&
        lastDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Used up by this press, so a fourth quick click starts a new selection by characters.
    lastDoubleClick_.invalidate();
    const TextPoint at = textPointAt(event->position());
    if (triple)
        selection_.begin({at.line, 0}, TerminalSelection::Unit::line, *screen);
    else
        selection_.begin(at, TerminalSelection::Unit::character, *screen);
    selecting_ = true;
    viewport()->update();
}

void TerminalWidget::mouseDoubleClickEvent(QMouseEvent *event) {
    const auto screen = hold();
    if (!screen)
        return;
    // Qt sends the second press of a pair as a double click only, with no press event. Without
    // this forwarding a program would miss every second quick click, and so would the
    // middle-button paste.
    if (mouseGoesToProgram(event) || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    const QPoint cell = cellAt(event->position());
    // Takes the cell under the pointer rather than the nearest border: on the right half of a
    // word's last letter, the border would already be past the word.
    selection_.begin({TerminalSelection::absoluteLine(*screen, topLine() + cell.y()), cell.x()},
                     TerminalSelection::Unit::word, *screen);
    selecting_ = true;
    lastDoubleClick_.start();
    viewport()->update();
}

void TerminalWidget::mouseMoveEvent(QMouseEvent *event) {
    const auto screen = hold();
    if (!screen)
        return;
    // A drag that began as a selection stays one until the release, even if Shift is let go or the
    // program starts tracking the mouse meanwhile.
    if (mouseGoesToProgram(event) && !selecting_) {
        const QPoint cell = cellAt(event->position());
        screen->mouseMove(cell.y(), cell.x(), TerminalPointer::modifiers(event->modifiers()));
        return;
    }
    if (!selecting_) {
        showLinkUnder(event->position());
        return;
    }
    // A hand's small shake still counts as a click: one pixel to the side does, one pixel both
    // across and down makes 2 and is a drag. The flag stays set even if the pointer returns.
    if ((event->position() - pressedAt_).manhattanLength() >= 2)
        movedSincePress_ = true;
    selection_.extend(textPointAt(event->position()), *screen);
    viewport()->update();
}

// A web address under the pointer shows that it is one, and how it opens: the pointing hand
// and a tip, as links printed by a program (OSC 8 or plain) open with a Ctrl-click.
void TerminalWidget::showLinkUnder(QPointF point) {
    const auto link = linkAt(point);
    const Qt::CursorShape shape = link ? Qt::PointingHandCursor : Qt::IBeamCursor;
    // Runs on every move of the pointer, so the cursor and the tip are touched only when they
    // change.
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
    const QString help =
        link ? QStringLiteral("Ctrl+Click to open ") + toQString(*link) : QString();
    if (viewport()->toolTip() != help)
        viewport()->setToolTip(help);
}

void TerminalWidget::mouseReleaseEvent(QMouseEvent *event) {
    const auto screen = hold();
    if (!screen)
        return;
    if (mouseGoesToProgram(event) && !selecting_) {
        const int button = TerminalPointer::buttonNumber(event->button());
        // A release reaches the program only for the button whose press was last reported to it; 0
        // means none is held.
        if (button && button == heldButton_) {
            const QPoint cell = cellAt(event->position());
            screen->mouseMove(cell.y(), cell.x(), TerminalPointer::modifiers(event->modifiers()));
            screen->mouseButton(button, false, TerminalPointer::modifiers(event->modifiers()));
        }
        heldButton_ = 0;
        return;
    }
    if (!selecting_)
        return;
    selecting_ = false;
    // A Ctrl-click (no drag) on a web address asks for it to be opened.
    if (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier) &&
        !movedSincePress_) {
        if (const auto link = linkAt(event->position())) {
            selection_.clear();
            if (onOpenLink)
                onOpenLink(*link);
            return;
        }
    }
    const std::string text = selectedText();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // An empty selection leaves PRIMARY alone, so a plain click does not wipe what was selected
    // before. Platforms without such a clipboard are skipped.
    if (!text.empty() && clipboard->supportsSelection())
        clipboard->setText(toQString(text), QClipboard::Selection);
}

void TerminalWidget::wheelEvent(QWheelEvent *event) {
    scrollWheel(TerminalPointer::wheel(event));
    event->accept();
}

void TerminalWidget::scrollWheel(const WheelEvent &event) {
    const auto screen = hold();
    if (!screen)
        return;
    // Precise deltas are pixels and the others already lines. Fractions are carried over: with
    // cells 20 high, three events of 8 pixels add up to 0.4, 0.8 and 1.2, so the third scrolls one
    // line and leaves 0.2. Truncating towards zero makes both directions behave alike.
    double lines = event.precise ? event.deltaY / fonts_.cell.height() : event.deltaY;
    lines += wheelCarry_;
    const int whole = static_cast<int>(std::trunc(lines));
    wheelCarry_ = lines - whole;
    if (whole == 0)
        return;
    // A program that has gone takes no wheel: it scrolls the lines the screen keeps.
    if (!outputEnded_ && screen->mouseTracking() != MouseTracking::none && !event.shift) {
        // Wheel buttons 4 (up) and 5 (down), one report per line, at most a screenful.
        const int button = whole > 0 ? 4 : 5;
        for (int i = 0; i < std::min(std::abs(whole), screen->rows()); ++i) {
            screen->mouseButton(button, true, VTERM_MOD_NONE);
        }
        return;
    }
    // The alternate screen takes the keys in one send(), at most a screenful of them, encoded for
    // the cursor key mode the program has set.
    if (!outputEnded_ && screen->altScreen()) {
        // Full-screen programs without mouse tracking get cursor keys, as other terminals do.
        KeyPress press;
        press.key = whole > 0 ? Qt::Key_Up : Qt::Key_Down;
        KeyModes modes;
        modes.applicationCursor = screen->applicationCursorKeys();
        const std::string bytes = KeyEncoder::encode(press, modes);
        std::string all;
        for (int i = 0; i < std::min(std::abs(whole), screen->rows()); ++i)
            all += bytes;
        send(all);
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    // Positive lines mean up, towards older text, which is a smaller value on the bar. The bar
    // clamps at both ends.
    bar->setValue(bar->value() - whole);
}

} // namespace corvane::ui
