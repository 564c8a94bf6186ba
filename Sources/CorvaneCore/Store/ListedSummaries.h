#pragma once

#include "CorvaneCore/Store/SessionRow.h"

#include "model/SessionSummary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace corvane::core {

// The summaries the last whole list made of the list table's rows, by row and edition. A list
// read again decodes only the rows written since and hands out the very summaries it handed out
// before for the others; the interface then tells those unchanged without comparing them.
//
// A row's summary is made from the row and its project alone, so the kept ones serve only while
// the projects and the table's shape are as they were: rebuilding the table starts its
// editions over, and changes the schema's version. Rows named after their project and a date
// are not kept: the date is written in the time zone of the moment.
class ListedSummaries {
public:
    struct Row {
        std::int64_t id;
        std::int64_t edition;
        SessionSummary summary;
    };
    struct Kept {
        std::int64_t schemaVersion = 0;
        SessionRow::Projects projects;
        // By id.
        std::vector<Row> rows;
    };

    // Finds the rows of one kept list, mostly met again in the order they were kept: the row
    // after the last one found is looked at first, and the others are searched for.
    class Walk {
    public:
        explicit Walk(std::shared_ptr<const Kept> kept) : kept_(std::move(kept)) {}

        // The summary kept for the row at this edition, if any.
        const SessionSummary *find(std::int64_t id, std::int64_t edition) {
            if (!kept_)
                return nullptr;
            const auto &rows = kept_->rows;
            if (at_ >= rows.size() || rows[at_].id != id) {
                auto found = std::lower_bound(
                    rows.begin(), rows.end(), id,
                    [](const Row &row, std::int64_t wanted) { return row.id < wanted; });
                at_ = static_cast<std::size_t>(found - rows.begin());
            }
            if (at_ >= rows.size() || rows[at_].id != id || rows[at_].edition != edition)
                return nullptr;
            return &rows[at_++].summary;
        }

    private:
        std::shared_ptr<const Kept> kept_;
        std::size_t at_ = 0;
    };

    std::shared_ptr<const Kept> kept() const {
        std::lock_guard lock(mutex_);
        return kept_;
    }
    void keep(std::shared_ptr<const Kept> kept) {
        std::lock_guard lock(mutex_);
        kept_ = std::move(kept);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Kept> kept_;
};

} // namespace corvane::core
