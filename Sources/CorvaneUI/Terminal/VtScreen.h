#pragma once

#include "CorvaneUI/Terminal/EscapeSniffer.h"
#include "CorvaneUI/Terminal/LineStore.h"
#include "CorvaneUI/Terminal/ScreenGrid.h"
#include "CorvaneUI/Terminal/TerminalCell.h"
#include "CorvaneUI/Terminal/TerminalPalette.h"
#include "CorvaneUI/Terminal/VtInputGuard.h"
#include "CorvaneUI/Terminal/VtScrollRegion.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermState;

namespace corvane::ui {

enum class CursorShape { block, underline, bar };

enum class MouseTracking { none, click, drag, move };

// One terminal's emulation: libvterm's parser and state (what the program's sequences do) over a
// grid of this class's own (what they leave on the screen), plus what libvterm lacks (a
// scrollback with wrap marks, whole OSC strings, the links written around text (OSC 8), the modes
// it does not report). The grid keeps whole rows, so a scroll moves rows and hands the one leaving
// the top to the scrollback as it is. Single-threaded and free of widgets: the widget feeds it and
// paints what it holds.
//
// Lines are numbered with the scrollback first (oldest at 0), then the screen's rows.
class VtScreen {
public:
    // libvterm reads a null pointer for a wide character on a one-column screen.
    static constexpr int minColumns = 2;

    struct Cursor {
        int row = 0;
        int column = 0;
        bool visible = true;
        bool blinking = true;
        CursorShape shape = CursorShape::block;
    };

    // Bytes the terminal answers with (reports, mouse events): for the program's input.
    std::function<void(std::string_view)> onOutput;
    std::function<void(const std::string &)> onTitle;
    std::function<void()> onBell;
    // Every OSC string the program sent, whole, with its number (-1 when it has none).
    std::function<void(int code, const std::string &payload)> onOsc;

    VtScreen(int rows, int columns);
    ~VtScreen();
    VtScreen(const VtScreen &) = delete;
    VtScreen &operator=(const VtScreen &) = delete;

    void feed(std::string_view bytes);
    void resize(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    TerminalRow screenRow(int row) const;
    const LineStore &scrollback() const { return scrollback_; }
    void clearScrollback();
    void setScrollbackCapacity(std::size_t lines) { scrollback_.setCapacity(lines); }
    std::size_t lineCount() const { return scrollback_.size() + static_cast<std::size_t>(rows_); }
    TerminalRow line(std::size_t index) const;
    // The text of every line, scrollback and screen, joined at soft wraps.
    std::string text() const;

    Cursor cursor() const;
    bool altScreen() const { return altScreen_; }
    bool reverseVideo() const { return reverseVideo_; }
    MouseTracking mouseTracking() const { return mouse_; }
    bool bracketedPaste() const { return bracketedPaste_; }
    bool applicationCursorKeys() const { return applicationCursor_; }
    bool applicationKeypad() const { return applicationKeypad_; }
    bool reportsFocus() const { return reportsFocus_; }
    bool synchronizedOutput() const { return synchronized_; }

    // Whether anything visible changed since the last call; clears the mark.
    bool takeDamage();

    void setPalette(const TerminalPalette &palette);
    const TerminalPalette &palette() const { return palette_; }

    // Mouse input for a program that tracks the mouse; libvterm writes the report (SGR 1006 when
    // the program asked for it). Rows and columns from 0; buttons 1 left, 2 middle, 3 right,
    // 4 and 5 the wheel.
    void mouseMove(int row, int column, int modifiers);
    void mouseButton(int button, bool pressed, int modifiers);
    // Focus reports, sent only while the program asked for them: at each change, and once
    // when it asks, so that it knows from the start whether the terminal has the keyboard.
    void focusChanged(bool focused);

private:
    friend struct VtScreenCallbacks;

    void reportFocus();

    static constexpr std::size_t maxWrite = 4096;
    // Every byte reaches libvterm through the guard (see VtInputGuard).
    VtInputGuard guard_;
    std::string guarded_;
    // Where a part of `guarded_` starts in it.
    std::size_t offsetOf(std::string_view part) const {
        return static_cast<std::size_t>(part.data() - guarded_.data());
    }
    // Whether the CSIs the shortcuts hand libvterm leave its cursor on its row.
    VtScrollRegion region_;

    // Shorter stretches of plain text go to libvterm, where they cost less than the shortcut.
    static constexpr std::size_t minPlainShortcut = 8;

    // Hands bytes to libvterm through the guard; `lineEndNext` when a line end follows them.
    void write(std::string_view bytes, bool lineEndNext = false);
    // Writes one run of text and sequences (a part of `guarded_`) as libvterm reads it;
    // `afterText` when what came before ended in a glyph a leading mark may belong to.
    void writeRun(std::string_view run, bool afterText);
    // Hands bytes to libvterm in pieces it can take.
    void writePieces(std::string_view bytes, bool afterText);
    // One piece (a part of `guarded_`) to libvterm, with the characters its stand-ins take the
    // place of (see WidthStandIn) due for the glyphs it puts.
    void writeToLibvterm(std::string_view piece);
    // The character a stand-in libvterm put at the cell takes the place of.
    char32_t standingIn(char32_t standIn, int row, int column);
    std::vector<char32_t> standInsDue_;
    std::size_t nextStandIn_ = 0;
    // Where the first such piece of `bytes` ends: within libvterm's write size, between
    // characters, and not between a character and the combining marks after it.
    static std::size_t pieceEnd(std::string_view bytes);
    // Puts plain text (see VtInputGuard::plainText) on the grid as libvterm would,
    // where libvterm's cursor can then step over it within its row; answers how many bytes it
    // put. The last byte is always left to libvterm, which then knows the glyph a mark or a
    // repeat that follows belongs to.
    std::size_t putPlainText(std::string_view text);
    // Puts the combining marks a write piece starts with into the last glyph, when libvterm would
    // not; answers how many bytes they took.
    std::size_t joinLeadingMarks(std::string_view piece);
    static bool combinesInLibvterm(char32_t c);
    // Whether the text begins with a character that libvterm joins to the glyph before it.
    static bool startsWithMark(std::string_view text);

    // The glyph libvterm put last, while nothing else has happened since. Kept in place, as
    // every character written passes through it.
    struct Glyph {
        static constexpr std::size_t maxCharacters = 6; // libvterm's per cell
        std::array<char32_t, maxCharacters> characters{};
        std::size_t count = 0;
        int row = 0;
        int column = 0;
        int width = 1;
        bool guarded = false;
    };
    std::optional<Glyph> lastGlyph_;
    // Whether libvterm, writing the glyph again where it stands, would leave it there.
    bool fitsItsRow(const Glyph &glyph) const;
    // The glyph libvterm put last, as it put it (stand-ins and all), and the character its first
    // one shows: libvterm puts it again as a mark joins it. The marks the grid joined to it
    // alone (see joinLeadingMarks), after the first `joinedAfter` of its characters, libvterm
    // knows nothing of: they go back in where it puts the glyph again.
    struct PutGlyph {
        int row = 0;
        int column = 0;
        std::size_t count = 0;
        std::array<std::uint32_t, Glyph::maxCharacters> put{};
        char32_t first = 0;
        std::size_t joinedAfter = 0;
        std::size_t joinedCount = 0;
        std::array<char32_t, Glyph::maxCharacters> joined{};
    };
    PutGlyph putLast_;
    void apply(const EscapeSniffer::Event &event);
    void answerColorQuery(const EscapeSniffer::Osc &osc);
    void fullReset();
    // Moves libvterm's cursor back onto the screen when a restore put it elsewhere.
    void keepCursorOnScreen();
    // How much of a write piece (a part of `guarded_`) goes to libvterm at once: up to the end
    // of the first sequence that may restore the cursor, and all of it when none does.
    std::size_t afterCursorRestore(std::string_view piece) const;
    bool cursorOffScreen_ = false;
    ScreenGrid &grid() { return altScreen_ ? alternate_ : main_; }
    const ScreenGrid &grid() const { return altScreen_ ? alternate_ : main_; }
    // Scrolls the whole-width rows `top`..`bottom` up by `count` (down when negative); rows
    // leaving the top of the main screen go to the scrollback.
    void scrollRows(int top, int bottom, int count);
    // The screen's side of a resize: rows below the cursor go first when it shrinks, rows come
    // back from the scrollback when it grows; `rowShift` moves the cursor along.
    void resizeGrids(int rows, int columns, int &rowShift);

    VTerm *vt_ = nullptr;
    VTermState *state_ = nullptr;
    int rows_;
    int columns_;
    // What the program writes with: its attributes and colours, and the target of the link it
    // writes (OSC 8), empty outside one.
    TerminalCell pen_;
    std::string link_;
    ScreenGrid main_;
    ScreenGrid alternate_;
    LineStore scrollback_;
    EscapeSniffer sniffer_;
    TerminalPalette palette_;

    bool damaged_ = true;
    bool cursorVisible_ = true;
    bool cursorBlink_ = true;
    CursorShape cursorShape_ = CursorShape::block;
    bool altScreen_ = false;
    bool reverseVideo_ = false;
    // Left and right margins may be set (DECLRMM): text then wraps at a margin of its own.
    bool leftRightMargins_ = false;
    MouseTracking mouse_ = MouseTracking::none;
    bool bracketedPaste_ = false;
    bool applicationCursor_ = false;
    bool applicationKeypad_ = false;
    bool reportsFocus_ = false;
    // Whether the terminal has the keyboard, as its widget last told.
    bool focused_ = false;
    bool synchronized_ = false;
};

} // namespace corvane::ui
