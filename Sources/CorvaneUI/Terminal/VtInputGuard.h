#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

// Stands between a program's output and libvterm 0.1.4, whose faults output can reach. It
// follows the bytes as libvterm's parser does (text, escapes, CSI, strings) and hands on what is
// safe to write:
// - A repeat (`CSI n b`) steps by the width of the last character libvterm put on the grid, so
//   before any character, or after one of no width, it never ends. A repeat is handed on only
//   after printable ASCII (one cell, certainly); after any other character it is cancelled and
//   the character itself is written, at most a row's worth; before any character it is dropped.
// - A CSI keeps at most 16 arguments (sub-arguments included); later ones are dropped, as
//   libvterm writes each argument past its 16th beyond its array.
// - NUL and DEL are dropped: libvterm ignores them, but inside an OSC or DCS string it reads past
//   its buffer at them.
// - A C1 control written as UTF-8 (U+0080 to U+009F) is dropped: libvterm puts it as a glyph
//   of width -1, moving the cursor back off the row's start.
// - After a single shift (ESC N, ESC O) libvterm decodes the next character alone, and under a
//   character set other than ASCII (line drawing, say) it decodes ASCII text apart from UTF-8, so
//   text that follows starts a new run, where a leading mark at the right edge does not join
//   it; and ASCII right after other text is decoded with it as UTF-8, past that character set.
//   The guard notes where in its output such runs start (`textBreaks`).
// - An incomplete UTF-8 character at the end of the bytes is held for the next call, as libvterm
//   turns a character split between writes into U+FFFD. Text that is not UTF-8 is handed on as
//   U+FFFD, so that libvterm's decoder never carries a broken sequence from one write to the
//   next.
// Stateful: one guard per emulator, fed every byte in order.
class VtInputGuard {
public:
    // Appends to `out` what libvterm may be given for `bytes`; `columns` is the screen's width.
    void filter(std::string_view bytes, int columns, std::string &out);

    // Whether the last bytes handed on ended with a character of text, not a control or inside
    // a sequence: what a combining mark that comes next belongs to.
    bool endsInText() const { return endsInText_; }

    // Whether origin mode (CSI ? 6 h) may be on for what libvterm was given up to an offset into
    // `out` of the last `filter` call (see `originMaybe_`).
    bool originModeMaybeAt(std::size_t offset) const;
    // How many sequences that may set the scrolling region (any CSI ending in "r", a full reset)
    // libvterm was given up to an offset into `out` of the last `filter` call, counted from the
    // first call: where the count is the same, so is the region.
    std::uint64_t regionChangesAt(std::size_t offset) const;
    // Whether any character set may have been named: one other than ASCII (ESC ( 0 and its
    // kind), under which libvterm reads ASCII text as other characters, or ASCII itself (ESC ( B,
    // as tmux's attribute reset does), after which libvterm decodes ASCII text apart from UTF-8,
    // so that a mark right after an ASCII glyph starts a run of its own, which at the right edge
    // it drops.
    bool characterSetNamedMaybe() const { return characterSetNamed_; }

    // Whether the last bytes ended inside a UTF-8 character, which the guard holds.
    bool holdsCharacter() const { return !pending_.empty(); }
    // Appends to `out` the character held, cut short, as U+FFFD: what the next bytes start with
    // (a line end, say) will end it so.
    void endCharacter(std::string &out) { flushPending(out); }

    // Offsets into `out` of the last `filter` call after which libvterm starts a new run of text,
    // in order: a mark written next to them goes on from text as if a write ended there.
    const std::vector<std::size_t> &textBreaks() const { return textBreaks_; }

    // A stretch of the last `filter` call's output: offsets into `out`, end exclusive.
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // The stretches of printable ASCII in the last `filter` call's output that libvterm puts on
    // the grid one cell per byte and does nothing else with: text under ASCII, past any single
    // shift, while no insert mode and no protected cells may have been asked for. In order.
    // (Origin mode moves only where the cursor may stand: see `originModeMaybeAt`.)
    const std::vector<Span> &plainText() const { return plainText_; }

    // A character of text that went into the last `filter` call's output as its stand-in (see
    // WidthStandIn): where in `out` the stand-in begins, and the character. In order.
    struct StandIn {
        std::size_t at = 0;
        char32_t character = 0;
    };
    const std::vector<StandIn> &standIns() const { return standIns_; }

    // Offsets into `out` of the last `filter` call right after each sequence that may restore
    // the cursor (DECRC, and any private mode reset, which may leave the alternate screen or
    // restore a cursor saved with mode 1048), in order: a cursor saved before a shrink comes
    // back off the screen there, and is moved back before the next byte.
    const std::vector<std::size_t> &cursorRestores() const { return cursorRestores_; }

    // The bytes handed on of the sequence (escape, CSI or string) still open after the last
    // `filter` call, its first `maxOpenSequence` of them; empty when none is open. Written again
    // after a cancel, they put libvterm's parser back where it was.
    const std::string &openSequence() const { return openSequence_; }

    // The length of the longest prefix of `bytes`, at most `limit`, that does not end inside a
    // UTF-8 character (so that pieces of a write can be written one by one).
    static std::size_t characterBoundary(std::string_view bytes, std::size_t limit);

private:
    enum class State { ground, escape, csi, csiIntermediate, string };
    enum class Last { none, ascii, other };

    void flushPending(std::string &out);
    // Called after each character of text handed on.
    void noteText(const std::string &out);
    // Notes a run break before printable ASCII that follows other text under another set.
    void noteAsciiAfterOther(const std::string &out);
    // The printable ASCII from `at` on, handed on whole; answers where it ends.
    std::size_t takeAsciiRun(std::string_view bytes, std::size_t at, std::string &out);
    // A character of several bytes, all of them there, handed on.
    void takeCharacter(std::string_view character, std::string &out);
    // The length of the UTF-8 character at `at` when all its bytes are there and it is one the
    // guard hands on as it stands (no C1 control); 0 otherwise.
    static std::size_t wholeCharacter(std::string_view bytes, std::size_t at);
    // The digits of a CSI argument from `at` on; answers where they end.
    std::size_t takeCsiDigits(std::string_view bytes, std::size_t at, std::string &out);
    // One byte in each state but the ASCII run's (cancels and escapes are the caller's).
    void takeGround(unsigned char c, std::string &out);
    void takeEscape(unsigned char c, std::string &out);
    void takeCsi(unsigned char c, int columns, std::string &out);
    void takeString(unsigned char c, std::string &out);
    void finishCsi(unsigned char final, int columns, std::string &out);
    // A digit, ':' or ';' inside a CSI.
    void takeCsiArgumentByte(unsigned char c, std::string &out);
    // A byte of a CSI after its intermediates.
    void takeCsiIntermediate(unsigned char c, std::string &out);
    // An ANSI mode set or reset (CSI ... h or l without a leader), for insert mode.
    void noteAnsiMode(bool set);
    // A private mode set or reset (CSI ? ... h or l), for origin mode.
    void notePrivateMode(bool set);
    // Whether `csiCount_` is the CSI's first argument as libvterm reads it.
    bool firstArgumentKnown() const;

    static constexpr int maxCsiSeparators = 15;
    // libvterm 0.1.4 acts on a string's start only (its command, a settings request), and no
    // CSI or escape that means anything is longer.
    static constexpr std::size_t maxOpenSequence = 256;
    // Keeps the open sequence's bytes from `out`, from `begin` on (those of this call).
    void keepOpenSequence(const std::string &out, std::size_t begin, bool startedHere);

    State state_ = State::ground;
    bool escapeIntermediate_ = false;
    // A single shift waits for the next character of text (controls and sequences do not take
    // it, as in libvterm).
    bool singleShift_ = false;
    // Once a character set other than ASCII was designated, text turning from other characters
    // to ASCII is a run break too.
    bool otherCharacterSet_ = false;
    bool characterSetNamed_ = false;
    std::vector<std::size_t> textBreaks_;
    std::vector<std::size_t> cursorRestores_;
    std::string openSequence_;
    // Insert mode (CSI 4 h) may be on: text moves the cells after it. Any mode set that may
    // name it counts; only a reset naming it alone, or a full reset, clears it.
    bool insertMaybe_ = false;
    // The program may have asked for protected cells (DECSCA): for good.
    bool protectedMaybe_ = false;
    // Origin mode (CSI ? 6 h) may be on. libvterm then moves the cursor into the scrolling region
    // at every CSI, and a restore (DECRC) may have left it outside, where text goes on as it
    // stands. libvterm acts on a private mode's first argument only, so any set that may name
    // it counts, and only a reset whose first argument is 6 for certain, or a full reset,
    // clears it.
    bool originMaybe_ = false;
    // Where in the last call's output `originMaybe_` turned (after the sequence that turned it),
    // in order, from what it was at the call's start.
    bool originMaybeBefore_ = false;
    std::vector<std::size_t> originTurns_;
    // Offsets into the last call's output right after each sequence that may set the scrolling
    // region, and how many came in the calls before.
    std::vector<std::size_t> regionChanges_;
    std::uint64_t regionChangesBefore_ = 0;
    // The CSI's leader is '?' alone, the one libvterm reads private modes under.
    bool csiPrivate_ = false;
    // The CSI read has '"' among its intermediates (DECSCA is CSI Ps " q).
    bool csiQuote_ = false;
    std::vector<Span> plainText_;
    bool csiLeader_ = false;
    bool csiArguments_ = false;
    bool csiIntermediate_ = false;
    bool csiFirstArgument_ = true;
    bool csiDroppingArguments_ = false;
    int csiSeparators_ = 0;
    long csiCount_ = 0;

    Last last_ = Last::none;
    bool endsInText_ = false;
    std::string lastCharacter_;
    // The character the last one handed on stands in for; 0 when it is itself.
    char32_t lastStandIn_ = 0;
    std::vector<StandIn> standIns_;
    // The bytes of a UTF-8 character still missing some, and how many it needs in all.
    std::string pending_;
    std::size_t pendingNeeds_ = 0;
};

} // namespace corvane::ui
