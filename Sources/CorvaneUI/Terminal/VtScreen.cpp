#include "CorvaneUI/Terminal/VtScreen.h"

#include "CorvaneUI/Terminal/Utf8.h"

#include <vterm.h>

#include <algorithm>
#include <charconv>

namespace corvane::ui {

namespace {

CellColor toCellColor(const VTermColor &color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&color))
        return CellColor::indexed(color.indexed.idx);
    return CellColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

VTermColor toVTermColor(const CellColor &color, bool foreground) {
    VTermColor out;
    switch (color.kind) {
    case CellColor::Kind::indexed:
        vterm_color_indexed(&out, color.index);
        break;
    case CellColor::Kind::rgb:
        vterm_color_rgb(&out, color.red, color.green, color.blue);
        break;
    case CellColor::Kind::standard:
        vterm_color_indexed(&out, foreground ? 7 : 0);
        out.type |= foreground ? VTERM_COLOR_DEFAULT_FG : VTERM_COLOR_DEFAULT_BG;
        break;
    }
    return out;
}

VTermColor rgbOf(const ThemeColor &color) {
    VTermColor out;
    vterm_color_rgb(&out, color.red, color.green, color.blue);
    return out;
}

constexpr std::uint32_t wideContinuation = static_cast<std::uint32_t>(-1);

TerminalRow convert(const VTermScreenCell *cells, int count);

} // namespace

// libvterm's callbacks, with access to the screen they report to.
struct VtScreenCallbacks {
    static int damage(VTermRect rect, void *user);
    static int moveCursor(VTermPos pos, VTermPos old, int visible, void *user);
    static int setProperty(VTermProp prop, VTermValue *value, void *user);
    static int bell(void *user);
    static int pushLine(int columns, const VTermScreenCell *cells, void *user);
    static int popLine(int columns, VTermScreenCell *cells, void *user);
    static void output(const char *bytes, std::size_t length, void *user);
};

VtScreen::VtScreen(int rows, int columns)
    : rows_(std::max(rows, 1)), columns_(std::max(columns, minColumns)) {
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &VtScreenCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);

    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.damage = &VtScreenCallbacks::damage;
        c.movecursor = &VtScreenCallbacks::moveCursor;
        c.settermprop = [](VTermProp prop, VTermValue *value, void *user) {
            return VtScreenCallbacks::setProperty(prop, value, user);
        };
        c.bell = &VtScreenCallbacks::bell;
        c.sb_pushline = &VtScreenCallbacks::pushLine;
        c.sb_popline = &VtScreenCallbacks::popLine;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    endedHard_.assign(static_cast<std::size_t>(rows_), false);
    setPalette(palette_);
}

VtScreen::~VtScreen() {
    vterm_free(vt_);
}

void VtScreen::write(std::string_view bytes) {
    guarded_.clear();
    guard_.filter(bytes, columns_, guarded_);
    // libvterm 0.1.4 decodes a write's text into a buffer on the stack sized by the write, so one
    // large write overflows the stack: it gets the bytes in small pieces, cut between characters.
    std::string_view rest = guarded_;
    while (!rest.empty()) {
        const std::size_t piece = VtInputGuard::characterBoundary(rest, maxWrite);
        vterm_input_write(vt_, rest.data(), piece);
        rest.remove_prefix(piece);
    }
}

void VtScreen::feed(std::string_view bytes) {
    // The emulator takes the bytes up to the end of each sequence the sniffer reports before the
    // sequence's effect is applied, so that "erase scrollback" lands between the right lines.
    std::size_t fed = 0;
    sniffer_.scan(bytes, [&](const EscapeSniffer::Event &event, std::size_t end) {
        if (end > fed) {
            write(bytes.substr(fed, end - fed));
            fed = end;
        }
        apply(event);
    });
    if (fed < bytes.size())
        write(bytes.substr(fed));
    vterm_screen_flush_damage(screen_);
}

void VtScreen::apply(const EscapeSniffer::Event &event) {
    if (const auto *mode = std::get_if<EscapeSniffer::PrivateMode>(&event)) {
        switch (mode->mode) {
        case 1:
            applicationCursor_ = mode->set;
            break;
        case 1004:
            reportsFocus_ = mode->set;
            break;
        case 2004:
            bracketedPaste_ = mode->set;
            break;
        case 2026:
            synchronized_ = mode->set;
            damaged_ = true;
            break;
        default:
            break;
        }
    } else if (const auto *keypad = std::get_if<EscapeSniffer::KeypadMode>(&event)) {
        applicationKeypad_ = keypad->application;
    } else if (std::holds_alternative<EscapeSniffer::EraseScrollback>(event)) {
        clearScrollback();
    } else if (std::holds_alternative<EscapeSniffer::LineEnd>(event)) {
        const int row = cursor().row;
        if (row >= 0 && row < rows_)
            endedHard_[static_cast<std::size_t>(row)] = true;
    } else if (std::holds_alternative<EscapeSniffer::FullReset>(event)) {
        fullReset();
    } else if (const auto *osc = std::get_if<EscapeSniffer::Osc>(&event)) {
        if (osc->code == 0 || osc->code == 2) {
            title_ = osc->payload;
            if (onTitle)
                onTitle(title_);
        } else if (osc->code == 4 || osc->code == 10 || osc->code == 11 || osc->code == 12) {
            answerColorQuery(*osc);
        }
        if (onOsc)
            onOsc(osc->code, osc->payload);
    }
}

void VtScreen::fullReset() {
    endedHard_.assign(static_cast<std::size_t>(rows_), false);
    applicationCursor_ = false;
    applicationKeypad_ = false;
    reportsFocus_ = false;
    bracketedPaste_ = false;
    synchronized_ = false;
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
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    endedHard_.resize(static_cast<std::size_t>(rows), false);
    vterm_screen_flush_damage(screen_);
    damaged_ = true;
}

namespace {

TerminalRow convert(const VTermScreenCell *cells, int count) {
    TerminalRow row;
    row.cells.resize(static_cast<std::size_t>(count));
    int previousWidth = 1;
    for (int column = 0; column < count; ++column) {
        const VTermScreenCell &in = cells[column];
        TerminalCell &out = row.cells[static_cast<std::size_t>(column)];
        out.attrs.bold = in.attrs.bold;
        out.attrs.italic = in.attrs.italic;
        out.attrs.underline = static_cast<std::uint8_t>(in.attrs.underline);
        out.attrs.blink = in.attrs.blink;
        out.attrs.reverse = in.attrs.reverse;
        out.attrs.strike = in.attrs.strike;
        out.fg = toCellColor(in.fg, true);
        out.bg = toCellColor(in.bg, false);
        if (previousWidth == 2 || in.chars[0] == wideContinuation) {
            out.width = 0;
            previousWidth = 1;
            continue;
        }
        out.width = static_cast<std::uint8_t>(std::clamp<int>(in.width, 1, 2));
        previousWidth = out.width;
        out.ch = in.chars[0];
        if (in.chars[0] != 0 && in.chars[1] != 0) {
            std::u32string cluster;
            for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && in.chars[k] != 0; ++k)
                cluster += static_cast<char32_t>(in.chars[k]);
            row.clusters.push_back(std::move(cluster));
            out.cluster = static_cast<std::uint16_t>(row.clusters.size());
        }
    }
    return row;
}

} // namespace

TerminalRow VtScreen::screenRow(int row) const {
    std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns_));
    for (int column = 0; column < columns_; ++column)
        vterm_screen_get_cell(screen_, VTermPos{row, column},
                              &cells[static_cast<std::size_t>(column)]);
    TerminalRow out = convert(cells.data(), columns_);
    out.endedHard = endedHard_[static_cast<std::size_t>(row)];
    if (row > 0) {
        VTermScreenCell last;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, columns_ - 1}, &last);
        out.wrapped = last.chars[0] != 0 && !endedHard_[static_cast<std::size_t>(row - 1)];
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
    // After a shrinking resize libvterm can report a row above the screen.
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
    if (reportsFocus_ && onOutput)
        onOutput(focused ? "\x1b[I" : "\x1b[O");
}

int VtScreenCallbacks::damage(VTermRect, void *user) {
    static_cast<VtScreen *>(user)->damaged_ = true;
    return 1;
}

int VtScreenCallbacks::moveCursor(VTermPos, VTermPos, int, void *user) {
    static_cast<VtScreen *>(user)->damaged_ = true;
    return 1;
}

int VtScreenCallbacks::setProperty(VTermProp prop, VTermValue *v, void *user) {
    auto *self = static_cast<VtScreen *>(user);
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
        if (self->altScreen_ != static_cast<bool>(v->boolean)) {
            // Each screen keeps its own line ends.
            std::swap(self->endedHard_, self->savedEndedHard_);
            self->endedHard_.resize(static_cast<std::size_t>(self->rows_), false);
        }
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
    if (self->onBell)
        self->onBell();
    return 1;
}

int VtScreenCallbacks::pushLine(int columns, const VTermScreenCell *cells, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    // Only the written part of the row is kept, so only that part is converted.
    int used = columns;
    while (used > 0 && cells[used - 1].chars[0] == 0 &&
           VTERM_COLOR_IS_DEFAULT_BG(&cells[used - 1].bg) && !cells[used - 1].attrs.reverse)
        --used;
    TerminalRow row = convert(cells, used);
    if (self->scrollback_.size() > 0)
        row.wrapped = self->scrollback_.row(self->scrollback_.size() - 1)
                          .continuesOnNextRow(static_cast<std::size_t>(columns));
    auto &ends = self->endedHard_;
    if (!ends.empty()) {
        row.endedHard = ends.front();
        ends.erase(ends.begin());
        ends.push_back(false);
    }
    self->scrollback_.push(std::move(row));
    self->damaged_ = true;
    return 1;
}

int VtScreenCallbacks::popLine(int columns, VTermScreenCell *cells, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    TerminalRow row;
    if (!self->scrollback_.popNewest(row))
        return 0;
    auto &ends = self->endedHard_;
    if (!ends.empty()) {
        ends.insert(ends.begin(), row.endedHard);
        ends.pop_back();
    }
    for (int column = 0; column < columns; ++column) {
        VTermScreenCell &out = cells[column];
        out = VTermScreenCell{};
        const bool have = static_cast<std::size_t>(column) < row.cells.size();
        const TerminalCell cell =
            have ? row.cells[static_cast<std::size_t>(column)] : TerminalCell{};
        const std::u32string characters = row.charactersAt(static_cast<std::size_t>(column));
        for (std::size_t k = 0; k < characters.size() && k < VTERM_MAX_CHARS_PER_CELL; ++k)
            out.chars[k] = characters[k];
        if (cell.width == 0)
            out.chars[0] = wideContinuation;
        out.width = static_cast<char>(cell.width == 0 ? 1 : cell.width);
        out.attrs.bold = cell.attrs.bold;
        out.attrs.italic = cell.attrs.italic;
        out.attrs.underline = cell.attrs.underline;
        out.attrs.blink = cell.attrs.blink;
        out.attrs.reverse = cell.attrs.reverse;
        out.attrs.strike = cell.attrs.strike;
        out.fg = toVTermColor(cell.fg, true);
        out.bg = toVTermColor(cell.bg, false);
    }
    self->damaged_ = true;
    return 1;
}

void VtScreenCallbacks::output(const char *bytes, std::size_t length, void *user) {
    auto *self = static_cast<VtScreen *>(user);
    if (self->onOutput)
        self->onOutput(std::string_view(bytes, length));
}

} // namespace corvane::ui
