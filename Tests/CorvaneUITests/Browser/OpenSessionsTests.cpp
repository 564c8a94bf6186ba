/*
 * Pins down how OpenSessions orders its entries, when it reports a change, and how its marks and
 * window fronts follow the sessions. Most tests fill the list first and attach the Calls recorder
 * or a QSignalSpy afterwards, so that the counts cover just the step under test. Two channels are
 * told apart throughout: the onChange and onReplace callbacks, and the Qt signals, which can fire
 * when onChange doesn't. Order is compared as a list of raw keys, and display names show which
 * summary survived.
 */
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Browser/OpenSessions.h"

#include "model/MachineID.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::folder;
using testing::key;
using testing::summary;
using testing::SummarySpec;

// Builds a summary from the three things that decide placement: project, pinned and archived.
SessionSummary in(const std::string &k, std::optional<ProjectRef> project, bool pinned = false,
                  bool archived = false) {
    return summary(SummarySpec(k).in(std::move(project)).pinned(pinned).archived(archived));
}

std::vector<std::string> order(const OpenSessions &open) {
    std::vector<std::string> keys;
    for (const SessionSummary &s : open.sessions())
        keys.push_back(s.key().rawValue());
    return keys;
}

// Counts changes and also logs them in sequence with replacements, so a test can check which
// callback came first. attach captures this, so the recorder must stay alive and in place for as
// long as the list may still change.
struct Calls {
    int changes = 0;
    std::vector<std::string> log;
    void attach(OpenSessions &open) {
        open.onChange = [this] {
            ++changes;
            log.push_back("change");
        };
        open.onReplace = [this](const SessionKey &from, const SessionKey &to) {
            log.push_back("replace " + from.rawValue() + " " + to.rawValue());
        };
    }
};

// A WindowID has two parts. These differ in the first and leave the second empty; the tests of the
// fronts also vary the second.
const WindowID windowA{Uuid::parse("11111111-1111-1111-1111-111111111111").value(), {}};
const WindowID windowB{Uuid::parse("22222222-2222-2222-2222-222222222222").value(), {}};

TEST(OpenSessions, StartsEmpty) {
    OpenSessions open;
    EXPECT_TRUE(open.sessions().empty());
    EXPECT_TRUE(open.shownIn().empty());
    EXPECT_EQ(open.pinnedCount(), 0u);
    EXPECT_FALSE(open.onChange);
    EXPECT_FALSE(open.onReplace);
}

TEST(OpenSessions, ArrivalsLandBehindTheLastOpenSessionOfTheirProject) {
    const auto p = folder("/p"), q = folder("/q");
    ProjectRef remoteP = p;
    // The same path as p on another machine, which must not count as the same project.
    remoteP.machine = MachineID::fromRawValue("0123456789ab");
    ProjectRef worktree = folder("/wt/feature", true);
    // The worktree's path lies outside /r. What ties it to the repository is the common git
    // directory /r/.git.
    worktree.gitDirectory = "/r/.git/worktrees/feature";
    worktree.commonGitDirectory = "/r/.git";

    struct Case {
        const char *name;
        std::vector<SessionSummary> open;
        SessionSummary arriving;
        std::vector<std::string> expected;
    };
    // An unpinned arrival goes behind the last unpinned session of its project, or to the end if
    // there is none: with x(p), y(q), z(p) open, n(p) lands after z. A pinned arrival goes behind
    // the pinned run, even past a session of its own project, unless it is archived. Containment
    // works one way: /r/docs joins the repository /r, but /r doesn't join /r/docs, and /r2 merely
    // shares leading characters with /r.
    const std::vector<Case> cases{
        {"next to its project",
         {in("claude:x", p), in("claude:y", q)},
         in("claude:n", p),
         {"claude:x", "claude:n", "claude:y"}},
        {"behind the last of its project",
         {in("claude:x", p), in("claude:y", q), in("claude:z", p)},
         in("claude:n", p),
         {"claude:x", "claude:y", "claude:z", "claude:n"}},
        {"only pinned of its project",
         {in("claude:x", p, true), in("claude:y", q)},
         in("claude:n", p),
         {"claude:x", "claude:y", "claude:n"}},
        {"pinned arrival behind the pinned",
         {in("claude:x", p, true), in("claude:y", q)},
         in("claude:n", q, true),
         {"claude:x", "claude:n", "claude:y"}},
        {"archived pin counts as unpinned",
         {in("claude:x", p, true), in("claude:y", q)},
         in("claude:n", q, true, true),
         {"claude:x", "claude:y", "claude:n"}},
        {"no project",
         {in("claude:x", p), in("claude:y", q)},
         in("claude:n", std::nullopt),
         {"claude:x", "claude:y", "claude:n"}},
        {"another computer",
         {in("claude:x", p), in("claude:y", q)},
         in("claude:n", remoteP),
         {"claude:x", "claude:y", "claude:n"}},
        {"worktree with its repository",
         {in("claude:x", folder("/r", true)), in("claude:y", q)},
         in("claude:n", worktree),
         {"claude:x", "claude:n", "claude:y"}},
        {"plain folder inside an open repository",
         {in("claude:x", folder("/r", true)), in("claude:y", q)},
         in("claude:n", folder("/r/docs")),
         {"claude:x", "claude:n", "claude:y"}},
        {"a sibling folder is not inside",
         {in("claude:x", folder("/r", true)), in("claude:y", q)},
         in("claude:n", folder("/r2")),
         {"claude:x", "claude:y", "claude:n"}},
        {"a repository does not join a plain folder inside it",
         {in("claude:x", folder("/r/docs")), in("claude:y", q)},
         in("claude:n", folder("/r", true)),
         {"claude:x", "claude:y", "claude:n"}},
        {"a repository does not join the root folder",
         {in("claude:x", folder("/")), in("claude:y", q)},
         in("claude:n", folder("/r", true)),
         {"claude:x", "claude:y", "claude:n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenSessions open;
        // Filled before the recorder is attached, so the single change counted below is the one
        // from list.
        open.append(c.open);
        Calls calls;
        calls.attach(open);
        open.list({c.arriving});
        EXPECT_EQ(order(open), c.expected);
        EXPECT_EQ(calls.changes, 1);
    }
}

// Listing a key that is already open is ignored, even when the summary differs. The second call
// brings another project and a pin, and neither the entry nor either channel reacts; updating an
// entry is up to refresh or add.
TEST(OpenSessions, ListingOnlyOpenSessionsChangesNothing) {
    OpenSessions open;
    open.append({in("claude:a", folder("/p"))});
    Calls calls;
    calls.attach(open);
    QSignalSpy spy(&open, &OpenSessions::sessionsChanged);
    open.list({});
    open.list({in("claude:a", folder("/q"), true)});
    EXPECT_EQ(calls.changes, 0);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(open.sessions().front().project(), folder("/p")); // not updated
}

// Arrivals are placed one after another, not against the list as it was before: m lands behind x,
// and n then finds m as the last session of /p. Measured against the old list, n would end up
// between x and m.
TEST(OpenSessions, ArrivalsOfOneListingCountForEachOther) {
    OpenSessions open;
    open.append({in("claude:x", folder("/p")), in("claude:y", folder("/q"))});
    open.list({in("claude:m", folder("/p")), in("claude:n", folder("/p"))});
    EXPECT_EQ(order(open),
              (std::vector<std::string>{"claude:x", "claude:m", "claude:n", "claude:y"}));
}

TEST(OpenSessions, AppendPutsNewOnesAtTheEndAndThenPinnedForward) {
    OpenSessions open;
    Calls calls;
    calls.attach(open);
    open.append({in("claude:a", std::nullopt), in("claude:b", std::nullopt)});
    // a is already open and the second d repeats the first, so c and d are added, giving a, b, c,
    // d. Moving the pinned c forward then gives c, a, b, d, and the whole append reports one
    // change.
    open.append({in("claude:a", std::nullopt), in("claude:c", std::nullopt, true),
                 in("claude:d", std::nullopt), in("claude:d", std::nullopt)});
    EXPECT_EQ(order(open),
              (std::vector<std::string>{"claude:c", "claude:a", "claude:b", "claude:d"}));
    EXPECT_EQ(open.pinnedCount(), 1u);
    EXPECT_EQ(calls.changes, 2);
    // Nothing new in the batch means no report.
    open.append({in("claude:a", std::nullopt)});
    EXPECT_EQ(calls.changes, 2);
}

// Unlike append, add reports even when the summary equals the open one. An open key keeps its
// position and takes the new summary, and an unknown key goes to the end, so the three calls make
// three changes.
TEST(OpenSessions, AddAlwaysTellsAndReplacesInPlace) {
    OpenSessions open;
    open.append({in("claude:a", std::nullopt), in("claude:b", std::nullopt)});
    Calls calls;
    calls.attach(open);
    open.add(in("claude:a", std::nullopt));
    EXPECT_EQ(calls.changes, 1);
    open.add(summary(SummarySpec("claude:a").named("renamed")));
    EXPECT_EQ(order(open), (std::vector<std::string>{"claude:a", "claude:b"}));
    EXPECT_EQ(open.sessions().front().displayName(), "renamed");
    open.add(in("claude:c", std::nullopt));
    EXPECT_EQ(order(open), (std::vector<std::string>{"claude:a", "claude:b", "claude:c"}));
    EXPECT_EQ(calls.changes, 3);
}

// refresh has three levels: an equal summary does nothing, changed content emits sessionsChanged
// without onChange, and a changed pin also moves the entry and calls onChange.
TEST(OpenSessions, RefreshTellsOnlyWhenThePinnedStateChanges) {
    OpenSessions open;
    open.append({in("claude:p", std::nullopt, true), in("claude:a", std::nullopt),
                 in("claude:b", std::nullopt)});
    Calls calls;
    calls.attach(open);
    QSignalSpy spy(&open, &OpenSessions::sessionsChanged);

    open.refresh(in("claude:b", std::nullopt)); // equal: nothing at all
    EXPECT_EQ(spy.count(), 0);
    open.refresh(summary(SummarySpec("claude:b").named("new title")));
    EXPECT_EQ(calls.changes, 0);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(open.sessions()[2].displayName(), "new title");

    // A newly pinned session joins the end of the pinned run, so b lands behind p and not in front
    // of it.
    open.refresh(in("claude:b", std::nullopt, true));
    EXPECT_EQ(order(open), (std::vector<std::string>{"claude:p", "claude:b", "claude:a"}));
    EXPECT_EQ(calls.changes, 1);

    // Unpinned from inside the pinned run: the first of the unpinned.
    open.refresh(in("claude:p", std::nullopt));
    EXPECT_EQ(order(open), (std::vector<std::string>{"claude:b", "claude:p", "claude:a"}));
    // refresh never adds: an unknown key is ignored even when pinned, so the count stays at the
    // two changes from pinning b and unpinning p.
    open.refresh(in("claude:missing", std::nullopt, true));
    EXPECT_EQ(calls.changes, 2);
}

// Both marks are set under the old key before the replacement. Afterwards they must answer to the
// new key and no longer to the old one, or a later lookup would miss them.
TEST(OpenSessions, ReplaceCarriesTheEntryAndItsMarksToTheNewKey) {
    OpenSessions open;
    open.append({in("claude:a", std::nullopt), in("launch:old", std::nullopt),
                 in("claude:c", std::nullopt)});
    open.awaitServer({key("launch:old")});
    open.markProcessLost({{key("launch:old"), {}}});
    Calls calls;
    calls.attach(open);
    open.replace(key("launch:old"), in("claude:new", std::nullopt));
    EXPECT_EQ(order(open), (std::vector<std::string>{"claude:a", "claude:new", "claude:c"}));
    EXPECT_TRUE(open.isAwaitingServer(key("claude:new")));
    EXPECT_FALSE(open.isAwaitingServer(key("launch:old")));
    EXPECT_TRUE(open.lostMark(key("claude:new")));
    EXPECT_FALSE(open.lostMark(key("launch:old")));
    // onReplace comes before onChange, so a listener can move what it stores under the old key
    // before it reacts to the changed list.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"replace launch:old claude:new", "change"}));
}

// When both keys are open they must merge into one entry, and the one nearer the front wins. The
// order ends the same in both blocks, so the display name tells the outcomes apart: "kept" was
// open before, "given" is the argument.
TEST(OpenSessions, ReplaceWithAKeyAlreadyOpen) {
    {
        SCOPED_TRACE("new key open in front: the old entry goes, the existing one stays");
        OpenSessions open;
        open.append({summary(SummarySpec("claude:new").named("kept")),
                     in("claude:old", std::nullopt), in("claude:z", std::nullopt)});
        open.replace(key("claude:old"), summary(SummarySpec("claude:new").named("given")));
        EXPECT_EQ(order(open), (std::vector<std::string>{"claude:new", "claude:z"}));
        EXPECT_EQ(open.sessions().front().displayName(), "kept");
    }
    {
        SCOPED_TRACE("new key open behind: the summary takes the old place");
        OpenSessions open;
        open.append({in("claude:old", std::nullopt), in("claude:z", std::nullopt),
                     summary(SummarySpec("claude:new").named("dropped"))});
        open.replace(key("claude:old"), summary(SummarySpec("claude:new").named("given")));
        EXPECT_EQ(order(open), (std::vector<std::string>{"claude:new", "claude:z"}));
        EXPECT_EQ(open.sessions().front().displayName(), "given");
    }
}

// Covers a replacement by the same key and one whose old key isn't open. The lost mark is set
// beforehand because removing and adding the entry again would drop it, which the order alone
// wouldn't show.
TEST(OpenSessions, ReplaceThatCannotActChangesNothing) {
    OpenSessions open;
    open.append({in("claude:a", std::nullopt)});
    open.markProcessLost({{key("claude:a"), {}}});
    Calls calls;
    calls.attach(open);
    QSignalSpy lost(&open, &OpenSessions::lostProcessChanged);
    open.replace(key("claude:a"), in("claude:a", std::nullopt));
    open.replace(key("claude:gone"), in("claude:b", std::nullopt));
    EXPECT_TRUE(calls.log.empty());
    EXPECT_EQ(lost.count(), 0);
    EXPECT_TRUE(open.lostMark(key("claude:a")));
    EXPECT_EQ(order(open), (std::vector<std::string>{"claude:a"}));
}

// The moved entry takes the target's position, so the side depends on the direction: a moved to c
// lands behind it, d moved to b lands in front of it. A move between pinned and unpinned, onto
// itself or from an unknown key leaves the order alone and reports nothing.
TEST(OpenSessions, MoveStaysWithinItsGroup) {
    struct Case {
        const char *name;
        std::string from, to;
        std::vector<std::string> expected;
        int changes;
    };
    const std::vector<Case> cases{
        {"towards the end",
         "claude:a",
         "claude:c",
         {"claude:p", "claude:b", "claude:c", "claude:a", "claude:d"},
         1},
        {"towards the head",
         "claude:d",
         "claude:b",
         {"claude:p", "claude:a", "claude:d", "claude:b", "claude:c"},
         1},
        {"across the pinned run",
         "claude:a",
         "claude:p",
         {"claude:p", "claude:a", "claude:b", "claude:c", "claude:d"},
         0},
        {"onto itself",
         "claude:a",
         "claude:a",
         {"claude:p", "claude:a", "claude:b", "claude:c", "claude:d"},
         0},
        {"not open",
         "claude:x",
         "claude:a",
         {"claude:p", "claude:a", "claude:b", "claude:c", "claude:d"},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenSessions open;
        open.append({in("claude:p", std::nullopt, true), in("claude:a", std::nullopt),
                     in("claude:b", std::nullopt), in("claude:c", std::nullopt),
                     in("claude:d", std::nullopt)});
        Calls calls;
        calls.attach(open);
        open.move(key(c.from), key(c.to));
        EXPECT_EQ(order(open), c.expected);
        EXPECT_EQ(calls.changes, c.changes);
    }
}

// Removal drops the session and both of its marks but leaves the window fronts alone.
TEST(OpenSessions, RemoveCleansMarksAndTellsOnlyForListedKeys) {
    OpenSessions open;
    open.append({in("claude:a", std::nullopt), in("claude:b", std::nullopt)});
    open.awaitServer({key("claude:a"), key("claude:b")});
    open.markProcessLost({{key("claude:a"), {}}});
    open.show(key("claude:a"), std::nullopt, windowA);
    open.remove({key("claude:a")});
    Calls calls;
    calls.attach(open);

    // One open key among the given ones is enough for a report, and two keys still make one
    // change. The later call finds b already gone and stays silent.
    open.remove({key("claude:b"), key("claude:x")});
    EXPECT_EQ(calls.changes, 1);
    EXPECT_TRUE(open.awaitingServer().empty());
    EXPECT_TRUE(open.lostProcess().empty());
    EXPECT_TRUE(open.sessions().empty());
    // a was removed above and its window still counts as showing it; fronts change through show
    // and windowClosed.
    EXPECT_EQ(open.windowShowing(key("claude:a")), windowA);

    open.remove({key("claude:b")});
    EXPECT_EQ(calls.changes, 1);
}

// A mark can be set only on an open session, and the signals follow real changes of the marks, not
// the number of calls.
TEST(OpenSessions, MarksOnlyTakeOpenKeysAndNotifyOnlyOnChange) {
    OpenSessions open;
    open.append({in("claude:a", std::nullopt)});
    QSignalSpy awaiting(&open, &OpenSessions::awaitingServerChanged);
    QSignalSpy lost(&open, &OpenSessions::lostProcessChanged);

    open.awaitServer({key("claude:x")});
    open.markProcessLost({{key("claude:x"), {}}});
    EXPECT_EQ(awaiting.count(), 0);
    EXPECT_EQ(lost.count(), 0);

    open.awaitServer({key("claude:a")});
    // a is already awaited and x isn't open, so the set stays the same and no second signal comes.
    open.awaitServer({key("claude:a"), key("claude:x")});
    EXPECT_EQ(awaiting.count(), 1);
    // The predicate picks which keys stop waiting, and the result is the set that was dropped.
    // Matching nothing returns an empty set without a signal.
    EXPECT_EQ(open.stopAwaiting([](const SessionKey &) { return false; }), OpenSessions::KeySet{});
    EXPECT_EQ(awaiting.count(), 1);
    EXPECT_EQ(open.stopAwaiting([](const SessionKey &) { return true; }),
              OpenSessions::KeySet{key("claude:a")});
    EXPECT_EQ(awaiting.count(), 2);

    const ExecutionID execution;
    open.markProcessLost({{key("claude:a"), {execution}}});
    // The same executions for the same key leave the mark equal to what it was, so the count stays
    // at one.
    open.markProcessLost({{key("claude:a"), {execution}}});
    EXPECT_EQ(lost.count(), 1);
    open.clearProcessLost({key("claude:x")});
    EXPECT_EQ(lost.count(), 1);
    open.clearProcessLost({key("claude:a")});
    EXPECT_EQ(lost.count(), 2);
    EXPECT_FALSE(open.lostMark(key("claude:a")));
}

// show takes the key now in front, the key that was in front before, and the window. The earlier
// key's entry is dropped only if it belongs to that same window, so one window can't clear what
// another shows.
TEST(OpenSessions, FrontsFollowTheWindows) {
    OpenSessions open;
    // Shares its id with windowA and differs in the second part. The checks below need the two
    // treated as separate windows, so a comparison by id alone would fail them.
    const WindowID openedFor{windowA.id, "claude:z"};
    open.show(key("claude:b"), std::nullopt, windowA); // need not be open
    EXPECT_EQ(open.windowShowing(key("claude:b")), windowA);

    open.show(std::nullopt, key("claude:b"), windowB); // another window's entry stays
    EXPECT_EQ(open.windowShowing(key("claude:b")), windowA);
    open.show(std::nullopt, key("claude:b"), openedFor); // same id, other opening session
    EXPECT_EQ(open.windowShowing(key("claude:b")), windowA);
    // The ordinary switch within one window: b's entry belongs to windowA, so it goes as c's comes
    // in.
    open.show(key("claude:c"), key("claude:b"), windowA);
    EXPECT_FALSE(open.windowShowing(key("claude:b")));
    EXPECT_EQ(open.windowShowing(key("claude:c")), windowA);

    open.show(key("claude:d"), std::nullopt, windowB);
    open.show(key("claude:e"), std::nullopt, openedFor);
    open.unseenWindows.insert(windowA);
    // Closing drops the window's front and its unseen mark together. windowB keeps its front, and
    // so does openedFor despite sharing windowA's id.
    open.windowClosed(windowA);
    EXPECT_FALSE(open.windowShowing(key("claude:c")));
    EXPECT_EQ(open.windowShowing(key("claude:d")), windowB);
    EXPECT_EQ(open.windowShowing(key("claude:e")), openedFor);
    EXPECT_TRUE(open.unseenWindows.empty());
}

TEST(OpenSessions, VisibleFrontSkipsUnseenWindows) {
    OpenSessions open;
    // With no window showing anything the answer is false, even for a predicate that accepts every
    // key.
    EXPECT_FALSE(open.isInVisibleFront([](const SessionKey &) { return true; }));
    open.show(key("claude:a"), std::nullopt, windowA);
    open.show(key("claude:b"), std::nullopt, windowB);
    open.unseenWindows.insert(windowA);
    std::vector<std::string> asked;
    // Records the keys it is asked about, so the test can show that an unseen window's session
    // isn't even offered to the predicate: with windowA unseen, b is asked about and a is not.
    const auto isA = [&](const SessionKey &k) {
        asked.push_back(k.rawValue());
        return k == key("claude:a");
    };
    EXPECT_FALSE(open.isInVisibleFront(isA));
    EXPECT_EQ(asked, (std::vector<std::string>{"claude:b"}));
    open.unseenWindows.clear();
    // The same fronts and predicate now give true, so it was the unseen mark alone that hid a.
    EXPECT_TRUE(open.isInVisibleFront(isA));
}

} // namespace
} // namespace corvane::ui
