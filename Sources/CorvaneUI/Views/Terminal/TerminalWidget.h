#pragma once

#include "CorvaneUI/Terminal/HostedScroll.h"
#include "CorvaneUI/Terminal/KeyEncoder.h"
#include "CorvaneUI/Terminal/TerminalEmulation.h"
#include "CorvaneUI/Terminal/TerminalSelection.h"
#include "CorvaneUI/Views/Terminal/TerminalFrame.h"
#include "CorvaneUI/Views/Terminal/TerminalFramePainter.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// The terminal component: a VtScreen drawn with QPainter on a fixed cell grid, with scrollback,
// selection (CLIPBOARD on Ctrl+Shift+C, PRIMARY on select, middle-click paste), search, the
// keyboard and mouse protocols, bracketed paste and focus reports. Everything the application
// decides beyond that lives in CorvaneTerminalView.
//
// Output is fed to the screen off the main thread (see TerminalEmulation): the view looks at the
// screen at most once per frame, copies what shows and paints the copy. While a feed holds the
// screen past its budget the view keeps its last frame and says that the terminal is stuck.
class TerminalWidget : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int repaintIntervalMs = 16;
    static constexpr int synchronizedCapMs = 100;
    // How long the main thread waits for the screen, and how often a stuck one is looked at.
    static constexpr std::chrono::milliseconds holdBudget{100};
    static constexpr int stuckPollMs = 250;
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
    // The grid the view has room for, whenever that changes. When it is set, the screen keeps
    // its size until `applyGrid` gives it the one the program is told (see applyGrid); without
    // it the screen takes the grid at once. Once the output has ended nothing is told, and the
    // screen takes any larger grid at once (see endOutput).
    std::function<void(int columns, int rows)> onSizeChanged;
    std::function<void(const std::string &)> onOpenLink;
    std::function<void()> onBell;
    std::function<void(const std::string &)> onTitle;
    std::function<void(int code, const std::string &payload)> onOsc;

    explicit TerminalWidget(QWidget *parent = nullptr);
    ~TerminalWidget() override;

    // The emulation the terminal's reader feeds.
    const std::shared_ptr<TerminalEmulation> &emulation() const { return emulation_; }
    const TerminalPalette &terminalPalette() const { return palette_; }
    // Whether a feed holds the screen past its budget (the view shows a notice).

    // Feeds on the calling thread and takes in the damage, for tests and benchmarks.
    void feedNow(std::string_view bytes);
    // Paints what is due now instead of at the next frame.
    void flushRepaint();

    // Pastes a text as the user would (control characters stripped, bracketed when asked).
    virtual void paste(const std::string &text);
    // Sends bytes to the program as if typed.
    void send(const std::string &bytes);

    void setTerminalFont(const QFont &font);
    const QFont &terminalFont() const { return fonts_.regular; }
    QSizeF cellSize() const { return fonts_.cell; }
    void setPalette(const TerminalPalette &palette);
    void setScrollbackLines(std::size_t lines);
    void clearScrollback();
    void setAltIsMeta(bool altIsMeta) { altIsMeta_ = altIsMeta; }
    // Keyboard enhancement flags (kitty keyboard): never advertised, so always none.
    int keyboardEnhancementFlags() const { return 0; }

    // The program's output has ended for good, so nothing draws the screen again. From then on
    // the screen grows with the view but never shrinks (a smaller one would cut what does not
    // fit, and nothing would draw it back), the view scrolls over the rows it cannot show, and
    // the wheel scrolls them.
    void endOutput();
    bool outputEnded() const { return outputEnded_; }

    // The screen's grid.
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Gives the screen the grid the program is about to be told. The program draws for the size
    // it knows: a screen that took a size the program was never told (the view shrank and grew
    // back before the size settled) lost the rows it cut off, and the program, told of no change,
    // never drew them again; output the program wrote meanwhile for its size landed on a screen
    // of another.
    void applyGrid(int columns, int rows);
    // Starts the screen at the grid its program already draws for (a held session's viewer
    // redraws at its window's size): the view's own grid is told only once it differs from it.
    void startAt(int columns, int rows);
    std::vector<VisibleRow> visibleRows() const;
    // The first line shown (index into the screen's lines).
    std::size_t topLine() const;
    bool followsOutput() const;
    // Whether the rows shown are history rather than the program's live screen (no cursor is
    // drawn over them).
    virtual bool showsHistory() const;

    std::string selectedText() const;
    const TerminalSelection &selection() const { return selection_; }
    void selectAll();
    void copySelection();
    void pasteClipboard();
    void pastePrimary();

    // The cell under a point of the viewport, clamped to the grid.
    QPoint cellAt(QPointF point) const;
    // Moves the selection with its text when the text moves on screen by whole rows (positive:
    // down), as when tmux scrolls its history under a hosted view.
    void moveSelectionWithText(int rows);

    // The view's own wheel handling (after any router declined).
    void scrollWheel(const WheelEvent &event);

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
    // What a Ctrl-click at a point opens (see TerminalTextLinks).
    std::optional<std::string> linkAt(QPointF point) const;
    void showLinkUnder(QPointF point);

private:
    TerminalEmulation::Access hold() const;
    // Output was fed (main thread): the screen is looked at with the next frame.
    void fed();
    void frameDue();
    void noteDamage(VtScreen &screen);
    void updateScrollRange();
    // The screen's rows down to its last written one or the cursor's, whichever comes later.
    static int writtenRows(const VtScreen &screen);
    void relayout();
    // The grid's origin in the viewport.
    static QPointF gridOrigin() { return QPointF(padding, padding); }
    TextPoint textPointAt(QPointF point) const;
    bool mouseGoesToProgram(const QMouseEvent *event) const;
    void paintStuckNotice(QPainter &painter);

    std::shared_ptr<TerminalEmulation> emulation_;
    TerminalPalette palette_;
    int rows_ = 0;
    int columns_ = 0;
    // The grid last told to `onSizeChanged` (or applied, without it).
    int wantedRows_ = 0;
    int wantedColumns_ = 0;
    // The rows the viewport holds: the screen's, until the output ends.
    int viewRows_ = 0;
    bool outputEnded_ = false;
    TerminalFrame frame_;
    bool damagePending_ = false;
    bool stuck_ = false;
    TerminalFonts fonts_;
    GlyphRunCache glyphRuns_;
    bool altIsMeta_ = true;

    QTimer repaintTimer_;
    QElapsedTimer sinceRepaint_;
    QElapsedTimer synchronizedSince_;
    bool following_ = true;

    TerminalSelection selection_;
    bool selecting_ = false;
    QElapsedTimer lastDoubleClick_;
    int heldButton_ = 0;
    double wheelCarry_ = 0;
    QPointF pressedAt_;
    bool movedSincePress_ = false;
};

} // namespace corvane::ui
