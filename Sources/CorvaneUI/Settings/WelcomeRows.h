#pragma once

#include "CorvaneUI/Browser/ProjectGroup.h"

#include "model/ProviderID.h"
#include "model/SessionSummary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace corvane::ui {

// What the welcome reads of one session list, made once per list rather than at every render:
// the rows and folder groups on this computer, the agent kinds those rows list, and the rows
// from the most recent activity on. Where the whole list is on this computer its rows and groups
// are the list's own, shared, so that nothing is copied. Immutable.
class WelcomeRows {
public:
    using Rows = std::shared_ptr<const std::vector<SessionSummary>>;
    using Groups = std::shared_ptr<const std::vector<ProjectGroup>>;

    // No rows and no groups.
    static std::shared_ptr<const WelcomeRows> none();
    // Of a list's rows and groups (null: none).
    static std::shared_ptr<const WelcomeRows> of(const Rows &rows, const Groups &groups);
    // `before` itself when it was made of these very rows and groups, else those made anew.
    static std::shared_ptr<const WelcomeRows> of(const Rows &rows, const Groups &groups,
                                                 const std::shared_ptr<const WelcomeRows> &before);

    // In list order.
    const std::vector<SessionSummary> &rows() const { return *rows_; }
    const std::vector<ProjectGroup> &groups() const { return *groups_; }
    const std::set<ProviderID> &providers() const { return providers_; }

    // The row with the most recent activity that `takes` takes (the first in list order among
    // rows of equal activity), or null. Asks `takes` from the most recent row on, and stops at
    // the first it takes.
    const SessionSummary *
    mostRecent(const std::function<bool(const SessionSummary &)> &takes) const;

private:
    WelcomeRows(const Rows &rows, const Groups &groups);
    bool isMadeOf(const Rows &rows, const Groups &groups) const;

    std::weak_ptr<const std::vector<SessionSummary>> rowsFrom_;
    std::weak_ptr<const std::vector<ProjectGroup>> groupsFrom_;
    Rows rows_;
    Groups groups_;
    std::set<ProviderID> providers_;
    // Places in rows(), the most recent activity first.
    std::vector<std::uint32_t> byActivity_;
};

} // namespace corvane::ui
