#include "CorvaneUI/WindowModel/ListTiers.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/Log.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace corvane::ui {

ListTiers::ListTiers(Services services, SessionBrowserModel &browser, WindowFlags &flags)
    : services_(services), browser_(browser), flags_(flags) {
    if (const RunLookup *lookup = services_.lookup)
        connect(&lookup->table(), &RunTable::changed, this, [this] { ++runsGeneration_; });
    if (const ElsewhereSessions *elsewhere = services_.elsewhere)
        connect(elsewhere, &ElsewhereSessions::runningElsewhereChanged, this,
                [this] { ++runsGeneration_; });
}

bool ListTiers::foldsEarlier() const {
    const AppSettings *settings = services_.settings;
    return !settings || settings->foldsEarlierSessions();
}

bool ListTiers::isLive(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    const ElsewhereSessions *elsewhere = services_.elsewhere;
    if (!lookup || !elsewhere)
        return false;
    // While nothing runs, here or elsewhere, no row is asked after: a list of thousands asks
    // once.
    const auto &runs = lookup->running();
    if (std::none_of(runs.begin(), runs.end(), [](const auto &run) { return run.isLive(); }) &&
        elsewhere->runningElsewhere().identities.empty())
        return false;
    return lookup->runningKey(session) || elsewhere->isRunningElsewhere(session);
}

std::optional<ListTier> ListTiers::settledTier(const SessionSummary &session) const {
    if (!foldsEarlier())
        return ListTier::current;
    const std::optional<SettledTiers> &settled = settledTiers();
    if (!settled)
        return ListTier::current;
    const ActivityThread thread = session.activityThread();
    // Every current thread was seen: most rows are answered by one look-up.
    if (settled->current.contains(thread))
        return ListTier::current;
    if (settled->seen.contains(thread))
        return ListTier::earlier;
    return std::nullopt;
}

std::uint64_t ListTiers::settledGeneration() const {
    // Read through the tracked getters, so that whoever keeps answers by it hears of changes.
    settledTiers();
    return settledGeneration_ * 2 + (foldsEarlier() ? 1 : 0);
}

ListTier ListTiers::tier(const SessionSummary &session) const {
    RowTier row = rowTier(session);
    return tier(row, session);
}

namespace {

// A row's tier as first worked out: nothing yet known of its runs.
ListTiers::RowTier keptTier(std::optional<ListTier> settled, ListTier whenIdle) {
    ListTiers::RowTier row;
    row.settled = settled;
    row.whenIdle = whenIdle;
    return row;
}

} // namespace

ListTiers::RowTier ListTiers::rowTier(const SessionSummary &session) const {
    if (const std::optional<ListTier> settled = settledTier(session))
        return keptTier(settled, *settled);
    const SettledTiers &settled = *settledTiers();
    if (session.isPinned() || !settled.recentSince)
        return keptTier(std::nullopt, ListTier::current);
    // A day starts no later than any moment in it: a session before the first recent day is
    // earlier without asking the calendar (which reads the time zone at every question).
    const Date activity = session.lastActivityAt();
    if (activity < *settled.recentSince)
        return keptTier(std::nullopt, ListTier::earlier);
    if (settled.recentSinceStartsADay)
        return keptTier(std::nullopt, ListTier::current);
    std::optional<Date> day = calendar_.startOfDay(activity);
    return keptTier(std::nullopt,
                    day && *day >= *settled.recentSince ? ListTier::current : ListTier::earlier);
}

ListTier ListTiers::tier(RowTier &kept, const SessionSummary &session) const {
    if (kept.settled)
        return *kept.settled;
    // A session the last settle did not see is current while it runs.
    if (kept.whenIdle == ListTier::current)
        return ListTier::current;
    if (!kept.wasLive || kept.runsGeneration != runsGeneration_) {
        kept.wasLive = isLive(session);
        kept.runsGeneration = runsGeneration_;
    } else if (services_.lookup && services_.elsewhere) {
        // Read as asking would, so that whoever keeps the answer hears when the runs change.
        services_.lookup->running();
        services_.elsewhere->runningElsewhere();
    }
    return *kept.wasLive ? ListTier::current : ListTier::earlier;
}

void ListTiers::settleTiers(Duration after) {
    Token token = tierSettle_.begin();
    QPointer<ListTiers> self(this);
    detach(settle(self, token, after), "settling the list's tiers");
}

QCoro::Task<> ListTiers::settle(QPointer<ListTiers> self, Token token, Duration after) {
    if (after > Duration::zero()) {
        const bool slept = co_await self->services_.sleeper->sleep(after, token);
        if (!slept || !token.alive())
            co_return;
    }
    if (!self)
        co_return;
    // The read walks every prompt's time in the store: reads overlapping one another each held
    // a core and as much memory again, for answers that were set aside.
    while (self->activityWaiters_) {
        const Park ended;
        self->activityWaiters_->push_back(ended);
        co_await ended;
        if (!self || !token.alive())
            co_return;
    }
    // Held here too: the waiters are woken though the tiers went meanwhile.
    const auto waiters = std::make_shared<std::vector<Park>>();
    self->activityWaiters_ = waiters;
    core::SessionStore *store = self->services_.store;
    auto read = [store] { return store->listActivity(); };
    ListActivity activity;
    std::optional<std::string> failure;
    try {
        activity = co_await offMain(*self->services_.background, std::move(read));
    } catch (const std::exception &error) {
        failure = error.what();
    }
    for (const Park &waiter : *waiters)
        waiter.wake();
    if (!self)
        co_return;
    self->activityWaiters_.reset();
    if (failure) {
        Log::ui().error("reading the list's activity failed: {}", Log::priv(*failure));
        co_return;
    }
    if (!token.alive())
        co_return;
    self->applyTiers(activity);
}

void ListTiers::applyTiers(const ListActivity &activity) {
    const std::vector<SessionSummary> &rows = browser_.rows();
    if (rows.empty())
        return;
    settleOnNextRows_ = false;
    const WorkingDays days(activity.promptTimes, calendar_);
    SettledTiers settled;
    for (const SessionSummary &row : rows) {
        const ActivityThread thread = row.activityThread();
        settled.seen.insert(thread);
        std::optional<ThreadActivity> threadActivity;
        if (auto found = activity.threads.find(thread); found != activity.threads.end())
            threadActivity = found->second;
        if (ListTierRule::tier(row, threadActivity, days, isLive(row), calendar_) ==
            ListTier::current)
            settled.current.insert(thread);
    }
    settled.recentSince = days.start(ListTierRule::recentWorkingDays);
    settled.recentSinceStartsADay =
        settled.recentSince && calendar_.startOfDay(*settled.recentSince) == settled.recentSince;
    // Answers kept by the generation go stale before anyone hears of the new split.
    ++settledGeneration_;
    assign(settledTiers_, std::optional<SettledTiers>(std::move(settled)),
           &ListTiers::settledTiersChanged);
    if (onSettled)
        onSettled();
}

void ListTiers::tiersSawRows() {
    if (!settledTiers_ || settleOnNextRows_) {
        settleTiers(Duration::zero());
        return;
    }
    const IndexStatus *status = services_.indexStatus;
    if (status && status->hasSettled())
        return;
    settleTiers(followDelay);
}

void ListTiers::listCameIntoView() {
    if (foldsEarlier())
        settleTiers(Duration::zero());
}

void ListTiers::followListIntoView() {
    Tracking::run(
        [this] {
            const bool expanded = flags_.isSessionListExpanded();
            const bool folds = foldsEarlier();
            const bool came = (expanded && !listWasExpanded_) || (folds && !listFolded_);
            const bool first = !followsList_;
            listWasExpanded_ = expanded;
            listFolded_ = folds;
            followsList_ = true;
            // Settled on a later turn: the settle reads the list, which this scope must not
            // start following.
            if (came && !first)
                QMetaObject::invokeMethod(
                    this, [this] { listCameIntoView(); }, Qt::QueuedConnection);
        },
        [this] { followListIntoView(); }, this);
}

void ListTiers::whenIndexSettles() {
    IndexStatus *status = services_.indexStatus;
    if (!status)
        return;
    QPointer<ListTiers> self(this);
    status->whenSettled([self] {
        if (self && self->foldsEarlier())
            self->settleTiers(Duration::zero());
    });
}

} // namespace corvane::ui
