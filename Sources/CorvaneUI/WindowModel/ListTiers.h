#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/Park.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/ActivityThread.h"
#include "model/Calendar.h"
#include "model/ListTier.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class AppSettings;
class IndexStatus;
class WindowFlags;

// Splits the window's list into the sessions worked with now and the earlier ones. The split is
// settled against the store's prompt activity now and then, not on every delivery of rows, so
// the list does not reshuffle under the user; rows the last settle did not see get an interim
// rule.
class ListTiers : public ObservableObject {
    Q_OBJECT
public:
    struct SettledTiers {
        std::unordered_set<ActivityThread> current;
        std::unordered_set<ActivityThread> seen;
        // The start of the 7th newest working day; absent with fewer known.
        std::optional<Date> recentSince;
        // Whether `recentSince` is the start of its own day (it is, unless the calendar failed
        // for that moment): a session's day then starts on or after it exactly when the session
        // does, and no calendar is asked.
        bool recentSinceStartsADay = false;
        bool operator==(const SettledTiers &) const = default;
    };

    // The store whose prompt activity settles the split, read off the main thread after the
    // sleeper's delay; the runs here and elsewhere whose live ones count as current (absent
    // without a runner); the setting that folds the
    // earlier sessions; and the index whose settling settles the split again.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        Sleeper *sleeper = nullptr;
        const RunLookup *lookup = nullptr;
        const ElsewhereSessions *elsewhere = nullptr;
        AppSettings *settings = nullptr;
        IndexStatus *indexStatus = nullptr;
    };

    ListTiers(Services services, SessionBrowserModel &browser, WindowFlags &flags);

    const std::optional<SettledTiers> &settledTiers() const {
        return track(settledTiers_, &ListTiers::settledTiersChanged);
    }
    // The setting; on when the window has no settings.
    bool foldsEarlier() const;
    ListTier tier(const SessionSummary &session) const;
    // The tier when the settled split alone answers it; nothing for a session the last settle
    // did not see, whose tier also depends on whether it runs now.
    std::optional<ListTier> settledTier(const SessionSummary &session) const;
    // Changes whenever a settled answer may: a new settle, the setting or the calendar.
    std::uint64_t settledGeneration() const;

    // What a row's tier rests on while the settled generation stays: the settled answer, or
    // else the tier the row has while it does not run, and whether it ran when last asked. A
    // caller may keep it for a row whose summary stays, and ask `tier(kept, session)` at each
    // use, which asks the runner again only after its runs changed, and only when that could
    // change the row's tier.
    struct RowTier {
        std::optional<ListTier> settled;
        ListTier whenIdle = ListTier::current;
        std::optional<bool> wasLive;
        std::uint32_t runsGeneration = 0;
        bool operator==(const RowTier &) const = default;
    };
    RowTier rowTier(const SessionSummary &session) const;
    ListTier tier(RowTier &kept, const SessionSummary &session) const;

    // Requests a settle after the delay (zero: at once); each request replaces the pending one.
    // The store's activity is read once at a time: a settle due while a read runs waits for
    // it, and then reads afresh.
    void settleTiers(Duration after);
    void applyTiers(const ListActivity &activity);
    // Told after every new split: the folds uncover the front session and the welcome opens
    // the newest folders (set by the window, whose folds are made from the tiers).
    std::function<void()> onSettled;
    // The window's list delivered rows.
    void tiersSawRows();
    // The list unfolded, or folding was switched on.
    void listCameIntoView();
    // The list's filter changed: the next rows settle at once.
    void settleOnNextRows() { settleOnNextRows_ = true; }
    // Calls listCameIntoView() whenever the window's session list unfolds or folding is
    // switched on, from now on; started once the window's facets exist.
    void followListIntoView();
    // Settles at once when the first index pass settles (folding on); nothing when it has.
    void whenIndexSettles();

    // The calendar of the day arithmetic, fixed when the window is made; tests set their own.
    void setCalendar(Calendar calendar) {
        calendar_ = std::move(calendar);
        ++settledGeneration_;
    }
    static constexpr Duration followDelay = std::chrono::milliseconds(500);

Q_SIGNALS:
    void settledTiersChanged();

private:
    bool isLive(const SessionSummary &session) const;
    // The settle's token ends when another settle begins: its answer is then set aside.
    static QCoro::Task<> settle(QPointer<ListTiers> self, Token token, Duration after);

    Services services_;
    SessionBrowserModel &browser_;
    WindowFlags &flags_;
    std::optional<SettledTiers> settledTiers_;
    TaskSlot tierSettle_{this};
    std::uint64_t settledGeneration_ = 0;
    Calendar calendar_ = Calendar::current();
    bool settleOnNextRows_ = false;
    bool followsList_ = false;
    bool listWasExpanded_ = false;
    bool listFolded_ = false;
    // Counts the changes of the runner's runs, here and elsewhere: a kept answer of whether a
    // row runs holds while it stays.
    std::uint32_t runsGeneration_ = 1;
    // The settles waiting for the running read of the store's activity, woken when it ends;
    // null while no read runs.
    std::shared_ptr<std::vector<Park>> activityWaiters_;
};

} // namespace corvane::ui
