#pragma once

#include <chrono>

class QTextDocument;

namespace corvane::ui {

// Copies a prepared rich text document into the one a view shows, a slice at a time, so that the
// view lays out only what each slice adds: a long document handed over whole would be laid out on
// the main thread in steps far longer than a frame. Slices end between top-level blocks and never
// inside a table; their size follows the time the last one took. Once done, the target holds the
// same text, blocks, formats and tables as the source at the same positions, so positions taken
// in the source (line marks, anchors) hold in the target. Main thread; both documents must
// outlive the fill.
class PreviewFill {
public:
    using Clock = std::chrono::steady_clock;

    // The target is emptied and given the source's default font and margin. The first slice is
    // about `firstChunk` characters, later ones follow the time slices take.
    PreviewFill(const QTextDocument &source, QTextDocument &target, int firstChunk = 4096);

    // Copies slices until `budget` has been spent or all is copied; true once done.
    bool step(Clock::duration budget);
    // Copies the rest at once.
    void finish();
    bool done() const { return filled_ >= end_; }
    // Source positions below this one are in the target already.
    int filled() const { return filled_; }

private:
    // The first top-level block start at or after `position`, or the end.
    int boundaryFrom(int position) const;
    void copy(int to);

    const QTextDocument &source_;
    QTextDocument &target_;
    int filled_ = 0;
    int end_ = 0;
    // Characters per slice, adapted to the time slices take.
    int chunk_;
};

} // namespace corvane::ui
