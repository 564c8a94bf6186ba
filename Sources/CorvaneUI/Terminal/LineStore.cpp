#include "CorvaneUI/Terminal/LineStore.h"

namespace corvane::ui {

void LineStore::push(TerminalRow row) {
    if (capacity_ == 0)
        return;
    while (!row.cells.empty() && row.cells.back().ch == 0 && row.cells.back().width != 0 &&
           row.cells.back().bg.kind == CellColor::Kind::standard && !row.cells.back().attrs.reverse)
        row.cells.pop_back();
    row.cells.shrink_to_fit();
    if (rows_.size() >= capacity_) {
        rows_.pop_front();
        ++dropped_;
    }
    rows_.push_back(std::move(row));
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
