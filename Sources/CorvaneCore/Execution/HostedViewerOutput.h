#pragma once

#include "model/Bytes.h"

#include <cstddef>
#include <optional>

namespace corvane::core {

// What of one viewer's output goes on its session's screen, piece by piece, so that the screen
// the session showed last stays until a viewer draws anew.
//
// A viewer that follows another (`redraws`) shows nothing before it draws: tmux's client writes
// a control sequence first when it attaches, and only words (why the attach failed) when it
// cannot. What it prints up to there is kept back; at its first control sequence the screen is
// reset and everything kept goes after the reset. A viewer that ends before then, or whose
// output up to its end is all its going (below), leaves the last screen untouched.
//
// As a tmux client goes, its terminal is restored (cleared, out of the alternate screen) and the
// client prints why on a line of its own. Both are kept back, also a restore or a line only
// partly read, until more output shows that the viewer goes on, or they grow past what a client
// writes as it goes; a viewer that ends there leaves them off the screen. A client gives up
// writing to a terminal whose buffer stays full, so its going may lack the end of its restore
// (the way out of the alternate screen) or the end of its line.
//
// Used by one reader at a time (the viewer's terminal thread).
class HostedViewerOutput {
public:
    // Output a redrawing viewer may hold back before it draws; past it, it counts as drawn.
    static constexpr std::size_t keptBeforeDrawing = 64 * 1024;
    // The most output held back as a client's going: tmux's restore and line take a few hundred
    // bytes, and a longer run of control sequences is the session's own.
    static constexpr std::size_t keptWhileGoing = 4096;

    explicit HostedViewerOutput(bool redraws) : drawn_(!redraws) {}

    struct Passed {
        // The view's terminal is to be reset before `bytes`.
        bool resetsFirst = false;
        // What goes on the screen now; empty when all of it is kept back.
        Bytes bytes;
        bool operator==(const Passed &) const = default;
    };
    // The next piece read from the viewer.
    Passed pass(Bytes piece);

    // Where the output a tmux client writes as it goes begins, when `output` ends with it: the
    // restore of its terminal (a run of control sequences that leaves the alternate screen),
    // the line it prints in brackets ("[server exited]", "[detached …]" and the like), or the
    // restore followed by the line. Absent otherwise.
    static std::optional<std::size_t> goingStart(const Bytes &output);
    // Where the line a tmux client prints as it goes begins, when the output ends with one.
    static std::optional<std::size_t> goingLineStart(const Bytes &output);
    // Where a client's going begins when the output ends with its line but not yet (or never)
    // with the line's end, the restore before it included; also when the output ends inside
    // the line's brackets after a restore.
    static std::optional<std::size_t> unfinishedGoingStart(const Bytes &output);
    // Where a run of whole control sequences that ends at `end` and leaves the alternate screen
    // begins; absent when the bytes before `end` are no such run.
    static std::optional<std::size_t> restoreStart(const Bytes &output, std::size_t end);
    // Where a restore tmux may still be writing begins, when `output` ends with a run of whole
    // control sequences that puts the keypad back to numeric and then erases the screen, as the
    // restore begins: the client writes it a sequence at a time, so a read can end after the
    // screen is cleared and before the way out of the alternate screen. Kept back until the next
    // piece shows what it is. `keypadBackBefore`: the output before `output` ended in a run that
    // put the keypad back, which `output` may go on with. A clear without that (a session's own,
    // or the one a client writes as it attaches) goes to the screen at once, as nothing may
    // come after it for long.
    static std::optional<std::size_t> unfinishedRestoreStart(const Bytes &output,
                                                             bool keypadBackBefore = false);

private:
    // Where the bracketed line that ends at `end` (before any carriage return) begins.
    static std::optional<std::size_t> bracketedLineStart(const Bytes &output, std::size_t end);
    // Where a bracketed line the output ends inside begins, its words so far the beginning of
    // a client's going line.
    static std::optional<std::size_t> cutLineStart(const Bytes &output);
    // Where a run of whole control sequences that ends at `end` begins when it is a client's
    // restore, whole or cut short after it erased the screen.
    static std::optional<std::size_t> cutRestoreStart(const Bytes &output, std::size_t end);

    Bytes kept_;
    bool drawn_;
    // The output passed so far ends in a run of control sequences that put the keypad back.
    bool keypadBack_ = false;
};

} // namespace corvane::core
