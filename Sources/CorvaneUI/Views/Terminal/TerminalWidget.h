#pragma once

#include "CorvaneUI/Terminal/HostedScroll.h"
#include "CorvaneUI/Terminal/KeyEncoder.h"
#include "CorvaneUI/Terminal/TerminalSearch.h"
#include "CorvaneUI/Terminal/TerminalSelection.h"
#include "CorvaneUI/Terminal/VtScreen.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::ui {

// The terminal component: a VtScreen drawn with QPainter on a fixed cell grid, with scrollback,
// selection (CLIPBOARD on Ctrl+Shift+C, PRIMARY on select, middle-click paste), search, the
// keyboard and mouse protocols, bracketed paste and focus reports. Everything the application
// decides beyond that lives in CorvaneTerminalView.
class TerminalWidget : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Output is fed in slices of at most this many bytes per turn of the event loop, so that a
    // flood of output never freezes the window.
    static constexpr std::size_t feedSlice = 256 * 1024;
    static constexpr int repaintIntervalMs = 16;
    static constexpr int synchronizedCapMs = 100;
    // The room between the viewport's edges and the cell grid, in pixels.
    static constexpr int padding = 4;

    // One visible row as the owner sees it.
    struct VisibleRow {
        int row = 0;
        std::string text;
        bool wrapped = false;
        std::vector<int> widths; // per cell: 1 or 2, 0 for the second half of a wide character
    };

    // The delegate's callbacks; the connection sets them.
    std::function<void(std::string)> onTyped;
    std::function<void(int columns, int rows)> onSizeChanged;
    std::function<void(const std::string &)> onOpenLink;
    std::function<void()> onBell;
    std::function<void(const std::string &)> onTitle;
    std::function<void(int code, const std::string &payload)> onOsc;

    explicit TerminalWidget(QWidget *parent = nullptr);
    ~TerminalWidget() override;

    VtScreen &screen() { return *screen_; }
    const VtScreen &screen() const { return *screen_; }

    // Queues program output; `fed` runs once all of it went through the emulator.
    void feed(std::string bytes, std::function<void()> fed = {});
    // Feeds at once, for tests and benchmarks.
    void feedNow(std::string_view bytes);
    // Paints what is due now instead of at the next frame.
    void flushRepaint();

    // Pastes a text as the user would (control characters stripped, bracketed when asked).
    virtual void paste(const std::string &text);
    // Sends bytes to the program as if typed.
    void send(const std::string &bytes);

    void setTerminalFont(const QFont &font);
    const QFont &terminalFont() const { return font_; }
    QSizeF cellSize() const { return cell_; }
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double factor);
    void setPalette(const TerminalPalette &palette);
    void setScrollbackLines(std::size_t lines);
    void clearScrollback();
    void setAltIsMeta(bool altIsMeta) { altIsMeta_ = altIsMeta; }
    bool altIsMeta() const { return altIsMeta_; }
    // Keyboard enhancement flags (kitty keyboard): never advertised, so always none.
    int keyboardEnhancementFlags() const { return 0; }
    // There is one renderer (QPainter); a request for another is refused.
    bool usesGpuRenderer() const { return false; }
    void switchToGpuRenderer();

    int columns() const { return screen_->columns(); }
    int rows() const { return screen_->rows(); }
    std::vector<VisibleRow> visibleRows() const;
    // The first line shown (index into the screen's lines).
    std::size_t topLine() const;
    bool followsOutput() const;

    std::string selectedText() const { return selection_.text(*screen_); }
    const TerminalSelection &selection() const { return selection_; }
    void selectAll();
    void copySelection();
    void pasteClipboard();
    void pastePrimary();

    // Highlights the matches of a text and shows the next one; false when there is none.
    bool find(const std::string &query, bool backwards = false);

    // The cell under a point of the viewport, clamped to the grid.
    QPoint cellAt(QPointF point) const;
    // Where a cell of the visible grid is drawn in the viewport.
    QRectF cellRect(int column, int row) const;
    // Moves the selection with its text when the text moves on screen by whole rows (positive:
    // down), as when tmux scrolls its history under a hosted view.
    void moveSelectionWithText(int rows);

    // The view's own wheel handling (after any router declined).
    void scrollWheel(const WheelEvent &event);
    static WheelEvent toWheelEvent(const QWheelEvent *event);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

    // The encoded key, or empty when the key sends nothing.
    std::string encodeKey(QKeyEvent *event) const;
    static KeyModifiers modifiersOf(Qt::KeyboardModifiers modifiers);
    // Whether the key is one of the application's shortcuts, which never reach the program.
    static bool ownedByApplication(const QKeyEvent *event);
    // The http or https address under a point, across soft-wrapped rows.
    std::optional<std::string> linkAt(QPointF point) const;
    // The cells of the logical line around a visible row, with the index of a clicked cell.
    std::vector<std::string> logicalCells(int visibleRow, int column, std::size_t &index) const;

private:
    void pumpFeed();
    void damaged();
    void updateScrollRange();
    void relayout();
    // The grid's origin in the viewport.
    static QPointF gridOrigin() { return QPointF(padding, padding); }
    TextPoint textPointAt(QPointF point) const;
    bool mouseGoesToProgram(const QMouseEvent *event) const;
    int vtermModifiers(Qt::KeyboardModifiers modifiers) const;
    void paintRow(QPainter &painter, const TerminalRow &row, int y, std::int64_t line);
    void paintCursor(QPainter &painter);

    std::unique_ptr<VtScreen> screen_;
    QFont font_;
    QFont boldFont_;
    QFont italicFont_;
    QSizeF cell_{8, 16};
    double ascent_ = 12;
    double lineSpacing_ = 1.0;
    bool altIsMeta_ = true;

    std::deque<std::pair<std::string, std::function<void()>>> pending_;
    std::size_t pendingOffset_ = 0;
    bool pumpQueued_ = false;

    QTimer repaintTimer_;
    QElapsedTimer sinceRepaint_;
    QElapsedTimer synchronizedSince_;
    bool following_ = true;

    TerminalSelection selection_;
    bool selecting_ = false;
    QElapsedTimer lastDoubleClick_;
    std::vector<TerminalSearch::Match> matches_;
    std::optional<TerminalSearch::Match> currentMatch_;
    int heldButton_ = 0;
    double wheelCarry_ = 0;
    QPointF pressedAt_;
    bool movedSincePress_ = false;
};

} // namespace corvane::ui
