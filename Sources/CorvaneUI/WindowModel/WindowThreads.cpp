/*
 * Brings open tabs into line with the conversations they belong to: tabs that share a machine and
 * conversation are merged, and a tab is moved to the row that now lists its conversation. A
 * request starts a detached coroutine that repeats passes while new requests arrive, with two
 * flags keeping it to one loop at a time. Each pass first learns missing conversation identifiers
 * from the store, then merges duplicates, then follows the browser's rows. The coroutines hold the
 * object through a QPointer and test it again after waiting, since it may be gone by then.
 */
#include "CorvaneUI/WindowModel/WindowThreads.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/RunLookup.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

namespace corvane::ui {

namespace {

// A thread's identity: its machine (none on this computer) and its conversation identifier.
std::optional<std::string> threadOf(const SessionSummary &session) {
    // A session without an identifier belongs to no thread, so it is neither folded nor moved.
    if (!session.conversationID())
        return std::nullopt;
    std::string machine = session.machine() ? session.machine()->rawValue() : std::string();
    // The separator keeps the two parts distinct: "ab" with "c" and "a" with "bc" would otherwise
    // give one key. Conversation "c1" on this computer gives a newline followed by "c1".
    return machine + '\n' + *session.conversationID();
}

} // namespace

WindowThreads::WindowThreads(Services services, Facets facets)
    : services_(services), facets_(facets) {}

void WindowThreads::followThreads(const std::vector<SessionSummary> &rows) {
    const RunLookup *lookup = services_.lookup;
    OpenSessions *open = services_.openSessions;
    if (!lookup || !open)
        return;
    // A copy, so the loops keep walking one fixed list while replaceTab is called.
    std::vector<SessionSummary> tabs = open->sessions();
    // The tabs are few and the rows thousands: only the tabs' threads are looked for, and of
    // the rows of one thread the last one listed stands for it.
    std::unordered_map<std::string, std::optional<SessionSummary>> table;
    for (const SessionSummary &tab : tabs)
        if (auto thread = threadOf(tab))
            table.emplace(std::move(*thread), std::nullopt);
    if (table.empty())
        return;
    auto isTabsConversation = [&tabs](const std::string &conversation) {
        return std::any_of(tabs.begin(), tabs.end(), [&](const SessionSummary &tab) {
            return tab.conversationID() == conversation;
        });
    };
    // The identifier alone is compared first, which spares building a key for rows no tab cares
    // about. The same identifier on another machine passes this test but is not found in the
    // table.
    for (const SessionSummary &row : rows)
        if (row.conversationID() && isTabsConversation(*row.conversationID()))
            if (auto found = table.find(*threadOf(row)); found != table.end())
                found->second = row;
    for (const SessionSummary &tab : tabs) {
        auto thread = threadOf(tab);
        if (!thread)
            continue;
        auto found = table.find(*thread);
        // Nothing to do when no row lists the thread or the tab already stands on that row.
        if (found == table.end() || !found->second || found->second->key() == tab.key())
            continue;
        const SessionSummary &row = *found->second;
        if (auto run = lookup->running(tab.key()); run && run->execution.exit())
            continue; // an ended run keeps its tab where it was
        // A row with a run of its own takes the tab only if the tab has that same run. A tab with
        // no run, or with another one, stays; a row without a run does not hold the move back.
        if (auto rowRun = lookup->runningKey(row); rowRun && lookup->runningKey(tab) != rowRun)
            continue;
        // A pinned and an unpinned session are not exchanged for each other.
        if (OpenSessions::isPinned(tab) != OpenSessions::isPinned(row))
            continue;
        SessionSummary replacement = row;
        facets_.rows.replaceTab({tab.key()}, replacement);
    }
}

void WindowThreads::foldThreads() {
    if (folding_) {
        // Several requests during one pass only set this flag, so together they cost one further
        // pass.
        assign(foldAgain_, true, &WindowThreads::foldAgainChanged);
        return;
    }
    // Set before the loop starts, so a request made from within its first steps does not start a
    // second loop.
    assign(folding_, true, &WindowThreads::foldingChanged);
    QPointer<WindowThreads> self(this);
    detach(foldLoop(std::move(self)), "folding threads");
}

QCoro::Task<> WindowThreads::foldLoop(QPointer<WindowThreads> self) {
    do {
        if (!self)
            co_return;
        // Cleared before the pass, not after it: a request that arrives during the pass then
        // survives until the loop condition reads it.
        self->assign(self->foldAgain_, false, &WindowThreads::foldAgainChanged);
        co_await foldListedThreads(self);
    } while (self && self->foldAgain_);
    if (self)
        self->assign(self->folding_, false, &WindowThreads::foldingChanged);
}

QCoro::Task<> WindowThreads::foldListedThreads(QPointer<WindowThreads> self) {
    if (!self)
        co_return;
    const Services services = self->services_;
    const Facets facets = self->facets_;
    OpenSessions *open = services.openSessions;
    if (!open)
        co_return;
    // Copied because the shared list may change while the lookups below are awaited.
    std::vector<SessionSummary> tabs = open->sessions();
    const std::shared_ptr<const SessionRowIndex> seen = facets.rows.rowKeysSeen();
    core::SessionStore *store = services.store;
    Background *background = services.background;

    // Tabs the list has not shown may lack the conversation identifier the index learned since.
    for (const SessionSummary &tab : tabs) {
        // Without an index of seen rows, every tab lacking an identifier is looked up.
        if (tab.conversationID() || (seen && seen->contains(tab.key())))
            continue;
        SessionKey key = tab.key();
        std::optional<SessionSummary> answer;
        // Captures by value, as it runs on another thread.
        auto lookUp = [store, key] { return store->session(key); };
        try {
            answer = co_await offMain(*background, std::move(lookUp));
        } catch (const std::exception &) {
            answer.reset(); // counts as no answer
        }
        if (!self)
            co_return;
        if (!answer || !answer->conversationID())
            continue;
        // The pending pin is laid over the stored answer first, so that the survey, the front and
        // the open list all receive the same summary.
        SessionSummary learned = facets.rows.overlayPendingPin(*answer);
        if (RunSurvey *survey = self->services_.survey)
            survey->note(learned);
        facets.tabs.refreshFront(learned.key(), learned);
        open->refresh(learned);
    }

    // Walks the tabs as they are now: the lookups above may have let them change.
    std::unordered_map<std::string, SessionSummary> first;
    std::vector<SessionSummary> current = open->sessions();
    for (const SessionSummary &tab : current) {
        auto thread = threadOf(tab);
        if (!thread)
            continue;
        auto found = first.find(*thread);
        // The earliest tab of a thread in the open list is the keeper. With tabs A, B, C where A
        // and C share a thread, C is replaced by A and B stays.
        if (found == first.end()) {
            first.emplace(*thread, tab);
            continue;
        }
        SessionSummary keeper = found->second;
        facets.rows.replaceTab({tab.key()}, keeper);
    }

    // Called before the rows are read, so that following works on the list as this leaves it, and
    // after the merging, so that it starts from the folded tabs.
    facets.rows.listRunningSessions();
    std::vector<SessionSummary> rows = facets.browser.rows();
    self->followThreads(rows);
}

} // namespace corvane::ui
