#pragma once

#include "CorvaneUI/Terminal/TerminalCell.h"

#include <cstddef>
#include <deque>

namespace corvane::ui {

// The scrollback: rows that scrolled off the top of the main screen, oldest first, at most
// `capacity` of them. Trailing unwritten cells are not kept, so a short line costs little.
class LineStore {
public:
    static constexpr std::size_t defaultCapacity = 10'000;

    explicit LineStore(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}

    // Appends the row that scrolled off; the oldest row goes when the store is full.
    void push(TerminalRow row);
    // Appends a row that `fill` writes into the row it is given: the oldest row once the store
    // is full (it goes, as with `push`), so that its storage serves again and a screen scrolling
    // under a flood of output allocates nothing per row.
    template <class Fill> void pushFilled(Fill &&fill) {
        if (capacity_ == 0)
            return;
        TerminalRow row;
        if (rows_.size() >= capacity_) {
            row = std::move(rows_.front());
            rows_.pop_front();
            ++dropped_;
        }
        fill(row);
        push(std::move(row));
        if (rows_.size() >= capacity_ && rows_.size() > 1)
            prefetchOldest();
    }
    // Takes back the newest row (the screen grew taller and pulls it down again).
    bool popNewest(TerminalRow &row);
    void clear() { rows_.clear(); }
    void setCapacity(std::size_t capacity);

    std::size_t size() const { return rows_.size(); }
    // Index 0 is the oldest row kept.
    const TerminalRow &row(std::size_t index) const { return rows_[index]; }
    // Rows dropped at the top since the start: lets a selection anchored in old rows follow
    // them as they move.
    std::size_t dropped() const { return dropped_; }

private:
    // The storage that the next row pushed takes was last touched a whole scrollback ago, far
    // out of the caches: it is fetched while the screen goes on with other work, instead of
    // when the row is written into it.
    void prefetchOldest() const;

    std::size_t capacity_;
    std::deque<TerminalRow> rows_;
    std::size_t dropped_ = 0;
};

} // namespace corvane::ui
