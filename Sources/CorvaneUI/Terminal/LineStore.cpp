#include "CorvaneUI/Terminal/LineStore.h"

namespace corvane::ui {

namespace {

// Cells a kept row may hold beyond half again its length before its storage is cut to fit.
constexpr std::size_t spareCells = 8;

} // namespace

void LineStore::push(TerminalRow row) {
    if (capacity_ == 0)
        return;
    while (!row.cells.empty() && row.cells.back().ch == 0 && row.cells.back().width != 0 &&
           row.cells.back().bg.kind == CellColor::Kind::standard && !row.cells.back().attrs.reverse)
        row.cells.pop_back();
    // A row filled into an older one's storage keeps it unless that is much larger.
    if (row.cells.capacity() > row.cells.size() + row.cells.size() / 2 + spareCells)
        row.cells.shrink_to_fit();
    if (rows_.size() >= capacity_) {
        rows_.pop_front();
        ++dropped_;
    }
    rows_.push_back(std::move(row));
}

void LineStore::prefetchOldest() const {
    const TerminalRow &next = rows_.front();
    const auto *cells = reinterpret_cast<const char *>(next.cells.data());
    const std::size_t bytes = next.cells.size() * sizeof(TerminalCell);
    constexpr std::size_t cacheLine = 64;
    for (std::size_t at = 0; at < bytes; at += cacheLine)
        __builtin_prefetch(cells + at, 1);
    // And the row after it, whose storage is fetched the same way next time.
    __builtin_prefetch(&rows_[1], 1);
}

bool LineStore::popNewest(TerminalRow &row) {
    if (rows_.empty())
        return false;
    row = std::move(rows_.back());
    rows_.pop_back();
    return true;
}

void LineStore::setCapacity(std::size_t capacity) {
    capacity_ = capacity;
    while (rows_.size() > capacity_) {
        rows_.pop_front();
        ++dropped_;
    }
}

} // namespace corvane::ui
