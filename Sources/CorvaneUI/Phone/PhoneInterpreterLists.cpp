/*
 * Builds the session lists sent to the phone, both the recent ones and the search hits, and
 * resumes a session directly when the words fit just one. Store reads run off the main thread, and
 * a failed read counts as an empty result. listRecent and search save the whole listing in
 * lastListing_ before wording its first page, so that a number sent later can be looked up in it.
 */
#include "CorvaneUI/Phone/PhoneInterpreter.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/App/AppSettings.h"

#include "model/ListTier.h"

#include <algorithm>
#include <unordered_set>

namespace corvane::ui {

using core::ConsoleListing;
using core::ConsoleSection;
namespace Replies = core::ConsoleReplies;

// Puts running sessions first, then pinned ones, then the rest. items and sections grow together,
// one section for each row.
QCoro::Task<PhoneInterpreter::LastListing> PhoneInterpreter::recentListing() {
    const Token life = life_;
    std::vector<ConsoleListing::Item> items;
    std::vector<std::optional<ConsoleSection>> sections;
    for (const auto &running : orderedRunning()) {
        items.push_back(ConsoleListing::Item::session(running.key));
        sections.push_back(ConsoleSection::running);
    }

    auto store = services_.store;
    std::vector<SessionSummary> summaries;
    try {
        const SessionFilter filter({ProviderID::claudeCode}, std::nullopt, std::nullopt, false,
                                   false, false, false, false, SessionFilter::Sort::lastActivity,
                                   false, recentReadLimit);
        auto work1 = [store, filter] { return store->sessions(filter); };
        summaries = co_await offMain(*services_.background, work1);
    } catch (...) {
        summaries.clear();
    }
    if (!life.alive())
        co_return LastListing{ConsoleListing({}, Date())};
    std::erase_if(summaries, [](const SessionSummary &summary) {
        return summary.provider() != ProviderID::claudeCode;
    });
    // Newest first, with ties left in the store's order. The split into pinned and others below
    // keeps this order.
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const SessionSummary &a, const SessionSummary &b) {
                         return a.lastActivityAt() > b.lastActivityAt();
                     });

    // Stays empty when folding is off or the read fails; in the second case the tiers are judged
    // without any activity.
    ListActivity activity = ListActivity::empty;
    if (services_.settings->foldsEarlierSessions()) {
        try {
            auto work2 = [store] { return store->listActivity(); };
            activity = co_await offMain(*services_.background, work2);
        } catch (...) {
            activity = ListActivity::empty;
        }
        if (!life.alive())
            co_return LastListing{ConsoleListing({}, Date())};
    }
    const WorkingDays days(activity.promptTimes, services_.calendar);

    std::vector<SessionKey> pinned;
    std::vector<SessionKey> others;
    for (const auto &summary : summaries) {
        // Running sessions already have a row above, so a second one would repeat them.
        if (services_.sessions->runningSession(summary))
            continue;
        if (services_.settings->foldsEarlierSessions()) {
            std::optional<ThreadActivity> thread;
            if (auto found = activity.threads.find(summary.activityThread());
                found != activity.threads.end())
                thread = found->second;
            const bool live = services_.sessions->isRunningElsewhere(summary);
            if (ListTierRule::tier(summary, thread, days, live, services_.calendar) ==
                ListTier::earlier)
                continue;
        }
        (summary.isPinned() ? pinned : others).push_back(summary.key());
    }
    pinned.insert(pinned.end(), others.begin(), others.end());
    // Cut after the pinned ones are put in front, so an old pinned session outlasts a newer
    // unpinned one. Running rows do not count towards the limit.
    if (pinned.size() > recentLimit)
        pinned.erase(pinned.begin() + recentLimit, pinned.end());
    for (const auto &key : pinned) {
        items.push_back(ConsoleListing::Item::session(key));
        sections.push_back(ConsoleSection::recent);
    }

    LastListing list{ConsoleListing(std::move(items), now()), std::move(sections)};
    list.kind = LastListing::Kind::recent;
    co_return list;
}

QCoro::Task<std::string> PhoneInterpreter::listRecent() {
    const Token life = life_;
    LastListing list = co_await recentListing();
    if (!life.alive())
        co_return std::string();
    lastListing_ = list;
    // rows gets the local list, since lastListing_ may be replaced while it waits.
    const auto made = co_await rows(list.listing.firstPage(), list);
    co_return Replies::list(made, 1, list.listing.hasMore());
}

QCoro::Task<PhoneInterpreter::Matches> PhoneInterpreter::matches(std::string words) {
    std::vector<SearchHit> hits;
    try {
        auto store = services_.store;
        auto work3 = [store, words] { return store->search(words, searchLimit); };
        hits = co_await offMain(*services_.background, work3);
    } catch (...) {
        hits.clear();
    }
    Matches found;
    // Measured on the raw hits: a full searchLimit of them may mean that more were cut off. The
    // row limit and the filters below do not change it.
    found.isWhole = hits.size() < static_cast<std::size_t>(searchLimit);
    std::unordered_set<ActivityThread> threads;
    for (const auto &hit : hits) {
        if (found.rows.size() == searchRows)
            break;
        if (hit.summary.provider() != ProviderID::claudeCode)
            continue;
        // Hits from one thread share a row, and the first hit stands for it.
        if (!threads.insert(hit.summary.activityThread()).second)
            continue;
        found.rows.push_back(hit.summary);
    }
    co_return found;
}

QCoro::Task<std::string> PhoneInterpreter::search(std::string words) {
    const Token life = life_;
    const auto found = co_await matches(words);
    if (!life.alive())
        co_return std::string();
    std::vector<ConsoleListing::Item> items;
    for (const auto &summary : found.rows)
        items.push_back(ConsoleListing::Item::session(summary.key()));
    const std::size_t count = items.size();
    LastListing list{ConsoleListing(std::move(items), now()),
                     std::vector<std::optional<ConsoleSection>>(count)};
    list.kind = LastListing::Kind::search;
    list.words = words;
    lastListing_ = list;
    const auto made = co_await rows(list.listing.firstPage(), list);
    co_return Replies::search(Replies::literal(words), made, 1, list.listing.hasMore());
}

QCoro::Task<std::string> PhoneInterpreter::resumeMatching(std::string words) {
    const Token life = life_;
    const auto found = co_await matches(words);
    if (!life.alive())
        co_return std::string();
    // A single row is proof of a single match only if the search was not cut short. Otherwise the
    // user gets the list to choose from.
    if (found.isWhole && found.rows.size() == 1)
        co_return co_await resume(found.rows.front().key());
    co_return co_await search(std::move(words));
}

} // namespace corvane::ui
