#include "CorvaneUI/Terminal/VtScreen.h"

#include "CorvaneUI/Terminal/TerminalLink.h"
#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Terminal/WidthStandIn.h"

#include <vterm.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <iterator>

namespace corvane::ui {

namespace {

CellColor toCellColor(const VTermColor &color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&color))
        return CellColor::indexed(color.indexed.idx);
    return CellColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

VTermColor rgbOf(const ThemeColor &color) {
    VTermColor out;
    vterm_color_rgb(&out, color.red, color.green, color.blue);
    return out;
}

} // namespace

// libvterm's state callbacks, with access to the screen they report to.
struct VtScreenCallbacks {
    static int putGlyph(VTermGlyphInfo *info, VTermPos pos, void *user);
    // The glyph's characters with the marks the grid alone joined to it (`last`) back in their
    // place, and what libvterm put kept in `last`; gives how many characters it put. Apart from
    // putGlyph, which every glyph goes through.
    [[gnu::noinline]] static std::size_t
    withJoinedMarks(const VTermGlyphInfo *info, VtScreen::PutGlyph &last, VtScreen::Glyph &glyph);
    static int moveCursor(VTermPos pos, VTermPos old, int visible, void *user);
    static int scrollRect(VTermRect rect, int downward, int rightward, void *user);
    static int moveRect(VTermRect dest, VTermRect src, void *user);
    static int erase(VTermRect rect, int selective, void *user);
    static int setPenAttribute(VTermAttr attr, VTermValue *value, void *user);
    static int setProperty(VTermProp prop, VTermValue *value, void *user);
    static int bell(void *user);
    static int resize(int rows, int columns, VTermPos *delta, void *user);
    static int setLineInfo(int row, const VTermLineInfo *info, const VTermLineInfo *old,
                           void *user);
    static void output(const char *bytes, std::size_t length, void *user);
};

VtScreen::VtScreen(int rows, int columns)
    : rows_(std::max(rows, 1)), columns_(std::max(columns, minColumns)),
      main_(rows_, columns_, TerminalCell{}), alternate_(rows_, columns_, TerminalCell{}) {
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &VtScreenCallbacks::output, this);
    state_ = vterm_obtain_state(vt_);

    static const VTermStateCallbacks callbacks = [] {
        VTermStateCallbacks c{};
        c.putglyph = &VtScreenCallbacks::putGlyph;
        c.movecursor = &VtScreenCallbacks::moveCursor;
        c.scrollrect = &VtScreenCallbacks::scrollRect;
        c.moverect = &VtScreenCallbacks::moveRect;
        c.erase = &VtScreenCallbacks::erase;
        c.setpenattr = &VtScreenCallbacks::setPenAttribute;
        c.settermprop = [](VTermProp prop, VTermValue *value, void *user) {
            return VtScreenCallbacks::setProperty(prop, value, user);
        };
        c.bell = &VtScreenCallbacks::bell;
        c.resize = &VtScreenCallbacks::resize;
        c.setlineinfo = &VtScreenCallbacks::setLineInfo;
        return c;
    }();
    vterm_state_set_callbacks(state_, &callbacks, this);
    region_.attach(vt_, &VtScreenCallbacks::output, this);
    setPalette(palette_);
    vterm_state_reset(state_, 1);
}

VtScreen::~VtScreen() {
    vterm_free(vt_);
}

void VtScreen::write(std::string_view bytes, bool lineEndNext) {
    guarded_.clear();
    // Only a write that goes on from text can start with a mark that belongs to its last glyph.
    bool afterText = guard_.endsInText();
    guard_.filter(bytes, columns_, guarded_);
    // A character cut short by the line end shows before it, and may wrap to the row it ends.
    if (lineEndNext)
        guard_.endCharacter(guarded_);
    // Where libvterm may start a new run of text inside this write with a mark, it is cut there,
    // so that the mark joins its glyph as after any write; where ASCII follows other text under
    // another character set, it is cut so that the ASCII is decoded in that set.
    const std::string_view guarded = guarded_;
    std::size_t start = 0;
    for (const std::size_t textBreak : guard_.textBreaks()) {
        const std::string_view rest = guarded.substr(textBreak);
        if (rest.empty() || (static_cast<unsigned char>(rest[0]) >= 0x80 && !startsWithMark(rest)))
            continue;
        writeRun(guarded.substr(start, textBreak - start), afterText);
        start = textBreak;
        afterText = true;
    }
    writeRun(guarded.substr(start), afterText);
}

void VtScreen::writeRun(std::string_view run, bool afterText) {
    // Plain text is most of what programs print, and libvterm spends most of its time on it,
    // a call per character: what of it fits its row goes on the grid here.
    const std::string_view all = guarded_;
    const auto begin = static_cast<std::size_t>(run.data() - all.data());
    const std::size_t end = begin + run.size();
    std::size_t at = begin;
    for (const VtInputGuard::Span &span : guard_.plainText()) {
        if (span.begin >= end)
            break;
        const std::size_t from = std::max(span.begin, at);
        const std::size_t to = std::min(span.end, end);
        if (to <= from || to - from <= minPlainShortcut)
            continue;
        writePieces(all.substr(at, from - at), afterText && at == begin);
        at = from + putPlainText(all.substr(from, to - from));
    }
    writePieces(all.substr(at, end - at), afterText && at == begin);
}

std::size_t VtScreen::putPlainText(std::string_view text) {
    if (leftRightMargins_)
        return 0;
    VTermPos cursor{};
    vterm_state_get_cursorpos(state_, &cursor);
    // libvterm's table of line info has a row per screen row and is moved by every resize, so
    // it is asked for at each use, and only for a row on the screen: a cursor restored (DECRC)
    // from before a shrink comes back where it was saved, off the screen.
    if (cursor.row < 0 || cursor.row >= rows_ || cursor.col >= columns_)
        return 0;
    const VTermLineInfo &line = *vterm_state_get_lineinfo(state_, cursor.row);
    if (line.doublewidth || line.doubleheight)
        return 0;
    // Up to the column before the last: libvterm's cursor then stands inside the row, with no
    // wrap pending, as it would after putting the same characters.
    const std::size_t room =
        cursor.col < columns_ - 1 ? static_cast<std::size_t>(columns_ - 1 - cursor.col) : 0;
    const std::size_t count = std::min(text.size() - 1, room);
    if (count < minPlainShortcut)
        return 0;
    // The step over the text is a CSI: where origin mode may be on it must leave the cursor on
    // its row, as the text would.
    if (!region_.csiKeepsRow(guard_, offsetOf(text), cursor.row))
        return 0;
    grid().putText(cursor.row, cursor.col, text.substr(0, count), pen_, link_);
    damaged_ = true;
    lastGlyph_.reset();
    // CSI count C.
    char step[24] = "\x1b[";
    char *end = std::to_chars(step + 2, std::end(step) - 1, count).ptr;
    *end++ = 'C';
    vterm_input_write(vt_, step, static_cast<std::size_t>(end - step));
    return count;
}

void VtScreen::writePieces(std::string_view run, bool afterText) {
    // libvterm 0.1.4 decodes a write's text into a buffer on the stack sized by the write, so one
    // large write overflows the stack: it gets the bytes in small pieces, cut between characters.
    bool first = true;
    while (!run.empty()) {
        const std::size_t piece = afterCursorRestore(run.substr(0, pieceEnd(run)));
        const std::size_t joined = first && afterText ? joinLeadingMarks(run.substr(0, piece)) : 0;
        first = false;
        writeToLibvterm(run.substr(joined, piece - joined));
        if (cursorOffScreen_)
            keepCursorOnScreen();
        run.remove_prefix(piece);
    }
}

void VtScreen::writeToLibvterm(std::string_view piece) {
    const auto begin = static_cast<std::size_t>(piece.data() - guarded_.data());
    for (const VtInputGuard::StandIn &standIn : guard_.standIns())
        if (standIn.at >= begin && standIn.at < begin + piece.size())
            standInsDue_.push_back(standIn.character);
    vterm_input_write(vt_, piece.data(), piece.size());
    standInsDue_.clear();
    nextStandIn_ = 0;
}

char32_t VtScreen::standingIn(char32_t standIn, int row, int column) {
    if (nextStandIn_ < standInsDue_.size())
        return standInsDue_[nextStandIn_++];
    // libvterm puts a glyph again as a mark joins it: the cell holds its character already.
    const char32_t held = grid().row(row).cells[static_cast<std::size_t>(column)].ch;
    return WidthStandIn::standInFor(held) == standIn ? held : standIn;
}

std::size_t VtScreen::pieceEnd(std::string_view bytes) {
    const std::size_t end = VtInputGuard::characterBoundary(bytes, maxWrite);
    if (end == bytes.size() || !startsWithMark(bytes.substr(end)))
        return end;
    // libvterm joins marks to a glyph in the write that put it, and at the right edge not in
    // the next one: the cut goes before the character they follow.
    std::size_t at = end;
    while (at > 0) {
        std::size_t start = at - 1;
        while (start > 0 && at - start < 4 &&
               (static_cast<unsigned char>(bytes[start]) & 0xc0) == 0x80)
            --start;
        at = start;
        if (!startsWithMark(bytes.substr(at)))
            break;
    }
    // A run of marks longer than a write is cut inside it.
    return at > 0 ? at : end;
}

std::size_t VtScreen::afterCursorRestore(std::string_view piece) const {
    // libvterm restores a cursor saved before a shrink where it was, off the screen, where what
    // follows would read and write line info outside its table: a write ends after anything
    // that may restore the cursor, so that the cursor is back on the screen before the next
    // byte. The guard follows libvterm's parser, so a restore is found whatever controls or
    // bytes stand inside its escape.
    const std::size_t begin = offsetOf(piece);
    for (const std::size_t restore : guard_.cursorRestores())
        if (restore > begin && restore < begin + piece.size())
            return restore - begin;
    return piece.size();
}

std::size_t VtScreen::joinLeadingMarks(std::string_view piece) {
    // libvterm joins a mark that starts a write to the glyph the last one ended with only while
    // the cursor stands after that glyph; at the right edge the cursor waits on it, and the mark
    // is dropped or put on a new row. The write before ended in text and nothing has happened
    // since that glyph (any other effect clears it), so the mark joins it here, as it would have
    // in one write.
    if (!lastGlyph_ || lastGlyph_->width == 0 || lastGlyph_->count == 0)
        return 0;
    // Where the cursor stands after the glyph, libvterm joins the mark itself (and keeps it for
    // the next one): only the cursor waiting on the glyph at the edge needs this.
    VTermPos cursor{};
    vterm_state_get_cursorpos(state_, &cursor);
    if (cursor.row != lastGlyph_->row || cursor.col != lastGlyph_->column)
        return 0;
    std::size_t at = 0;
    std::u32string marks;
    while (at < piece.size()) {
        const auto lead = static_cast<unsigned char>(piece[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (at + length > piece.size())
            break;
        const std::u32string decoded = utf8::decode(piece.substr(at, length));
        if (decoded.size() != 1 || !combinesInLibvterm(decoded[0]))
            break;
        marks += decoded[0];
        at += length;
    }
    if (at == 0)
        return 0;
    Glyph &glyph = *lastGlyph_;
    const std::u32string_view characters(glyph.characters.data(), glyph.count);
    const std::size_t offset = offsetOf(piece);
    if (region_.csiKeepsRow(guard_, offset, glyph.row) &&
        !(leftRightMargins_ && guard_.originModeMaybeAt(offset)) &&
        !(guard_.characterSetNamedMaybe() && characters.front() < 0x80) && fitsItsRow(glyph)) {
        // libvterm writes the glyph again with the marks, which it then keeps for any that come
        // later (as after a resize moved the cursor past the glyph): back onto the glyph first,
        // which ends the wait for the next row.
        std::string again = "\x1b[";
        again += std::to_string(glyph.column + 1) + "G";
        std::u32string written(characters);
        if (const char32_t standIn = WidthStandIn::standInFor(written.front())) {
            written.front() = standIn;
            // The stand-in put again is the glyph's own character, whatever its cell holds by
            // then: in insert mode libvterm moves the cell aside before it puts the glyph.
            standInsDue_.assign(1, characters.front());
        }
        again += utf8::encode(written);
        again.append(piece.substr(0, at));
        vterm_input_write(vt_, again.data(), again.size());
        standInsDue_.clear();
        nextStandIn_ = 0;
        return at;
    }
    // In origin mode the move may take the cursor into the scrolling region or between the side
    // margins, off the glyph, under another character set the glyph's ASCII would read as
    // another character, once any set was named libvterm decodes the marks apart from the
    // ASCII glyph and drops them at the edge again, and a glyph wider than its row it wraps to
    // a new row: the marks join it here.
    if (putLast_.joinedCount == 0)
        putLast_.joinedAfter = putLast_.count;
    for (const char32_t mark : marks) {
        if (glyph.count < glyph.characters.size())
            glyph.characters[glyph.count++] = mark;
        if (putLast_.joinedCount < putLast_.joined.size())
            putLast_.joined[putLast_.joinedCount++] = mark;
    }
    grid().put(glyph.row, glyph.column, glyph.characters.data(), glyph.count, glyph.width, pen_,
               glyph.guarded, link_);
    damaged_ = true;
    return at;
}

bool VtScreen::fitsItsRow(const Glyph &glyph) const {
    // libvterm puts a glyph where it stands only when it fits what is left of its row, and
    // wraps it to a new row first otherwise, also when it was there already: two cells on a
    // double-width row of a screen two or three columns wide, which has room for one.
    const bool doubleWidth = vterm_state_get_lineinfo(state_, glyph.row)->doublewidth != 0;
    return glyph.column + glyph.width <= (doubleWidth ? columns_ / 2 : columns_);
}

bool VtScreen::startsWithMark(std::string_view text) {
    if (text.empty())
        return false;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (length == 1 || length > text.size())
        return false;
    const std::u32string decoded = utf8::decode(text.substr(0, length));
    return decoded.size() == 1 && combinesInLibvterm(decoded[0]);
}

bool VtScreen::combinesInLibvterm(char32_t c) {
    // libvterm's table of combining characters is its own (older than the C library's); a probe
    // asks it once per character.
    static std::bitset<0x110000> probed;
    static std::bitset<0x110000> combining;
    if (c < 0x300 || c >= probed.size())
        return false;
    if (probed[c])
        return combining[c];
    // A combining character goes into the glyph before it: one glyph put, not two.
    int glyphs = 0;
    static const VTermStateCallbacks counting = [] {
        VTermStateCallbacks callbacks{};
        callbacks.putglyph = [](VTermGlyphInfo *, VTermPos, void *user) {
            ++*static_cast<int *>(user);
            return 1;
        };
        return callbacks;
    }();
    VTerm *probe = vterm_new(1, 8);
    vterm_set_utf8(probe, 1);
    VTermState *state = vterm_obtain_state(probe);
    vterm_state_set_callbacks(state, &counting, &glyphs);
    vterm_state_reset(state, 1);
    std::u32string text = U"a";
    text += c;
    const std::string bytes = utf8::encode(text);
    vterm_input_write(probe, bytes.data(), bytes.size());
    vterm_free(probe);
    probed[c] = true;
    combining[c] = glyphs == 1;
    return combining[c];
}

void VtScreen::feed(std::string_view bytes) {
    // The emulator takes the bytes up to the end of each sequence the sniffer reports before the
    // sequence's effect is applied, so that "erase scrollback" lands between the right lines.
    std::size_t fed = 0;
    // Where the last line end was reported: a line feed right after a carriage return ends the
    // same row, so the one mark does for both and the pair goes to libvterm in one write.
    std::size_t returnAt = std::string_view::npos;
    sniffer_.scan(bytes, [&](const EscapeSniffer::Event &event, std::size_t end) {
        const bool lineEnd = std::holds_alternative<EscapeSniffer::LineEnd>(event);
        if (lineEnd) {
            if (returnAt != std::string_view::npos && end == returnAt + 1 && bytes[end] == '\n')
                return;
            returnAt = bytes[end] == '\r' ? end : std::string_view::npos;
        } else {
            returnAt = std::string_view::npos;
        }
        if (end > fed || (lineEnd && guard_.holdsCharacter())) {
            write(bytes.substr(fed, end - fed), lineEnd);
            fed = end;
        }
        apply(event);
    });
    if (fed < bytes.size())
        write(bytes.substr(fed));
}

void VtScreen::apply(const EscapeSniffer::Event &event) {
    if (const auto *mode = std::get_if<EscapeSniffer::PrivateMode>(&event)) {
        switch (mode->mode) {
        case 1:
            applicationCursor_ = mode->set;
            break;
        case 1004: {
            const bool starts = mode->set && !reportsFocus_;
            reportsFocus_ = mode->set;
            // Told only of changes, a program keeps its own guess until the first one: tmux
            // takes a client that attaches for focused, and tells its pane's program so.
            if (starts)
                reportFocus();
            break;
        }
        case 2004:
            bracketedPaste_ = mode->set;
            break;
        case 2026:
            synchronized_ = mode->set;
            damaged_ = true;
            break;
        case 69:
            leftRightMargins_ = mode->set;
            break;
        default:
            break;
        }
    } else if (const auto *keypad = std::get_if<EscapeSniffer::KeypadMode>(&event)) {
        applicationKeypad_ = keypad->application;
    } else if (std::holds_alternative<EscapeSniffer::EraseScrollback>(event)) {
        clearScrollback();
    } else if (std::holds_alternative<EscapeSniffer::LineEnd>(event)) {
        grid().setEndedHard(cursor().row, true);
    } else if (std::holds_alternative<EscapeSniffer::FullReset>(event)) {
        fullReset();
    } else if (const auto *osc = std::get_if<EscapeSniffer::Osc>(&event)) {
        if (osc->code == 0 || osc->code == 2) {
            if (onTitle)
                onTitle(osc->payload);
        } else if (osc->code == 4 || osc->code == 10 || osc->code == 11 || osc->code == 12) {
            answerColorQuery(*osc);
        } else if (osc->code == 8) {
            if (auto target = TerminalLink::target(osc->payload))
                link_ = std::move(*target);
        }
        if (onOsc)
            onOsc(osc->code, osc->payload);
    }
}

void VtScreen::keepCursorOnScreen() {
    cursorOffScreen_ = false;
    VTermPos cursor{};
    vterm_state_get_cursorpos(state_, &cursor);
    if (cursor.row >= 0 && cursor.row < rows_ && cursor.col >= 0 && cursor.col < columns_)
        return;
    // Moved to the nearest cell; under origin mode the move is within the scrolling region, on
    // the screen all the same.
    const int row = std::clamp(cursor.row, 0, rows_ - 1) + 1;
    const int column = std::clamp(cursor.col, 0, columns_ - 1) + 1;
    char move[32] = "\x1b[";
    char *end = std::to_chars(move + 2, std::end(move) - 1, row).ptr;
    *end++ = ';';
    end = std::to_chars(end, std::end(move) - 1, column).ptr;
    *end++ = 'H';
    vterm_input_write(vt_, move, static_cast<std::size_t>(end - move));
}

void VtScreen::fullReset() {
    for (int row = 0; row < grid().rows(); ++row)
        grid().setEndedHard(row, false);
    applicationCursor_ = false;
    applicationKeypad_ = false;
    link_.clear();
    reportsFocus_ = false;
    bracketedPaste_ = false;
    synchronized_ = false;
    leftRightMargins_ = false;
    damaged_ = true;
}

void VtScreen::answerColorQuery(const EscapeSniffer::Osc &osc) {
    if (!onOutput)
        return;
    const std::string terminator = osc.belTerminated ? "\x07" : "\x1b\\";
    auto answer = [&](const std::string &body) { onOutput("\x1b]" + body + terminator); };
    if (osc.code != 4) {
        // OSC 10 ; ? and its neighbours: each "?" asks for the next dynamic colour.
        int code = osc.code;
        std::string_view rest = osc.payload;
        while (!rest.empty() && code <= 12) {
            const std::size_t semicolon = rest.find(';');
            if (rest.substr(0, semicolon) == "?") {
                const ThemeColor &color = code == 10   ? palette_.foreground
                                          : code == 11 ? palette_.background
                                                       : palette_.cursor;
                answer(std::to_string(code) + ";" + TerminalPalette::queryAnswer(color));
            }
            if (semicolon == std::string_view::npos)
                break;
            rest.remove_prefix(semicolon + 1);
            ++code;
        }
        return;
    }
    // OSC 4 ; index ; ? [; index ; ?]...: only queries are answered; the theme is not changed by
    // programs.
    std::string_view rest = osc.payload;
    while (!rest.empty()) {
        const std::size_t first = rest.find(';');
        if (first == std::string_view::npos)
            break;
        const std::string_view number = rest.substr(0, first);
        rest.remove_prefix(first + 1);
        const std::size_t second = rest.find(';');
        const std::string_view spec = rest.substr(0, second);
        rest = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
        int index = -1;
        const auto [ptr, error] =
            std::from_chars(number.data(), number.data() + number.size(), index);
        if (error != std::errc() || ptr != number.data() + number.size() || index < 0 ||
            index > 255 || spec != "?")
            continue;
        answer("4;" + std::to_string(index) + ";" +
               TerminalPalette::queryAnswer(palette_.indexed[static_cast<std::size_t>(index)]));
    }
}

void VtScreen::resize(int rows, int columns) {
    rows = std::max(rows, 1);
    columns = std::max(columns, minColumns);
    if (rows == rows_ && columns == columns_)
        return;
    // libvterm calls back into `resizeGrids` with the new size.
    vterm_set_size(vt_, rows, columns);
    region_.forget();
    // libvterm keeps the top and left margins as they were, below or right of a smaller screen,
    // where its scrolls then move line info and cells outside its tables: the margins go back
    // to the whole screen, as programs set them again once told of the new size. Resetting
    // them homes the cursor, which then goes back.
    // A sequence the program has begun is cancelled first and written again after, so that
    // libvterm's parser goes on with it as before: the reset never lands inside it.
    VTermPos cursor{};
    vterm_state_get_cursorpos(state_, &cursor);
    const std::string &open = guard_.openSequence();
    std::string reset = open.empty() ? "" : "\x18";
    reset += leftRightMargins_ ? "\x1b[r\x1b[s\x1b[" : "\x1b[r\x1b[";
    reset += std::to_string(cursor.row + 1) + ";" + std::to_string(cursor.col + 1) + "H";
    reset += open;
    vterm_input_write(vt_, reset.data(), reset.size());
    damaged_ = true;
}

void VtScreen::scrollRows(int top, int bottom, int count) {
    ScreenGrid &target = grid();
    if (count > 0 && top == 0 && !altScreen_ && count < bottom - top) {
        for (int row = 0; row < count; ++row) {
            const bool continues = scrollback_.size() > 0 &&
                                   scrollback_.row(scrollback_.size() - 1)
                                       .continuesOnNextRow(static_cast<std::size_t>(columns_));
            scrollback_.pushFilled([&](TerminalRow &kept) {
                target.keptRow(row, reverseVideo_, kept);
                kept.wrapped = continues;
            });
        }
    }
    target.scrollRows(top, bottom, count, pen_);
    damaged_ = true;
}

void VtScreen::resizeGrids(int rows, int columns, int &rowShift) {
    if (!altScreen_ && rows < rows_) {
        // The rows that no longer fit go to the scrollback from the top, unless they are blank
        // and below the cursor.
        const int cursorRow = cursor().row;
        int firstBlank = rows_;
        while (firstBlank > rows && firstBlank - 1 != cursorRow &&
               main_.blankFrom(firstBlank - 1, 0))
            --firstBlank;
        if (firstBlank > rows) {
            scrollRows(0, rows_, firstBlank - rows);
            rowShift -= firstBlank - rows;
        }
    }
    const int before = rows_;
    main_.resize(rows, columns, pen_);
    alternate_.resize(rows, columns, pen_);
    rows_ = rows;
    columns_ = columns;
    if (!altScreen_) {
        for (int added = rows - before; added > 0; --added) {
            TerminalRow row;
            if (!scrollback_.popNewest(row))
                break;
            // The scrollback keeps a row as it showed; the grid keeps what the program wrote,
            // which reverse video shows the other way round.
            if (reverseVideo_)
                for (TerminalCell &cell : row.cells)
                    cell.attrs.reverse = !cell.attrs.reverse;
            main_.scrollRows(0, rows_, -1, pen_);
            main_.setRow(0, std::move(row));
            ++rowShift;
        }
    }
    damaged_ = true;
}

TerminalRow VtScreen::screenRow(int row) const {
    const ScreenGrid &shown = grid();
    TerminalRow out = shown.shownRow(row, reverseVideo_);
    // libvterm keeps no continuation mark: a row continues the one above when that one reaches
    // the right edge and did not end with a carriage return or line feed.
    if (row > 0) {
        const TerminalRow &above = shown.row(row - 1);
        const TerminalCell &last = above.cells.back();
        out.wrapped = (last.ch != 0 || last.width == 0) && !above.endedHard;
    } else if (!altScreen_ && scrollback_.size() > 0) {
        out.wrapped = scrollback_.row(scrollback_.size() - 1)
                          .continuesOnNextRow(static_cast<std::size_t>(columns_));
    }
    return out;
}

TerminalRow VtScreen::line(std::size_t index) const {
    if (index < scrollback_.size())
        return scrollback_.row(index);
    return screenRow(static_cast<int>(index - scrollback_.size()));
}

std::string VtScreen::text() const {
    std::string out;
    const std::size_t count = lineCount();
    TerminalRow row = count > 0 ? line(0) : TerminalRow{};
    for (std::size_t index = 0; index < count; ++index) {
        const TerminalRow next = index + 1 < count ? line(index + 1) : TerminalRow{};
        if (index > 0 && !row.wrapped)
            out += '\n';
        std::string text = row.text();
        if (next.wrapped) {
            // A continued row keeps its blanks up to the edge.
            std::size_t shown = 0;
            for (const TerminalCell &cell : row.cells)
                shown += cell.width == 0 ? 0 : 1;
            const std::size_t written = utf8::decode(text).size();
            if (written < shown)
                text.append(shown - written, ' ');
        }
        out += text;
        row = next;
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

void VtScreen::clearScrollback() {
    scrollback_.clear();
    damaged_ = true;
}

VtScreen::Cursor VtScreen::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    // A cursor restored from before a shrink stands where it was saved, off the screen.
    return Cursor{std::clamp(pos.row, 0, rows_ - 1), std::clamp(pos.col, 0, columns_ - 1),
                  cursorVisible_, cursorBlink_, cursorShape_};
}

bool VtScreen::takeDamage() {
    const bool was = damaged_;
    damaged_ = false;
    return was;
}

void VtScreen::setPalette(const TerminalPalette &palette) {
    palette_ = palette;
    const VTermColor foreground = rgbOf(palette.foreground);
    const VTermColor background = rgbOf(palette.background);
    vterm_state_set_default_colors(state_, &foreground, &background);
    for (int i = 0; i < 16; ++i) {
        const VTermColor color = rgbOf(palette.indexed[static_cast<std::size_t>(i)]);
        vterm_state_set_palette_color(state_, i, &color);
    }
    damaged_ = true;
}

// libvterm 0.1.4 writes a report even when the program asked for none, so the mode is checked
// here.
void VtScreen::mouseMove(int row, int column, int modifiers) {
    if (mouse_ == MouseTracking::none)
        return;
    vterm_mouse_move(vt_, row, column, static_cast<VTermModifier>(modifiers));
}

void VtScreen::mouseButton(int button, bool pressed, int modifiers) {
    if (mouse_ == MouseTracking::none)
        return;
    vterm_mouse_button(vt_, button, pressed, static_cast<VTermModifier>(modifiers));
}

void VtScreen::focusChanged(bool focused) {
    focused_ = focused;
    if (reportsFocus_)
        reportFocus();
}

void VtScreen::reportFocus() {
    if (onOutput)
        onOutput(focused_ ? "\x1b[I" : "\x1b[O");
}

int VtScreenCallbacks::putGlyph(VTermGlyphInfo *info, VTermPos pos, void *user) {
    static_assert(VtScreen::Glyph::maxCharacters == VTERM_MAX_CHARS_PER_CELL);
    auto *self = static_cast<VtScreen *>(user);
    // libvterm puts the glyph it put last again as a mark joins it, also past a control or a
    // change of the pen: where it was, with the same characters and more, while the cursor
    // stands past it. A new glyph goes where the cursor stands, which may be the same cell (a
    // wrap on a one-row screen, a carriage return) with the same stand-in and a mark of its own.
    const VtScreen::PutGlyph &last = self->putLast_;
    VTermPos cursor{};
    vterm_state_get_cursorpos(self->state_, &cursor);
    // A glyph that holds as many characters as a cell keeps is put again with the mark beyond
    // them. The characters are compared first: a new glyph's end stops the comparison, and only
    // then is the one past them read.
    bool again = last.count > 0 && last.row == pos.row && last.column == pos.col &&
                 !(cursor.row == pos.row && cursor.col == pos.col);
    for (std::size_t i = 0; again && i < last.count; ++i)
        again = info->chars[i] == last.put[i];
    again = again && info->chars[last.count] != 0;
    const char32_t before = last.first;
    VtScreen::Glyph &glyph =
        self->lastGlyph_ ? *self->lastGlyph_ : self->lastGlyph_.emplace(VtScreen::Glyph{});
    // The characters as libvterm gives them, kept as it put them too, but for a glyph put again
    // with marks only the grid joined to it: text costs no more than before such marks were kept.
    std::size_t put = 0;
    if (again && last.joinedCount > 0) [[unlikely]] {
        put = VtScreenCallbacks::withJoinedMarks(info, self->putLast_, glyph);
    } else {
        for (; put < VtScreen::Glyph::maxCharacters && info->chars[put] != 0; ++put) {
            glyph.characters[put] = static_cast<char32_t>(info->chars[put]);
            self->putLast_.put[put] = info->chars[put];
        }
        glyph.count = put;
        // A new glyph: the marks joined to the one before are not its own (put again, it has
        // none).
        self->putLast_.joinedCount = 0;
    }
    if (glyph.count > 0 &&
        (glyph.characters[0] == WidthStandIn::wide || glyph.characters[0] == WidthStandIn::narrow))
        glyph.characters[0] =
            again ? before : self->standingIn(glyph.characters[0], pos.row, pos.col);
    self->putLast_.row = pos.row;
    self->putLast_.column = pos.col;
    self->putLast_.count = put;
    self->putLast_.first = glyph.count > 0 ? glyph.characters[0] : 0;
    glyph.row = pos.row;
    glyph.column = pos.col;
    glyph.width = info->width;
    glyph.guarded = info->protected_cell != 0;
    self->grid().put(glyph.row, glyph.column, glyph.characters.data(), glyph.count, glyph.width,
                     self->pen_, glyph.guarded, self->link_);
    self->damaged_ = true;
    return 1;
}

std::size_t VtScreenCallbacks::withJoinedMarks(const VTermGlyphInfo *info, VtScreen::PutGlyph &last,
                                               VtScreen::Glyph &glyph) {
    glyph.count = 0;
    const auto add = [&glyph](char32_t c) {
        if (glyph.count < glyph.characters.size())
            glyph.characters[glyph.count++] = c;
    };
    std::size_t put = 0;
    for (; put < VtScreen::Glyph::maxCharacters && info->chars[put] != 0; ++put) {
        if (put == last.joinedAfter)
            for (std::size_t i = 0; i < last.joinedCount; ++i)
                add(last.joined[i]);
        add(static_cast<char32_t>(info->chars[put]));
        last.put[put] = info->chars[put];
    }
    return put;
}

int VtScreenCallbacks::moveCursor(VTermPos pos, VTermPos, int, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    if (pos.row < 0 || pos.row >= self->rows_ || pos.col < 0 || pos.col >= self->columns_)
        self->cursorOffScreen_ = true;
    // A write of text ends by moving the cursor after its last glyph, or onto it at the right
    // edge; a mark may still join that glyph. Any other move parts them.
    if (const auto &glyph = self->lastGlyph_;
        glyph && !(pos.row == glyph->row &&
                   (pos.col == glyph->column || pos.col == glyph->column + glyph->width)))
        self->lastGlyph_.reset();
    self->damaged_ = true;
    return 1;
}

int VtScreenCallbacks::scrollRect(VTermRect rect, int downward, int rightward, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    self->lastGlyph_.reset();
    // Whole rows scroll here; anything narrower libvterm moves cell by cell (`moveRect`).
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != self->columns_)
        return 0;
    self->scrollRows(rect.start_row, rect.end_row, downward);
    return 1;
}

int VtScreenCallbacks::moveRect(VTermRect dest, VTermRect src, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    self->lastGlyph_.reset();
    self->grid().moveCells({dest.start_row, dest.end_row, dest.start_col, dest.end_col},
                           {src.start_row, src.end_row, src.start_col, src.end_col});
    self->damaged_ = true;
    return 1;
}

int VtScreenCallbacks::erase(VTermRect rect, int selective, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    self->lastGlyph_.reset();
    self->grid().erase({rect.start_row, rect.end_row, rect.start_col, rect.end_col}, selective != 0,
                       self->pen_);
    self->damaged_ = true;
    return 1;
}

int VtScreenCallbacks::setPenAttribute(VTermAttr attr, VTermValue *value, void *user) {
    static_cast<VtScreen *>(user)->lastGlyph_.reset();
    TerminalCell &pen = static_cast<VtScreen *>(user)->pen_;
    switch (attr) {
    case VTERM_ATTR_BOLD:
        pen.attrs.bold = value->boolean;
        break;
    case VTERM_ATTR_UNDERLINE:
        pen.attrs.underline = static_cast<std::uint8_t>(std::clamp(value->number, 0, 3));
        break;
    case VTERM_ATTR_ITALIC:
        pen.attrs.italic = value->boolean;
        break;
    case VTERM_ATTR_BLINK:
        pen.attrs.blink = value->boolean;
        break;
    case VTERM_ATTR_REVERSE:
        pen.attrs.reverse = value->boolean;
        break;
    case VTERM_ATTR_STRIKE:
        pen.attrs.strike = value->boolean;
        break;
    case VTERM_ATTR_FOREGROUND:
        pen.fg = toCellColor(value->color, true);
        break;
    case VTERM_ATTR_BACKGROUND:
        pen.bg = toCellColor(value->color, false);
        break;
    default:
        break;
    }
    return 1;
}

int VtScreenCallbacks::resize(int rows, int columns, VTermPos *delta, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    int shift = delta->row;
    self->lastGlyph_.reset();
    self->resizeGrids(rows, columns, shift);
    // libvterm moves its cursor by the shift and keeps it above the bottom row but not below
    // the top one: a cursor whose row went to the scrollback would stand above the screen, where
    // libvterm reads (and a line made double-width writes) line info outside its table, and
    // where the text that follows would land on no row. It stays on the top row instead.
    VTermPos cursor{};
    vterm_state_get_cursorpos(self->state_, &cursor);
    delta->row = std::max(shift, -cursor.row);
    return 1;
}

int VtScreenCallbacks::setLineInfo(int row, const VTermLineInfo *info, const VTermLineInfo *old,
                                   void *user) {
    auto *self = static_cast<VtScreen *>(user);
    self->lastGlyph_.reset();
    // A row off the screen (a cursor restored there, not yet moved back) has no line info.
    if (row < 0 || row >= self->rows_)
        return 1;
    // A row turned double-width shows only its left half: libvterm's own screen blanks the
    // right one at every change of the row's size that leaves it double-width (to double height
    // too), where a shrink may have left cells.
    if (info->doublewidth && (!old->doublewidth || info->doubleheight != old->doubleheight)) {
        self->grid().erase({row, row + 1, self->columns_ / 2, self->columns_}, false, self->pen_);
        self->damaged_ = true;
    }
    return 1;
}

int VtScreenCallbacks::setProperty(VTermProp prop, VTermValue *v, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    self->lastGlyph_.reset();
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self->cursorVisible_ = v->boolean;
        break;
    case VTERM_PROP_CURSORBLINK:
        self->cursorBlink_ = v->boolean;
        break;
    case VTERM_PROP_CURSORSHAPE:
        self->cursorShape_ = v->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::underline
                             : v->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::bar
                                                                            : CursorShape::block;
        break;
    case VTERM_PROP_ALTSCREEN:
        // libvterm erases the alternate screen as it enters it.
        self->altScreen_ = v->boolean;
        break;
    case VTERM_PROP_REVERSE:
        self->reverseVideo_ = v->boolean;
        break;
    case VTERM_PROP_MOUSE:
        self->mouse_ = v->number == VTERM_PROP_MOUSE_CLICK  ? MouseTracking::click
                       : v->number == VTERM_PROP_MOUSE_DRAG ? MouseTracking::drag
                       : v->number == VTERM_PROP_MOUSE_MOVE ? MouseTracking::move
                                                            : MouseTracking::none;
        break;
    default:
        // Titles come whole from the sniffer; libvterm's are cut at its buffer's length.
        return 1;
    }
    self->damaged_ = true;
    return 1;
}

int VtScreenCallbacks::bell(void *user) {
    auto *self = static_cast<VtScreen *>(user);
    self->lastGlyph_.reset();
    if (self->onBell)
        self->onBell();
    return 1;
}

void VtScreenCallbacks::output(const char *bytes, std::size_t length, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    if (self->onOutput)
        self->onOutput(std::string_view(bytes, length));
}

} // namespace corvane::ui
