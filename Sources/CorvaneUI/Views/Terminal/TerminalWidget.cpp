#include "CorvaneUI/Views/Terminal/TerminalWidget.h"

#include "CorvaneUI/Files/Workspace/FileLink.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Terminal/PasteText.h"
#include "CorvaneUI/Terminal/TerminalLink.h"
#include "CorvaneUI/Terminal/Utf8.h"

#include <vterm_keycodes.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace corvane::ui {

namespace {

QColor toQColor(const ThemeColor &color) {
    return QColor(color.red, color.green, color.blue);
}

// Characters that the terminal font draws on its own grid, so a run of them can be drawn as one
// string; anything else is drawn cell by cell to keep the grid when a fallback font steps in.
bool drawsInRuns(const TerminalCell &cell) {
    return cell.width == 1 && cell.cluster == 0 && cell.ch >= 0x20 && cell.ch < 0x250;
}

// The arms of a box-drawing character from the centre of its cell: up, right, down, left, each
// 0 (none), 1 (light), 2 (heavy) or 3 (double), packed as four digits of base 4.
constexpr std::uint8_t arms(int up, int right, int down, int left) {
    return static_cast<std::uint8_t>(up | right << 2 | down << 4 | left << 6);
}

// U+2500 to U+257F; 0 for the dashed and diagonal lines, which the font draws.
// clang-format off
constexpr std::uint8_t boxArms[128] = {
    arms(0, 1, 0, 1), arms(0, 2, 0, 2), arms(1, 0, 1, 0), arms(2, 0, 2, 0), // ─━│┃
    0, 0, 0, 0, 0, 0, 0, 0, // dashes
    arms(0, 1, 1, 0), arms(0, 2, 1, 0), arms(0, 1, 2, 0), arms(0, 2, 2, 0), // ┌┍┎┏
    arms(0, 0, 1, 1), arms(0, 0, 1, 2), arms(0, 0, 2, 1), arms(0, 0, 2, 2), // ┐┑┒┓
    arms(1, 1, 0, 0), arms(1, 2, 0, 0), arms(2, 1, 0, 0), arms(2, 2, 0, 0), // └┕┖┗
    arms(1, 0, 0, 1), arms(1, 0, 0, 2), arms(2, 0, 0, 1), arms(2, 0, 0, 2), // ┘┙┚┛
    arms(1, 1, 1, 0), arms(1, 2, 1, 0), arms(2, 1, 1, 0), arms(1, 1, 2, 0), // ├┝┞┟
    arms(2, 1, 2, 0), arms(2, 2, 1, 0), arms(1, 2, 2, 0), arms(2, 2, 2, 0), // ┠┡┢┣
    arms(1, 0, 1, 1), arms(1, 0, 1, 2), arms(2, 0, 1, 1), arms(1, 0, 2, 1), // ┤┥┦┧
    arms(2, 0, 2, 1), arms(2, 0, 1, 2), arms(1, 0, 2, 2), arms(2, 0, 2, 2), // ┨┩┪┫
    arms(0, 1, 1, 1), arms(0, 1, 1, 2), arms(0, 2, 1, 1), arms(0, 2, 1, 2), // ┬┭┮┯
    arms(0, 1, 2, 1), arms(0, 1, 2, 2), arms(0, 2, 2, 1), arms(0, 2, 2, 2), // ┰┱┲┳
    arms(1, 1, 0, 1), arms(1, 1, 0, 2), arms(1, 2, 0, 1), arms(1, 2, 0, 2), // ┴┵┶┷
    arms(2, 1, 0, 1), arms(2, 1, 0, 2), arms(2, 2, 0, 1), arms(2, 2, 0, 2), // ┸┹┺┻
    arms(1, 1, 1, 1), arms(1, 1, 1, 2), arms(1, 2, 1, 1), arms(1, 2, 1, 2), // ┼┽┾┿
    arms(2, 1, 1, 1), arms(1, 1, 2, 1), arms(2, 1, 2, 1), arms(2, 1, 1, 2), // ╀╁╂╃
    arms(2, 2, 1, 1), arms(1, 1, 2, 2), arms(1, 2, 2, 1), arms(2, 2, 1, 2), // ╄╅╆╇
    arms(1, 2, 2, 2), arms(2, 1, 2, 2), arms(2, 2, 2, 1), arms(2, 2, 2, 2), // ╈╉╊╋
    0, 0, 0, 0, // dashes
    arms(0, 3, 0, 3), arms(3, 0, 3, 0), arms(0, 3, 1, 0), arms(0, 1, 3, 0), // ═║╒╓
    arms(0, 3, 3, 0), arms(0, 0, 1, 3), arms(0, 0, 3, 1), arms(0, 0, 3, 3), // ╔╕╖╗
    arms(1, 3, 0, 0), arms(3, 1, 0, 0), arms(3, 3, 0, 0), arms(1, 0, 0, 3), // ╘╙╚╛
    arms(3, 0, 0, 1), arms(3, 0, 0, 3), arms(1, 3, 1, 0), arms(3, 1, 3, 0), // ╜╝╞╟
    arms(3, 3, 3, 0), arms(1, 0, 1, 3), arms(3, 0, 3, 1), arms(3, 0, 3, 3), // ╠╡╢╣
    arms(0, 3, 1, 3), arms(0, 1, 3, 1), arms(0, 3, 3, 3), arms(1, 3, 0, 3), // ╤╥╦╧
    arms(3, 1, 0, 1), arms(3, 3, 0, 3), arms(1, 3, 1, 3), arms(3, 1, 3, 1), // ╨╩╪╫
    arms(3, 3, 3, 3), // ╬
    arms(0, 1, 1, 0), arms(0, 0, 1, 1), arms(1, 0, 0, 1), arms(1, 1, 0, 0), // ╭╮╯╰ (as corners)
    0, 0, 0, // diagonals
    arms(0, 0, 0, 1), arms(1, 0, 0, 0), arms(0, 1, 0, 0), arms(0, 0, 1, 0), // ╴╵╶╷
    arms(0, 0, 0, 2), arms(2, 0, 0, 0), arms(0, 2, 0, 0), arms(0, 0, 2, 0), // ╸╹╺╻
    arms(0, 2, 0, 1), arms(1, 0, 2, 0), arms(0, 1, 0, 2), arms(2, 0, 1, 0), // ╼╽╾╿
};
// clang-format on

bool isCellGraphic(char32_t character) {
    return character >= 0x2500 && character <= 0x259F;
}

// Draws a box-drawing or block character so that it fills its cell exactly and meets its
// neighbours without a seam at any text size; false for one left to the font.
bool drawCellGraphic(QPainter &painter, char32_t character, const QRectF &cell,
                     const QColor &color) {
    const double x = cell.left(), y = cell.top(), w = cell.width(), h = cell.height();
    if (character >= 0x2580) {
        auto fill = [&](double left, double top, double right, double bottom) {
            painter.fillRect(
                QRectF(x + left * w, y + top * h, (right - left) * w, (bottom - top) * h), color);
        };
        if (character == 0x2580) // upper half
            fill(0, 0, 1, 0.5);
        else if (character <= 0x2588) // lower eighths, up to the full block
            fill(0, 1 - (character - 0x2580) / 8.0, 1, 1);
        else if (character <= 0x258F) // left eighths, seven down to one
            fill(0, 0, (0x2590 - character) / 8.0, 1);
        else if (character == 0x2590)
            fill(0.5, 0, 1, 1);
        else if (character <= 0x2593) { // shades
            QColor shade = color;
            shade.setAlphaF(0.25 * (character - 0x2590));
            painter.fillRect(cell, shade);
        } else if (character == 0x2594)
            fill(0, 0, 1, 0.125);
        else if (character == 0x2595)
            fill(0.875, 0, 1, 1);
        else {
            // Quadrants: upper left, upper right, lower left, lower right.
            static constexpr std::uint8_t quadrants[] = {0b0100, 0b1000, 0b0001, 0b1101, 0b1001,
                                                         0b0111, 0b1011, 0b0010, 0b0110, 0b1110};
            const std::uint8_t q = quadrants[character - 0x2596];
            if (q & 0b0001)
                fill(0, 0, 0.5, 0.5);
            if (q & 0b0010)
                fill(0.5, 0, 1, 0.5);
            if (q & 0b0100)
                fill(0, 0.5, 0.5, 1);
            if (q & 0b1000)
                fill(0.5, 0.5, 1, 1);
        }
        return true;
    }
    const std::uint8_t packed = boxArms[character - 0x2500];
    if (packed == 0)
        return false;
    // Line widths in whole pixels from the cell's size; heavy lines are twice as wide.
    const double light = std::max(1.0, std::round(w / 8));
    const double cx = x + std::floor((w - light) / 2), cy = y + std::floor((h - light) / 2);
    if (character >= 0x256D && character <= 0x2570) {
        // Rounded corners: straight to the cell's edges, a curve through the centre.
        const double mx = cx + light / 2, my = cy + light / 2, r = std::min(w, h) / 2;
        const double sx = character == 0x256D || character == 0x2570 ? 1 : -1; // right arm
        const double sy = character == 0x256D || character == 0x256E ? 1 : -1; // down arm
        QPainterPath path(QPointF(mx, sy > 0 ? y + h : y));
        path.lineTo(mx, my + sy * r);
        path.quadTo(QPointF(mx, my), QPointF(mx + sx * r, my));
        path.lineTo(sx > 0 ? x + w : x, my);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, light, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
        return true;
    }
    auto arm = [&](int direction, int weight) {
        if (weight == 0)
            return;
        const double t = weight == 2 ? 2 * light : light;
        const double offset = weight == 2 ? std::floor(light / 2) : 0;
        // Double lines: two light lines a light width apart on each side of the centre line.
        const std::vector<double> lines =
            weight == 3 ? std::vector<double>{-light, light} : std::vector<double>{0};
        for (const double shift : lines) {
            const double lx = cx - offset + shift, ly = cy - offset + shift;
            switch (direction) {
            case 0: // up
                painter.fillRect(QRectF(lx, y, t, ly + t - y), color);
                break;
            case 1: // right
                painter.fillRect(QRectF(lx, ly, x + w - lx, t), color);
                break;
            case 2: // down
                painter.fillRect(QRectF(lx, ly, t, y + h - ly), color);
                break;
            default: // left
                painter.fillRect(QRectF(x, ly, lx + t - x, t), color);
                break;
            }
        }
    };
    for (int direction = 0; direction < 4; ++direction)
        arm(direction, (packed >> (2 * direction)) & 3);
    return true;
}

QString fromCharacters(const std::u32string &text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TerminalWidget::TerminalWidget(QWidget *parent)
    : QAbstractScrollArea(parent), emulation_(std::make_shared<TerminalEmulation>(24, 80)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The screen calls back on the thread that feeds it: everything it reports is handed to the
    // main thread (at once when it is the main thread).
    emulation_->attach(
        [this](std::function<void()> task) {
            if (QThread::currentThread() == thread())
                task();
            else
                QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
        },
        [this] { fed(); });
    TerminalEmulation *emulation = emulation_.get();
    const auto screen = hold();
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
    rows_ = screen->rows();
    columns_ = screen->columns();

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

TerminalEmulation::Access TerminalWidget::hold() const {
    TerminalEmulation::Access screen = emulation_->access(holdBudget);
    // A feed holds the screen: look again with the frames, until it lets go.
    if (!screen && !repaintTimer_.isActive())
        const_cast<QTimer &>(repaintTimer_).start(stuckPollMs);
    return screen;
}

void TerminalWidget::setTerminalFont(const QFont &font) {
    font_ = font;
    font_.setKerning(false);
    font_.setHintingPreference(QFont::PreferFullHinting);
    boldFont_ = font_;
    boldFont_.setBold(true);
    italicFont_ = font_;
    italicFont_.setItalic(true);
    const QFontMetricsF metrics(font_);
    const double width = std::max(1.0, std::round(metrics.horizontalAdvance(QLatin1Char('W'))));
    const double height = std::clamp(
        std::ceil((metrics.ascent() + metrics.descent() + metrics.leading()) * lineSpacing_), 1.0,
        8192.0);
    // Whole pixels, once: every cell then starts on a pixel, and drawn rows meet without seams.
    cell_ = QSizeF(width, height);
    ascent_ = std::round(metrics.ascent() + (height - (metrics.ascent() + metrics.descent())) / 2);
    relayout();
    viewport()->update();
}

void TerminalWidget::setLineSpacing(double factor) {
    lineSpacing_ = std::max(0.5, factor);
    setTerminalFont(font_);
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
    selection_.clear();
    updateScrollRange();
    viewport()->update();
}

void TerminalWidget::switchToGpuRenderer() {
    throw std::runtime_error("this terminal draws with QPainter only");
}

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

void TerminalWidget::noteDamage(VtScreen &screen) {
    if (!screen.takeDamage())
        return;
    damagePending_ = true;
    if (screen.synchronizedOutput()) {
        if (!synchronizedSince_.isValid())
            synchronizedSince_.start();
    } else {
        synchronizedSince_.invalidate();
    }
    updateScrollRange();
}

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
    if (screen->synchronizedOutput() && synchronizedSince_.isValid() &&
        synchronizedSince_.elapsed() < synchronizedCapMs) {
        repaintTimer_.start(repaintIntervalMs);
        return;
    }
    damagePending_ = false;
    viewport()->update();
    sinceRepaint_.restart();
}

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

void TerminalWidget::updateScrollRange() {
    const auto screen = hold();
    if (!screen)
        return;
    QScrollBar *bar = verticalScrollBar();
    const int maximum = static_cast<int>(screen->scrollback().size());
    const bool follow = following_;
    bar->setRange(0, maximum);
    bar->setPageStep(screen->rows());
    bar->setSingleStep(1);
    if (follow)
        bar->setValue(maximum);
}

void TerminalWidget::scrollContentsBy(int, int) {
    following_ = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    viewport()->update();
}

std::size_t TerminalWidget::topLine() const {
    return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

bool TerminalWidget::followsOutput() const {
    return following_;
}

bool TerminalWidget::showsHistory() const {
    return !following_;
}

void TerminalWidget::relayout() {
    const double width = viewport()->width() - 2 * padding;
    const double height = viewport()->height() - 2 * padding;
    // Without room for one cell the view is being laid out (a pane shown again starts at zero
    // width) or collapsed. The screen keeps its size then: a screen cut to one column loses the
    // rest of every row for good, since nothing reflows it.
    if (width < cell_.width() || height < cell_.height())
        return;
    const int columns = std::max(VtScreen::minColumns, static_cast<int>(width / cell_.width()));
    const int rows = std::max(1, static_cast<int>(height / cell_.height()));
    if (columns == columns_ && rows == rows_)
        return;
    const auto screen = hold();
    if (!screen)
        return;
    screen->resize(rows, columns);
    rows_ = screen->rows();
    columns_ = screen->columns();
    noteDamage(*screen);
    damagePending_ = false;
    updateScrollRange();
    if (onSizeChanged)
        onSizeChanged(columns, rows);
}

void TerminalWidget::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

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

QRectF TerminalWidget::cellRect(int column, int row) const {
    return QRectF(gridOrigin() + QPointF(column * cell_.width(), row * cell_.height()), cell_);
}

void TerminalWidget::moveSelectionWithText(int rows) {
    if (rows == 0 || !selection_.active())
        return;
    selection_.move(rows);
    viewport()->update();
}

QPoint TerminalWidget::cellAt(QPointF point) const {
    point -= gridOrigin();
    const int columns = columns_, rows = rows_;
    int column = static_cast<int>(std::floor(point.x() / cell_.width()));
    int row = static_cast<int>(std::floor(point.y() / cell_.height()));
    column = columns == 0 ? 0 : std::clamp(column, 0, columns - 1);
    row = rows == 0 ? 0 : std::clamp(row, 0, rows - 1);
    return QPoint(column, row);
}

TextPoint TerminalWidget::textPointAt(QPointF point) const {
    const QPoint cell = cellAt(point);
    point -= gridOrigin();
    // Past the middle of a cell the selection takes the cell in.
    const double within = point.x() / cell_.width() - cell.x();
    int column = cell.x() + (within > 0.5 ? 1 : 0);
    if (point.x() >= columns_ * cell_.width())
        column = columns_;
    const auto screen = hold();
    if (!screen)
        return {0, column};
    return {
        TerminalSelection::absoluteLine(*screen, topLine() + static_cast<std::size_t>(cell.y())),
        column};
}

// Painting

void TerminalWidget::captureFrame(VtScreen &screen) {
    Frame &frame = frame_;
    frame.rows.clear();
    const std::size_t top = topLine();
    for (int r = 0; r < screen.rows(); ++r) {
        const std::size_t index = top + static_cast<std::size_t>(r);
        if (index >= screen.lineCount())
            break;
        frame.rows.push_back(screen.line(index));
    }
    frame.firstLine = TerminalSelection::absoluteLine(screen, top);
    frame.columns = screen.columns();
    frame.palette = screen.palette();
    frame.reversed = screen.reverseVideo();
    frame.cursor = screen.cursor();
    const std::size_t cursorIndex =
        screen.scrollback().size() + static_cast<std::size_t>(frame.cursor.row);
    frame.cursorRow =
        frame.cursor.visible && cursorIndex >= top && cursorIndex < top + frame.rows.size()
            ? static_cast<int>(cursorIndex - top)
            : -1;
}

void TerminalWidget::paintEvent(QPaintEvent *) {
    // The screen is held only to copy what shows; a screen held by a stuck feed leaves the last
    // frame shown, with a notice.
    if (const auto screen = hold())
        captureFrame(*screen);
    const Frame &frame = frame_;
    QPainter painter(viewport());
    const TerminalPalette &palette = frame.palette;
    const QColor background = toQColor(frame.reversed ? palette.foreground : palette.background);
    painter.fillRect(viewport()->rect(), background);
    painter.save();
    painter.translate(gridOrigin());
    for (std::size_t r = 0; r < frame.rows.size(); ++r)
        paintRow(painter, frame, frame.rows[r], static_cast<int>(r * cell_.height()),
                 frame.firstLine + static_cast<std::int64_t>(r));
    paintCursor(painter, frame);
    painter.restore();
    if (stuck_)
        paintStuckNotice(painter, frame);
}

void TerminalWidget::paintStuckNotice(QPainter &painter, const Frame &frame) {
    const QString notice = tr("This terminal stopped responding to its output.");
    const QFontMetricsF metrics(font_);
    const QRectF box(0, 0, viewport()->width(), metrics.height() * 1.6);
    painter.fillRect(box, toQColor(frame.palette.foreground));
    painter.setFont(font_);
    painter.setPen(toQColor(frame.palette.background));
    painter.drawText(box, Qt::AlignCenter, notice);
}

void TerminalWidget::paintRow(QPainter &painter, const Frame &frame, const TerminalRow &row, int y,
                              std::int64_t line) {
    const TerminalPalette &palette = frame.palette;
    const bool screenReversed = frame.reversed;
    auto resolve = [&](const CellColor &color, bool foreground, bool bold) -> ThemeColor {
        switch (color.kind) {
        case CellColor::Kind::indexed:
            return palette
                .indexed[bold && foreground && color.index < 8 ? color.index + 8 : color.index];
        case CellColor::Kind::rgb:
            return ThemeColor{color.red, color.green, color.blue};
        case CellColor::Kind::standard:
            break;
        }
        return (foreground != screenReversed) ? palette.foreground : palette.background;
    };
    auto inMatch = [&](TextPoint point) {
        for (const auto &match : matches_)
            if (match.start <= point && point < match.end)
                return true;
        return false;
    };

    const double cw = cell_.width(), ch = cell_.height();
    const int count = std::min<int>(static_cast<int>(row.cells.size()), frame.columns);
    int column = 0;
    while (column < count) {
        const TerminalCell &first = row.cells[static_cast<std::size_t>(column)];
        const TextPoint point{line, column};
        const bool selected = selection_.contains(point);
        const bool matched = !selected && !matches_.empty() && inMatch(point);
        ThemeColor fg = resolve(first.fg, true, first.attrs.bold);
        ThemeColor bg = resolve(first.bg, false, false);
        if (first.attrs.reverse)
            std::swap(fg, bg);
        if (selected) {
            fg = palette.selectedText;
            bg = palette.selection;
        } else if (matched) {
            bg = ThemeColor{200, 160, 0};
            fg = ThemeColor::black;
        }
        // The run: following cells that look the same and share the highlight.
        int end = column + std::max<int>(first.width, 1);
        const bool runnable = drawsInRuns(first) || first.ch == 0;
        if (runnable) {
            while (end < count) {
                const TerminalCell &next = row.cells[static_cast<std::size_t>(end)];
                const TextPoint nextPoint{line, end};
                if (!next.sameLook(first) || !(drawsInRuns(next) || next.ch == 0) ||
                    selection_.contains(nextPoint) != selected ||
                    (!selected && !matches_.empty() && inMatch(nextPoint) != matched))
                    break;
                ++end;
            }
        }
        const QRectF area(column * cw, y, (end - column) * cw, ch);
        const ThemeColor defaultBackground =
            screenReversed ? palette.foreground : palette.background;
        if (!(bg == defaultBackground))
            painter.fillRect(area, toQColor(bg));
        QString text;
        if (runnable) {
            for (int c = column; c < end; ++c) {
                const char32_t character = row.cells[static_cast<std::size_t>(c)].ch;
                text += character == 0 ? QChar(u' ') : QChar(static_cast<char16_t>(character));
            }
            if (text.trimmed().isEmpty())
                text.clear();
        } else {
            text = fromCharacters(row.charactersAt(static_cast<std::size_t>(column)));
        }
        if (!text.isEmpty() && !first.attrs.blink) {
            const QFont &font = first.attrs.bold     ? boldFont_
                                : first.attrs.italic ? italicFont_
                                                     : font_;
            const QRectF cell(column * cw, y, cw, ch);
            const bool graphic = !runnable && first.cluster == 0 && isCellGraphic(first.ch);
            if (graphic && drawCellGraphic(painter, first.ch, cell, toQColor(fg))) {
                // Drawn to the cell.
            } else if (graphic) {
                // The rest of those ranges: the font's glyph stretched to the cell, so that
                // lines still reach its edges.
                const QFontMetricsF metrics(font);
                const double advance = std::max(1.0, metrics.horizontalAdvance(text));
                const double height = std::max(1.0, metrics.ascent() + metrics.descent());
                painter.save();
                painter.translate(cell.topLeft());
                painter.scale(cw / advance, ch / height);
                painter.setFont(font);
                painter.setPen(toQColor(fg));
                painter.drawText(QPointF(0, metrics.ascent()), text);
                painter.restore();
            } else {
                painter.setFont(font);
                painter.setPen(toQColor(fg));
                painter.drawText(QPointF(column * cw, y + ascent_), text);
            }
        }
        if (first.attrs.underline || first.attrs.strike) {
            painter.setPen(toQColor(fg));
            if (first.attrs.underline)
                painter.drawLine(QPointF(area.left(), y + ch - 1.5),
                                 QPointF(area.right(), y + ch - 1.5));
            if (first.attrs.underline == 2)
                painter.drawLine(QPointF(area.left(), y + ch - 3.5),
                                 QPointF(area.right(), y + ch - 3.5));
            if (first.attrs.strike)
                painter.drawLine(QPointF(area.left(), y + ch / 2),
                                 QPointF(area.right(), y + ch / 2));
        }
        column = end;
    }
}

void TerminalWidget::paintCursor(QPainter &painter, const Frame &frame) {
    const VtScreen::Cursor &cursor = frame.cursor;
    // Scrolled back, the rows shown are history: a cursor over them would mark a place that is
    // not the program's.
    if (frame.cursorRow < 0 || showsHistory())
        return;
    const TerminalPalette &palette = frame.palette;
    const TerminalRow &row = frame.rows[static_cast<std::size_t>(frame.cursorRow)];
    const int width = cursor.column < static_cast<int>(row.cells.size()) &&
                              row.cells[static_cast<std::size_t>(cursor.column)].width == 2
                          ? 2
                          : 1;
    const QRectF cell(cursor.column * cell_.width(), frame.cursorRow * cell_.height(),
                      width * cell_.width(), cell_.height());
    const QColor color = toQColor(palette.cursor);
    if (!hasFocus()) {
        painter.setPen(color);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    switch (cursor.shape) {
    case CursorShape::underline:
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), color);
        return;
    case CursorShape::bar:
        painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), color);
        return;
    case CursorShape::block:
        break;
    }
    painter.fillRect(cell, color);
    const std::u32string characters = row.charactersAt(static_cast<std::size_t>(cursor.column));
    if (!characters.empty()) {
        painter.setFont(font_);
        painter.setPen(toQColor(palette.cursorText));
        painter.drawText(QPointF(cell.left(), cell.top() + ascent_), fromCharacters(characters));
    }
}

// Keyboard

bool TerminalWidget::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Every key outside the shortcut table belongs to the program, Ctrl+W included; the
        // table's keys go to the menus.
        if (!ownedByApplication(key)) {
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
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    following_ = true;
    updateScrollRange();
    send(bytes);
}

void TerminalWidget::inputMethodEvent(QInputMethodEvent *event) {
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

bool TerminalWidget::find(const std::string &query, bool backwards) {
    const auto screen = hold();
    if (!screen)
        return false;
    matches_ = TerminalSearch::findAll(*screen, query);
    const TextPoint from = currentMatch_
                               ? currentMatch_->start
                               : TextPoint{TerminalSelection::absoluteLine(*screen, topLine()), -1};
    currentMatch_ = TerminalSearch::next(matches_, from, backwards);
    if (currentMatch_) {
        if (const auto index = TerminalSelection::lineIndex(*screen, currentMatch_->start.line)) {
            QScrollBar *bar = verticalScrollBar();
            if (*index < topLine() ||
                *index >= topLine() + static_cast<std::size_t>(screen->rows()))
                bar->setValue(static_cast<int>(*index) - screen->rows() / 2);
        }
    }
    viewport()->update();
    return currentMatch_.has_value();
}

void TerminalWidget::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    if (const auto screen = hold())
        screen->focusChanged(true);
    viewport()->update();
}

void TerminalWidget::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (const auto screen = hold())
        screen->focusChanged(false);
    viewport()->update();
}

// Mouse

int TerminalWidget::vtermModifiers(Qt::KeyboardModifiers modifiers) const {
    int out = VTERM_MOD_NONE;
    if (modifiers.testFlag(Qt::ShiftModifier))
        out |= VTERM_MOD_SHIFT;
    if (modifiers.testFlag(Qt::AltModifier))
        out |= VTERM_MOD_ALT;
    if (modifiers.testFlag(Qt::ControlModifier))
        out |= VTERM_MOD_CTRL;
    return out;
}

bool TerminalWidget::mouseGoesToProgram(const QMouseEvent *event) const {
    const auto screen = hold();
    if (!screen)
        return false;
    return screen->mouseTracking() != MouseTracking::none &&
           !event->modifiers().testFlag(Qt::ShiftModifier);
}

namespace {

int buttonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

} // namespace

std::vector<std::string> TerminalWidget::logicalCells(int visibleRow, int column,
                                                      std::size_t &index) const {
    const auto screen = hold();
    if (!screen)
        return {};
    const std::size_t clicked = topLine() + static_cast<std::size_t>(visibleRow);
    std::size_t first = clicked, last = clicked;
    while (first > 0 && screen->line(first).wrapped)
        --first;
    while (last + 1 < screen->lineCount() && screen->line(last + 1).wrapped)
        ++last;
    std::vector<std::string> cells;
    for (std::size_t i = first; i <= last; ++i) {
        if (i == clicked)
            index = cells.size() + static_cast<std::size_t>(column);
        const TerminalRow row = screen->line(i);
        for (int c = 0; c < screen->columns(); ++c) {
            const auto at = static_cast<std::size_t>(c);
            if (at < row.cells.size() && row.cells[at].width == 0)
                cells.emplace_back();
            else {
                const std::u32string characters = row.charactersAt(at);
                cells.push_back(characters.empty() ? std::string(" ") : utf8::encode(characters));
            }
        }
    }
    return cells;
}

std::optional<std::string> TerminalWidget::programLinkAt(QPoint cell) const {
    const auto screen = hold();
    if (!screen)
        return std::nullopt;
    const std::size_t index = topLine() + static_cast<std::size_t>(cell.y());
    if (index >= screen->lineCount())
        return std::nullopt;
    const TerminalRow row = screen->line(index);
    const std::string_view target = row.linkAt(static_cast<std::size_t>(cell.x()));
    return target.empty() ? std::nullopt : TerminalLink::opened(target);
}

std::optional<std::string> TerminalWidget::linkAt(QPointF point) const {
    const QPoint cell = cellAt(point);
    // A link the program wrote around its text opens its target, whatever the text says.
    if (auto link = programLinkAt(cell))
        return link;
    std::size_t index = 0;
    const std::vector<std::string> cells = logicalCells(cell.y(), cell.x(), index);
    std::optional<std::string> word = FileLink::word(cells, index);
    if (!word)
        return std::nullopt;
    // Only web addresses open from program output; other schemes (file, javascript, custom
    // handlers) could run something on a click.
    const std::size_t start = std::min(word->find("https://"), word->find("http://"));
    if (start == std::string::npos)
        return std::nullopt;
    std::string link = word->substr(start);
    while (!link.empty() && std::string_view(".,;:!?").find(link.back()) != std::string_view::npos)
        link.pop_back();
    if (link == "http://" || link == "https://")
        return std::nullopt;
    return link;
}

void TerminalWidget::mousePressEvent(QMouseEvent *event) {
    const auto screen = hold();
    if (!screen)
        return;
    const QPoint cell = cellAt(event->position());
    if (mouseGoesToProgram(event)) {
        const int button = buttonNumber(event->button());
        if (button) {
            heldButton_ = button;
            screen->mouseMove(cell.y(), cell.x(), vtermModifiers(event->modifiers()));
            screen->mouseButton(button, true, vtermModifiers(event->modifiers()));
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
    const bool triple =
        lastDoubleClick_.isValid() &&
        lastDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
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
    if (mouseGoesToProgram(event) || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    const QPoint cell = cellAt(event->position());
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
    if (mouseGoesToProgram(event) && !selecting_) {
        const QPoint cell = cellAt(event->position());
        screen->mouseMove(cell.y(), cell.x(), vtermModifiers(event->modifiers()));
        return;
    }
    if (!selecting_) {
        showLinkUnder(event->position());
        return;
    }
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
        const int button = buttonNumber(event->button());
        if (button && button == heldButton_) {
            const QPoint cell = cellAt(event->position());
            screen->mouseMove(cell.y(), cell.x(), vtermModifiers(event->modifiers()));
            screen->mouseButton(button, false, vtermModifiers(event->modifiers()));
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
    if (!text.empty() && clipboard->supportsSelection())
        clipboard->setText(toQString(text), QClipboard::Selection);
}

void TerminalWidget::wheelEvent(QWheelEvent *event) {
    scrollWheel(toWheelEvent(event));
    event->accept();
}

WheelEvent TerminalWidget::toWheelEvent(const QWheelEvent *event) {
    WheelEvent wheel;
    if (!event->pixelDelta().isNull()) {
        wheel.precise = true;
        wheel.deltaY = event->pixelDelta().y();
    } else {
        wheel.deltaY = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines();
    }
    switch (event->phase()) {
    case Qt::ScrollBegin:
        wheel.phase = WheelEvent::Phase::began;
        break;
    case Qt::ScrollUpdate:
        wheel.phase = WheelEvent::Phase::changed;
        break;
    case Qt::ScrollEnd:
        wheel.phase = WheelEvent::Phase::ended;
        break;
    case Qt::ScrollMomentum:
        wheel.phase = WheelEvent::Phase::changed;
        wheel.momentum = true;
        break;
    case Qt::NoScrollPhase:
        break;
    }
    wheel.shift = event->modifiers().testFlag(Qt::ShiftModifier);
    wheel.alt = event->modifiers().testFlag(Qt::AltModifier);
    return wheel;
}

void TerminalWidget::scrollWheel(const WheelEvent &event) {
    const auto screen = hold();
    if (!screen)
        return;
    double lines = event.precise ? event.deltaY / cell_.height() : event.deltaY;
    lines += wheelCarry_;
    const int whole = static_cast<int>(std::trunc(lines));
    wheelCarry_ = lines - whole;
    if (whole == 0)
        return;
    if (screen->mouseTracking() != MouseTracking::none && !event.shift) {
        // Wheel buttons 4 (up) and 5 (down), one report per line, at most a screenful.
        const int button = whole > 0 ? 4 : 5;
        for (int i = 0; i < std::min(std::abs(whole), screen->rows()); ++i) {
            screen->mouseButton(button, true, VTERM_MOD_NONE);
        }
        return;
    }
    if (screen->altScreen()) {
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
    bar->setValue(bar->value() - whole);
}

} // namespace corvane::ui
