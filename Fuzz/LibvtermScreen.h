#pragma once

#include "CorvaneUI/Terminal/EscapeSniffer.h"
#include "CorvaneUI/Terminal/LineStore.h"
#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Terminal/VtInputGuard.h"
#include "CorvaneUI/Terminal/VtScreen.h"
#include "CorvaneUI/Terminal/VtScrollRegion.h"
#include "CorvaneUI/Terminal/WidthStandIn.h"

#include <vterm.h>

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::fuzz {

// libvterm's own screen (VTermScreen), to hold `VtScreen` against: what VtScreen's grid and its
// shortcut for plain text must show is what libvterm's screen shows for the same bytes.
//
// It gets the bytes the way VtScreen hands them to libvterm, less the shortcut: through a
// `VtInputGuard` of its own (raw libvterm 0.1.4 hangs or reads outside its memory on some
// output), cut where VtScreen cuts them (after a cursor restore, at the guard's text breaks),
// with the cursor moved back onto the screen where a restore left it off, and with the margins
// reset after a resize. Where VtScreen knowingly shows other than libvterm would, libvterm is
// brought there through its own input: a combining mark that comes in a later write than its
// glyph joins it (libvterm put it on a row of its own at the right edge), so the glyph is written
// again with its marks. What libvterm 0.1.4 keeps no record of, the scrollback and where the
// program ended a row (for the soft-wrap marks), is kept here as VtScreen keeps it, moved with
// libvterm's own scrolls.
//
// (VtScreen has libvterm do the same.) What it cannot follow is a mark to join that way where
// origin mode may be on and the glyph stands outside the scrolling region or the side margins
// may be set (the move onto it may take the cursor into them), to an ASCII glyph once a
// character set may have been named (libvterm may read the glyph's character as another, or
// decode the marks apart from it and drop them at the edge again), or to a glyph wider than its
// row (libvterm wraps it to a new row again), where VtScreen joins the mark in its own grid:
// from then on it is `lost` and the comparison ends. A glyph written again that changes more
// than its own cells is `joinSpread`: neither screen then shows what one write would have.
class LibvtermScreen {
public:
    struct Cursor {
        int row = 0;
        int column = 0;
        bool visible = true;
        bool blinking = true;
        int shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    };
    // A row of the scrollback: its cells as they showed when it went, less the trailing
    // unwritten ones, and whether the program ended it.
    struct KeptRow {
        std::vector<VTermScreenCell> cells;
        bool endedHard = false;
    };
    // The second half of a wide character, as libvterm marks it.
    static constexpr std::uint32_t secondHalf = 0xffffffffu;

    LibvtermScreen(int rows, int columns)
        : rows_(std::max(rows, 1)), columns_(std::max(columns, ui::VtScreen::minColumns)) {
        vt_ = vterm_new(rows_, columns_);
        vterm_set_utf8(vt_, 1);
        state_ = vterm_obtain_state(vt_);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.damage = [](VTermRect rect, void *user) {
                return static_cast<LibvtermScreen *>(user)->damaged(rect);
            };
            c.movecursor = [](VTermPos, VTermPos, int, void *user) {
                static_cast<LibvtermScreen *>(user)->changed_ = true;
                return 1;
            };
            c.moverect = [](VTermRect dest, VTermRect src, void *user) {
                return static_cast<LibvtermScreen *>(user)->moved(dest, src);
            };
            c.settermprop = [](VTermProp prop, VTermValue *value, void *user) {
                return static_cast<LibvtermScreen *>(user)->propertySet(prop, *value);
            };
            c.resize = [](int rows, int columns, void *user) {
                return static_cast<LibvtermScreen *>(user)->resized(rows, columns);
            };
            c.sb_pushline = [](int columns, const VTermScreenCell *cells, void *user) {
                return static_cast<LibvtermScreen *>(user)->pushed(columns, cells);
            };
            c.sb_popline = [](int columns, VTermScreenCell *cells, void *user) {
                return static_cast<LibvtermScreen *>(user)->popped(columns, cells);
            };
            return c;
        }();
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
        vterm_screen_reset(screen_, 1);
        // libvterm keeps what it answers for a read that never comes.
        region_.attach(vt_, nullptr, nullptr);
        mainEnds_.assign(static_cast<std::size_t>(rows_), false);
        alternateEnds_ = mainEnds_;
    }
    ~LibvtermScreen() { vterm_free(vt_); }
    LibvtermScreen(const LibvtermScreen &) = delete;
    LibvtermScreen &operator=(const LibvtermScreen &) = delete;

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    bool lost() const { return lost_; }
    bool joinSpread() const { return joinSpread_; }
    // Whether anything showed a change since the last call; clears the mark.
    bool takeChanged() { return std::exchange(changed_, false); }
    bool altScreen() const { return altScreen_; }
    bool reverseVideo() const { return reverse_; }
    const std::deque<KeptRow> &scrollback() const { return scrollback_; }

    // Cells as the terminal screen shows them: a half that a character written over the other
    // one left behind is blank, as terminals (and tmux) blank it, where libvterm's screen keeps
    // it; `reversed` under reverse video, which libvterm's blanks show too.
    static std::vector<VTermScreenCell> shown(std::vector<VTermScreenCell> cells, bool reversed) {
        const std::size_t count = cells.size();
        auto tail = [&](std::size_t c) { return cells[c].chars[0] == secondHalf; };
        auto wide = [&](std::size_t c) {
            return !tail(c) && cells[c].chars[0] != 0 && widthOf(cells[c].chars[0]) == 2;
        };
        auto whole = [&](std::size_t c) { return wide(c) && c + 1 < count && tail(c + 1); };
        std::vector<VTermScreenCell> out = cells;
        for (std::size_t c = 0; c < count; ++c) {
            if (tail(c) ? c == 0 || !whole(c - 1) : wide(c) && !whole(c)) {
                VTermScreenCell blank{};
                blank.width = 1;
                blank.attrs.reverse = reversed;
                blank.fg.type = VTERM_COLOR_DEFAULT_FG;
                blank.bg.type = VTERM_COLOR_DEFAULT_BG;
                out[c] = blank;
            } else if (!tail(c)) {
                out[c].width = whole(c) ? 2 : 1;
            }
        }
        return out;
    }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell out{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &out);
        return out;
    }

    // Where the cursor shows: a restore may have put libvterm's elsewhere for a moment.
    Cursor cursor() const {
        Cursor out = cursor_;
        const VTermPos pos = position();
        out.row = std::clamp(pos.row, 0, rows_ - 1);
        out.column = std::clamp(pos.col, 0, columns_ - 1);
        return out;
    }

    // Whether the row continues the one above: that one is written to the edge and the program
    // did not end it (with a carriage return or line feed).
    bool wrapped(int row) const {
        if (row > 0)
            return cell(row - 1, columns_ - 1).chars[0] != 0 &&
                   !ends()[static_cast<std::size_t>(row - 1)];
        if (altScreen_ || scrollback_.empty())
            return false;
        const KeptRow &above = scrollback_.back();
        const auto width = static_cast<std::size_t>(columns_);
        if (above.endedHard || above.cells.size() < width)
            return false;
        const VTermScreenCell &last = above.cells[width - 1];
        if (last.chars[0] == secondHalf && width >= 2)
            return above.cells[width - 2].chars[0] != 0;
        return last.chars[0] != 0;
    }

    void feed(std::string_view bytes) {
        std::size_t fed = 0;
        sniffer_.scan(bytes, [&](const ui::EscapeSniffer::Event &event, std::size_t end) {
            const bool lineEnd = std::holds_alternative<ui::EscapeSniffer::LineEnd>(event);
            if (end > fed || (lineEnd && guard_.holdsCharacter())) {
                write(bytes.substr(fed, end - fed), lineEnd);
                fed = end;
            }
            apply(event);
        });
        if (fed < bytes.size())
            write(bytes.substr(fed));
    }

    void resize(int rows, int columns) {
        rows = std::max(rows, 1);
        columns = std::max(columns, ui::VtScreen::minColumns);
        if (rows == rows_ && columns == columns_)
            return;
        lastGlyph_.reset();
        vterm_set_size(vt_, rows, columns);
        region_.forget();
        // As VtScreen does: the margins back to the whole screen, the cursor where it was (the
        // top row when its own went to the scrollback), a sequence begun cancelled and begun
        // again.
        const VTermPos pos = position();
        const std::string &open = guard_.openSequence();
        std::string reset = open.empty() ? "" : "\x18";
        reset += leftRightMargins_ ? "\x1b[r\x1b[s\x1b[" : "\x1b[r\x1b[";
        reset += std::to_string(std::max(pos.row, 0) + 1) + ";" + std::to_string(pos.col + 1) + "H";
        reset += open;
        input(reset);
    }

private:
    // libvterm's table of combining characters, asked once per character.
    static bool combines(char32_t c) {
        static std::bitset<0x110000> asked;
        static std::bitset<0x110000> combining;
        if (c < 0x300 || c >= asked.size())
            return false;
        if (!asked[c]) {
            asked[c] = true;
            VTerm *probe = vterm_new(1, 8);
            vterm_set_utf8(probe, 1);
            VTermScreen *screen = vterm_obtain_screen(probe);
            vterm_screen_reset(screen, 1);
            const std::string bytes = ui::utf8::encode(std::u32string{U'a', c});
            vterm_input_write(probe, bytes.data(), bytes.size());
            VTermScreenCell second{};
            vterm_screen_get_cell(screen, VTermPos{0, 1}, &second);
            combining[c] = second.chars[0] == 0;
            vterm_free(probe);
        }
        return combining[c];
    }

    static bool startsWithMark(std::string_view text) {
        if (text.empty() || static_cast<unsigned char>(text[0]) < 0x80)
            return false;
        const auto lead = static_cast<unsigned char>(text[0]);
        const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        if (length > text.size())
            return false;
        const std::u32string decoded = ui::utf8::decode(text.substr(0, length));
        return decoded.size() == 1 && combines(decoded[0]);
    }

    VTermPos position() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(state_, &pos);
        return pos;
    }

    std::vector<bool> &ends() { return altScreen_ ? alternateEnds_ : mainEnds_; }
    const std::vector<bool> &ends() const { return altScreen_ ? alternateEnds_ : mainEnds_; }

    void apply(const ui::EscapeSniffer::Event &event) {
        if (std::holds_alternative<ui::EscapeSniffer::LineEnd>(event)) {
            ends()[static_cast<std::size_t>(cursor().row)] = true;
        } else if (std::holds_alternative<ui::EscapeSniffer::EraseScrollback>(event)) {
            scrollback_.clear();
            changed_ = true;
        } else if (std::holds_alternative<ui::EscapeSniffer::FullReset>(event)) {
            std::fill(ends().begin(), ends().end(), false);
            leftRightMargins_ = false;
        } else if (const auto *mode = std::get_if<ui::EscapeSniffer::PrivateMode>(&event);
                   mode && mode->mode == 69) {
            leftRightMargins_ = mode->set;
        }
    }

    void write(std::string_view bytes, bool lineEndNext = false) {
        guarded_.clear();
        bool afterText = guard_.endsInText();
        guard_.filter(bytes, columns_, guarded_);
        if (lineEndNext)
            guard_.endCharacter(guarded_);
        const std::string_view guarded = guarded_;
        std::size_t start = 0;
        for (const std::size_t textBreak : guard_.textBreaks()) {
            const std::string_view rest = guarded.substr(textBreak);
            if (rest.empty() ||
                (static_cast<unsigned char>(rest[0]) >= 0x80 && !startsWithMark(rest)))
                continue;
            writeRun(start, textBreak, afterText);
            start = textBreak;
            afterText = true;
        }
        writeRun(start, guarded.size(), afterText);
    }

    void writeRun(std::size_t begin, std::size_t end, bool afterText) {
        const std::string_view run = std::string_view(guarded_).substr(begin, end - begin);
        std::optional<Join> join;
        if (afterText && startsWithMark(run))
            join = joinLastGlyph(run, begin);
        if (lost_)
            return;
        std::size_t at = begin;
        for (const std::size_t restore : guard_.cursorRestores()) {
            if (restore <= at || restore >= end)
                continue;
            writePiece(at, restore, join);
            at = restore;
        }
        writePiece(at, end, join);
    }

    // A glyph written again with the marks that follow it, and what its cell must then hold.
    struct Join {
        std::string glyph;
        VTermPos at;
        std::u32string characters;
    };

    void writePiece(std::size_t begin, std::size_t end, std::optional<Join> &join) {
        const std::string_view piece = std::string_view(guarded_).substr(begin, end - begin);
        if (!join) {
            input(piece);
        } else {
            // The glyph and its marks in one write, which joins them; the rest after it.
            const std::size_t marks = leadingMarks(piece);
            joiningRow_ = join->at.row;
            input(join->glyph + std::string(piece.substr(0, marks)));
            joiningRow_.reset();
            const VTermScreenCell joined = cell(join->at.row, join->at.col);
            for (std::size_t i = 0; i < join->characters.size(); ++i)
                if (joined.chars[i] != join->characters[i])
                    lost_ = true;
            join.reset();
            input(piece.substr(marks));
        }
        keepCursorOnScreen();
    }

    // Where libvterm would not join the marks `run` starts with to the glyph it put last (the
    // cursor waits on it at the right edge), the cursor goes back onto it for the glyph to be
    // written again with them. Nothing when libvterm joins them itself or nothing does.
    std::optional<Join> joinLastGlyph(std::string_view run, std::size_t at) {
        if (!lastGlyph_ || lastGlyph_->end_col <= lastGlyph_->start_col)
            return std::nullopt;
        const VTermPos pos = position();
        if (pos.row != lastGlyph_->start_row || pos.col != lastGlyph_->start_col)
            return std::nullopt;
        Join join;
        join.at = pos;
        for (const std::uint32_t c : cell(pos.row, pos.col).chars) {
            if (c == 0)
                break;
            join.characters += static_cast<char32_t>(c);
        }
        if (join.characters.empty())
            return std::nullopt;
        // Where VtScreen cannot have libvterm write the glyph again (see
        // VtScreen::joinLeadingMarks), it joins the marks in its own grid alone.
        if (!region_.csiKeepsRow(guard_, at, pos.row) ||
            (leftRightMargins_ && guard_.originModeMaybeAt(at)) ||
            (guard_.characterSetNamedMaybe() && join.characters.front() < 0x80) ||
            !fitsItsRow(*lastGlyph_)) {
            lost_ = true;
            return std::nullopt;
        }
        join.glyph = ui::utf8::encode(join.characters);
        // The cell keeps as many characters as libvterm's.
        const std::u32string marks = ui::utf8::decode(run.substr(0, leadingMarks(run)));
        join.characters = (join.characters + marks).substr(0, VTERM_MAX_CHARS_PER_CELL);
        // Onto the glyph, which ends the wait for the next row.
        input("\x1b[" + std::to_string(pos.col + 1) + "G");
        const VTermPos after = position();
        if (after.row != pos.row || after.col != pos.col)
            lost_ = true;
        return join;
    }

    // Whether libvterm, writing the glyph again where it stands, would leave it there: it wraps
    // one wider than what is left of its row first (two cells on a double-width row one cell
    // wide).
    bool fitsItsRow(const VTermRect &glyph) const {
        const bool doubleWidth = vterm_state_get_lineinfo(state_, glyph.start_row)->doublewidth;
        return glyph.end_col <= (doubleWidth ? columns_ / 2 : columns_);
    }

    // How many bytes the combining marks at the start of `text` take.
    static std::size_t leadingMarks(std::string_view text) {
        std::size_t at = 0;
        while (at < text.size() && startsWithMark(text.substr(at))) {
            const auto lead = static_cast<unsigned char>(text[at]);
            at += lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        }
        return at;
    }

    void keepCursorOnScreen() {
        const VTermPos pos = position();
        if (pos.row >= 0 && pos.row < rows_ && pos.col >= 0 && pos.col < columns_)
            return;
        input("\x1b[" + std::to_string(std::clamp(pos.row, 0, rows_ - 1) + 1) + ";" +
              std::to_string(std::clamp(pos.col, 0, columns_ - 1) + 1) + "H");
    }

    void input(std::string_view bytes) {
        // The harness's outputs are a few kilobytes; libvterm decodes a write into a buffer on
        // the stack sized by it.
        constexpr std::size_t maxWrite = 1 << 20;
        while (!bytes.empty()) {
            const std::size_t piece = ui::VtInputGuard::characterBoundary(bytes, maxWrite);
            vterm_input_write(vt_, bytes.data(), piece);
            bytes.remove_prefix(piece);
        }
    }

    // Notes a change outside the row of a glyph being written again.
    void changedWhileJoining(int startRow, int endRow) {
        if (joiningRow_ && (startRow != *joiningRow_ || endRow != *joiningRow_ + 1))
            joinSpread_ = true;
    }

    int damaged(VTermRect rect) {
        changed_ = true;
        changedWhileJoining(rect.start_row, rect.end_row);
        lastGlyph_ = rect;
        return 1;
    }

    int moved(VTermRect dest, VTermRect src) {
        changed_ = true;
        changedWhileJoining(dest.start_row, dest.end_row);
        changedWhileJoining(src.start_row, src.end_row);
        lastGlyph_.reset();
        int rows = 0;
        int columns = 0;
        vterm_get_size(vt_, &rows, &columns);
        // Whole rows move with what they know of their end; rows scrolled in have none. (During
        // a resize the screen's width is the old one, then the new one.)
        const bool wholeRows = dest.start_col == 0 && src.start_col == 0 &&
                               dest.end_col == src.end_col &&
                               (dest.end_col == columns || dest.end_col == columns_);
        if (!wholeRows)
            return 1;
        std::vector<bool> &rowEnds = ends();
        const auto size =
            static_cast<std::size_t>(std::max({rows, rows_, dest.end_row, src.end_row}));
        if (rowEnds.size() < size)
            rowEnds.resize(size, false);
        std::vector<bool> before = rowEnds;
        const int top = std::min(dest.start_row, src.start_row);
        const int bottom = std::max(dest.end_row, src.end_row);
        for (int row = top; row < bottom; ++row)
            rowEnds[static_cast<std::size_t>(row)] = false;
        for (int row = 0; row < dest.end_row - dest.start_row; ++row)
            rowEnds[static_cast<std::size_t>(dest.start_row + row)] =
                before[static_cast<std::size_t>(src.start_row + row)];
        // A row pulled back from the scrollback comes in at the top.
        if (poppedEnd_ && dest.start_row == src.start_row + 1 && src.start_row == 0) {
            rowEnds[0] = *poppedEnd_;
            poppedEnd_.reset();
        }
        pushedSinceMove_ = 0;
        return 1;
    }

    int propertySet(VTermProp prop, const VTermValue &value) {
        changed_ = true;
        lastGlyph_.reset();
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            cursor_.visible = value.boolean;
            break;
        case VTERM_PROP_CURSORBLINK:
            cursor_.blinking = value.boolean;
            break;
        case VTERM_PROP_CURSORSHAPE:
            cursor_.shape = value.number;
            break;
        case VTERM_PROP_ALTSCREEN:
            altScreen_ = value.boolean;
            break;
        case VTERM_PROP_REVERSE:
            reverse_ = value.boolean;
            break;
        default:
            break;
        }
        return 1;
    }

    int resized(int rows, int columns) {
        changed_ = true;
        rows_ = rows;
        columns_ = columns;
        mainEnds_.resize(static_cast<std::size_t>(rows), false);
        alternateEnds_.resize(static_cast<std::size_t>(rows), false);
        return 1;
    }

    // As VtScreen's scrollback keeps a row: as it shows, less the trailing cells nothing was
    // written to (blank, on the default background, not reversed).
    int pushed(int columns, const VTermScreenCell *cells) {
        if (joiningRow_)
            joinSpread_ = true;
        KeptRow kept;
        kept.cells = shown(std::vector<VTermScreenCell>(cells, cells + columns), reverse_);
        while (!kept.cells.empty()) {
            const VTermScreenCell &last = kept.cells.back();
            if (last.chars[0] != 0 || !VTERM_COLOR_IS_DEFAULT_BG(&last.bg) || last.attrs.reverse)
                break;
            kept.cells.pop_back();
        }
        const auto row = static_cast<std::size_t>(pushedSinceMove_++);
        kept.endedHard = row < mainEnds_.size() && mainEnds_[row];
        if (scrollback_.size() >= ui::LineStore::defaultCapacity)
            scrollback_.pop_front();
        scrollback_.push_back(std::move(kept));
        return 1;
    }

    // How wide libvterm writes a character: 2 for its wide ones. Asked once per character.
    static int widthOf(std::uint32_t c) {
        static std::unordered_map<std::uint32_t, int> widths;
        const auto found = widths.find(c);
        if (found != widths.end())
            return found->second;
        return widths[c] = ui::WidthStandIn::libvtermWidth(static_cast<char32_t>(c));
    }

    int popped(int columns, VTermScreenCell *cells) {
        if (scrollback_.empty())
            return 0;
        KeptRow kept = std::move(scrollback_.back());
        scrollback_.pop_back();
        VTermScreenCell blank{};
        blank.width = 1;
        blank.attrs.reverse = reverse_;
        vterm_state_get_default_colors(state_, &blank.fg, &blank.bg);
        blank.fg.type = (blank.fg.type & ~VTERM_COLOR_DEFAULT_MASK) | VTERM_COLOR_DEFAULT_FG;
        blank.bg.type = (blank.bg.type & ~VTERM_COLOR_DEFAULT_MASK) | VTERM_COLOR_DEFAULT_BG;
        const auto width = static_cast<std::size_t>(columns);
        for (std::size_t c = 0; c < width; ++c)
            cells[c] = c < kept.cells.size() ? kept.cells[c] : blank;
        // A wide character cut at the edge shows its first half alone.
        if (cells[width - 1].width == 2)
            cells[width - 1].width = 1;
        poppedEnd_ = kept.endedHard;
        return 1;
    }

    VTerm *vt_ = nullptr;
    VTermState *state_ = nullptr;
    VTermScreen *screen_ = nullptr;
    int rows_;
    int columns_;
    ui::VtInputGuard guard_;
    std::string guarded_;
    ui::VtScrollRegion region_;
    ui::EscapeSniffer sniffer_;
    Cursor cursor_;
    bool altScreen_ = false;
    bool reverse_ = false;
    bool leftRightMargins_ = false;
    bool lost_ = false;
    // The row of the glyph written again with marks, while it is.
    std::optional<int> joiningRow_;
    bool joinSpread_ = false;
    bool changed_ = true;
    // The cells libvterm changed last: after text, its last glyph.
    std::optional<VTermRect> lastGlyph_;
    // Per row of each screen, whether the program ended it.
    std::vector<bool> mainEnds_;
    std::vector<bool> alternateEnds_;
    std::deque<KeptRow> scrollback_;
    int pushedSinceMove_ = 0;
    std::optional<bool> poppedEnd_;
};

} // namespace corvane::fuzz
