/*
 * Drives SessionSwitcherModel against a fake store, a made-up disk and a clock moved by hand. The
 * model hands work to a background pool and takes the results back on the event loop, so tests
 * call settle() to let that finish and advance() to get past the debounce as well. The fake store
 * logs its calls, which lets a test check what was asked as well as what is shown. Rows come in
 * three lists, folders, pages and sessions, under one running selection index.
 */
#include "CorvaneUI/Switcher/SessionSwitcherModel.h"

#include "Browser/FakeSessionStore.h"
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "Support/ManualSleeper.h"

#include "CorvaneCore/Files/SubfolderReading.h"

#include "model/Url.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using testing::FakeSessionStore;
using testing::folder;
using testing::summary;
using testing::SummarySpec;
using ChoiceKind = core::FolderChoice::Kind;

// Folders of a made-up disk: a path lists the names under it.
class FakeSubfolders final : public core::SubfolderReading {
public:
    std::map<std::string, std::vector<std::string>> disk;

    // A path that is not on the disk gives nullopt, as a folder that cannot be read; a path listed
    // without names gives an entry with no folders.
    std::optional<core::FolderEntries> entries(const std::filesystem::path &path) override {
        auto found = disk.find(path.string());
        if (found == disk.end())
            return std::nullopt;
        std::vector<core::FolderEntries::Folder> folders;
        for (const std::string &name : found->second)
            folders.emplace_back(name, std::nullopt);
        return core::FolderEntries(std::move(folders), {}, path.string());
    }
};

// The store's callbacks can run on pool threads while the test reads the log on its own, so both
// sides take the lock.
struct StoreCalls {
    std::mutex lock;
    std::vector<std::string> log;

    void note(std::string call) {
        std::lock_guard guard(lock);
        log.push_back(std::move(call));
    }
    // Hands over the log and leaves it empty, so each check sees only the calls made since the
    // previous one.
    std::vector<std::string> taken() {
        std::lock_guard guard(lock);
        return std::exchange(log, {});
    }
};

// Search rows are marked queryText, which tells them apart from listed rows, marked name or
// projectPath.
SearchHit hit(const SessionSummary &session) {
    return SearchHit{session, SearchHit::Match::queryText, std::string("…a prompt…"), {}, 1};
}

// The title also ends the address, so it has to be text that is valid in a URL: the parse result
// is dereferenced at once.
ArtifactHit page(const std::string &title, const SessionSummary &session) {
    return ArtifactHit{SessionArtifact{*Url::parse("https://claude.ai/public/artifacts/" + title),
                                       title, std::nullopt},
                       session};
}

// The model is created on first use, so a test can fill the disk, sessions and pages beforehand.
// It is declared last because it holds pointers to the store, pool, sleeper and disk, which must
// exist before it and outlive it.
class SwitcherFixture : public ::testing::Test {
protected:
    SwitcherFixture() {
        store.listing = [this](const SessionFilter &filter) {
            // Each entry spells out scope and limit, so "list every 25" is an unscoped listing of
            // 25 and "list every all" one without a limit. The limit is only logged; the fake
            // returns its rows uncut.
            calls.note("list " + (filter.project ? filter.project->rawValue() : "every") + " " +
                       (filter.limit ? std::to_string(*filter.limit) : "all"));
            if (!filter.project)
                return every;
            std::vector<SessionSummary> inFolder;
            for (const SessionSummary &s : every)
                if (s.project() && s.project()->key() == *filter.project)
                    inFolder.push_back(s);
            return inFolder;
        };
        store.searching = [this](std::string_view text, int limit,
                                 const std::optional<ProjectKey> &project) {
            calls.note("search " + std::string(text) + " " + std::to_string(limit) +
                       (project ? " in " + project->rawValue() : ""));
            // Thrown after the call is logged, so a failed search still counts as one that was
            // asked.
            if (failSearch)
                throw CorvaneError::databaseUnavailable("the index is locked");
            return found;
        };
        store.pages = [this](const std::optional<ProjectKey> &scope) {
            calls.note("pages " + (scope ? scope->rawValue() : "every"));
            return published;
        };
    }
    // The model goes first, then the work it left behind is drained while the store, log and disk
    // that this work may use still exist.
    ~SwitcherFixture() override {
        model.reset();
        settle();
    }

    // One pass is not enough: a finished job resumes its continuation on the event loop, and that
    // may start another job. The rounds alternate between pool and loop to follow such chains, and
    // their fixed number keeps the wait bounded.
    void settle() {
        for (int round = 0; round < 10; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    void advance(Duration by) {
        sleeper.advance(by);
        settle();
    }
    // The tests depend on these values: 25 is the limit seen in the logged calls, 120 ms the
    // debounce they wait out, and /home/u the folder that "~" stands for.
    SessionSwitcherModel &switcher() {
        if (!model)
            model = std::make_unique<SessionSwitcherModel>(
                SessionSwitcherModel::Services{&store, &background, &sleeper, &disk}, 25, 120ms,
                "/home/u");
        return *model;
    }
    // Lets the first load finish and discards its calls, so that the log starts with what the test
    // does next.
    void open() {
        switcher().setQuery("");
        switcher().start();
        settle();
        calls.taken();
    }

    // The activity times 300, 200 and 100 put these three in the same order, newest first, as the
    // list below. The last one has no project, so it belongs to no folder.
    const SessionSummary parser = summary(SummarySpec("claude:p1")
                                              .named("Parser rewrite")
                                              .in(folder("/home/u/src/parser"))
                                              .active(testing::at(300)));
    const SessionSummary notes = summary(SummarySpec("claude:n1")
                                             .named("Release notes")
                                             .in(folder("/home/u/src/notes"))
                                             .active(testing::at(200)));
    const SessionSummary loose =
        summary(SummarySpec("codex:l1").named("Loose").active(testing::at(100)));

    FakeSessionStore store;
    StoreCalls calls;
    std::vector<SessionSummary> every{parser, notes, loose};
    std::vector<SearchHit> found;
    std::vector<ArtifactHit> published;
    bool failSearch = false;
    FakeSubfolders disk;
    Background background{2};
    // Declared before the sleeper, which is constructed with it.
    ManualClock clock;
    ManualSleeper sleeper{clock};
    std::unique_ptr<SessionSwitcherModel> model;
};

TEST_F(SwitcherFixture, AnOpeningListsTheNewestSessionsAtOnceAndReadsItsCandidatesOnce) {
    switcher().start();
    EXPECT_TRUE(switcher().isLoadingList());
    settle();
    std::vector<std::string> made = calls.taken();
    // The calls may reach the store in any order, so they are sorted before comparing. One listing
    // is capped at 25, the other reads every session, and the pages are read once.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"list every 25", "list every all", "pages every"}));
    ASSERT_EQ(switcher().results().size(), 3u);
    EXPECT_EQ(switcher().results()[0].match, SearchHit::Match::name);
    EXPECT_FALSE(switcher().isSearching());
    EXPECT_FALSE(switcher().isLoadingList());
    EXPECT_TRUE(switcher().folders().empty());
}

TEST_F(SwitcherFixture, TypingWaitsOutTheDebounceAndOnlyTheLastQueryAsksTheStore) {
    open();
    found = {hit(parser)};
    // The next query replaces this one before its debounce is over, so "pa" is never sent to the
    // store.
    switcher().setQuery("pa");
    switcher().setQuery("par");
    EXPECT_TRUE(switcher().isSearching());
    advance(100ms);
    EXPECT_TRUE(calls.taken().empty());
    EXPECT_EQ(switcher().results().size(), 3u) << "the earlier rows stay until the search ends";
    // Together with the 100 ms before, this reaches exactly the 120 ms of the debounce.
    advance(20ms);
    std::vector<std::string> made = calls.taken();
    EXPECT_EQ(std::count(made.begin(), made.end(), "search par 25"), 1);
    EXPECT_EQ(std::count_if(made.begin(), made.end(),
                            [](const std::string &c) { return c.rfind("search", 0) == 0; }),
              1);
    ASSERT_EQ(switcher().results().size(), 1u);
    EXPECT_EQ(switcher().results()[0].summary.key(), parser.key());
    EXPECT_FALSE(switcher().isSearching());
    // The folder matched by its path words, once the candidates are cached.
    ASSERT_EQ(switcher().folders().size(), 1u);
    EXPECT_EQ(switcher().folders()[0].kind(), ChoiceKind::sessions);
    EXPECT_EQ(switcher().folders()[0].hit()->project.path, "/home/u/src/parser");
}

TEST_F(SwitcherFixture, FolderAndPageRowsFollowEachKeystrokeOnceCached) {
    // Each page title matches just one of the two queries below, so a page row left over from the
    // earlier query would be noticed.
    published = {page("parser-notes", parser), page("release-plan", notes)};
    open();
    switcher().setQuery("release");
    advance(120ms);
    ASSERT_EQ(switcher().artifacts().size(), 1u);
    EXPECT_EQ(switcher().artifacts()[0].artifact.title, "release-plan");
    switcher().setQuery("parser");
    // Without waiting: the instant step matched the cached candidates.
    ASSERT_EQ(switcher().artifacts().size(), 1u);
    EXPECT_EQ(switcher().artifacts()[0].artifact.title, "parser-notes");
    ASSERT_EQ(switcher().folders().size(), 1u);
    EXPECT_EQ(switcher().folders()[0].hit()->project.path, "/home/u/src/parser");
}

TEST_F(SwitcherFixture, SelectionWrapsAndIndexesFoldersThenPagesThenSessions) {
    published = {page("parser-notes", parser)};
    found = {hit(parser), hit(notes)};
    open();
    switcher().setQuery("parser");
    advance(120ms);
    ASSERT_EQ(switcher().folders().size(), 1u);
    ASSERT_EQ(switcher().artifacts().size(), 1u);
    ASSERT_EQ(switcher().results().size(), 2u);

    // The rows are one folder at 0, one page at 1 and two sessions at 2 and 3. Two steps from
    // index 2 pass 3 and arrive at 0 again.
    EXPECT_TRUE(switcher().selectedChoice());
    switcher().selectNext();
    EXPECT_EQ(switcher().selectedArtifact()->artifact.title, "parser-notes");
    switcher().selectNext();
    EXPECT_EQ(switcher().selectedSession()->key(), parser.key());
    switcher().selectNext();
    switcher().selectNext();
    EXPECT_EQ(switcher().selection(), 0) << "next from the last row wraps to the first";
    switcher().selectPrevious();
    EXPECT_EQ(switcher().selection(), 3);

    struct Case {
        int from;
        int next;
        int previous;
    };
    // With four rows, index 30 is out of range but still moves: next gives 31 mod 4 = 3 and
    // previous 29 mod 4 = 1. Previous from 0 must give 3, not a negative index.
    for (const Case c : {Case{30, 3, 1}, Case{3, 0, 2}, Case{0, 1, 3}}) {
        switcher().setSelection(c.from);
        switcher().selectNext();
        EXPECT_EQ(switcher().selection(), c.next) << c.from;
        switcher().setSelection(c.from);
        switcher().selectPrevious();
        EXPECT_EQ(switcher().selection(), c.previous) << c.from;
    }
    // An index past the end is kept as set, but it points at no row, so each of the three lookups
    // comes back empty.
    switcher().setSelection(30);
    EXPECT_FALSE(switcher().selectedChoice());
    EXPECT_FALSE(switcher().selectedArtifact());
    EXPECT_FALSE(switcher().selectedSession());
}

TEST_F(SwitcherFixture, WithNoRowsTheSelectionDoesNotMove) {
    // Emptied before the opening so that no list has rows. There is then no row count to wrap by,
    // and the index has to stay at 0.
    every.clear();
    open();
    switcher().selectNext();
    switcher().selectPrevious();
    EXPECT_EQ(switcher().selection(), 0);
}

TEST_F(SwitcherFixture, EnteringAFolderListsItsSessionsAndLeavingRestoresTheQuery) {
    found = {hit(parser)};
    open();
    switcher().setQuery("src");
    advance(120ms);
    calls.taken();
    const ProjectRef scope = *parser.project();
    switcher().enter(scope);
    settle();
    std::vector<std::string> made = calls.taken();
    // Inside a folder the listing uses a limit of 500 instead of the 25 of an opening. The check
    // searches the log for this call because others are logged beside it.
    EXPECT_NE(std::find(made.begin(), made.end(), "list " + scope.key().rawValue() + " 500"),
              made.end());
    EXPECT_NE(std::find(made.begin(), made.end(), "pages " + scope.key().rawValue()), made.end());
    // Entering clears the query, so that typing starts afresh inside the folder; "src" is
    // remembered for the way back.
    EXPECT_TRUE(switcher().query().empty());
    ASSERT_EQ(switcher().results().size(), 1u);
    EXPECT_EQ(switcher().results()[0].match, SearchHit::Match::projectPath);
    EXPECT_EQ(switcher().folderInView(), scope);

    switcher().setQuery("rew");
    advance(120ms);
    made = calls.taken();
    EXPECT_NE(std::find(made.begin(), made.end(), "search rew 25 in " + scope.key().rawValue()),
              made.end());

    // The earlier query is back at once, while its search still has the debounce ahead of it. The
    // selection is therefore looked at after the clock has moved.
    switcher().leaveFolder();
    EXPECT_EQ(switcher().query(), "src");
    EXPECT_FALSE(switcher().folder());
    advance(120ms);
    // The folder just left is selected once it is listed again.
    ASSERT_TRUE(switcher().selectedFolder());
    EXPECT_EQ(switcher().selectedFolder()->project.path, scope.path);
}

TEST_F(SwitcherFixture, LeavingWhenNotScopedChangesNothing) {
    open();
    switcher().setQuery("abc");
    // No folder was entered, so there is no remembered query to restore, and the typed one must
    // not be replaced.
    switcher().leaveFolder();
    EXPECT_EQ(switcher().query(), "abc");
}

TEST_F(SwitcherFixture, AFailedSearchKeepsTheRowsAndTheNextSuccessClearsTheFailure) {
    open();
    failSearch = true;
    switcher().setQuery("parser");
    advance(120ms);
    ASSERT_TRUE(switcher().failure());
    EXPECT_EQ(switcher().failure()->kind(), CorvaneError::Kind::databaseUnavailable);
    // The three rows of the opening are still there. Both progress flags must be cleared on
    // failure too, or the list would look busy for good.
    EXPECT_EQ(switcher().results().size(), 3u);
    EXPECT_FALSE(switcher().isSearching());
    EXPECT_FALSE(switcher().isLoadingList());
    failSearch = false;
    switcher().setQuery("parse");
    // The fake has no hits to return here, so even a search that finds nothing clears the failure.
    advance(120ms);
    EXPECT_FALSE(switcher().failure());
}

TEST_F(SwitcherFixture, ASupersededSearchIsStoppedInTheStoreAndNeverShown) {
    open();
    // Guards the three flags, which the search sets on a pool thread and the test reads on its
    // own. The condition variable is the _any kind because only that one can wait with a stop
    // token.
    std::mutex lock;
    std::condition_variable_any changed;
    bool staleRunning = false;
    bool staleStopped = false;
    bool staleDone = false;
    store.stoppableSearching = [&](std::string_view text, int, const std::optional<ProjectKey> &,
                                   std::stop_token stop) {
        // Only "pars" blocks; any other text is answered at once, so the query that replaces it
        // can finish.
        if (text != "pars")
            return std::vector<SearchHit>{hit(parser)};
        std::unique_lock held(lock);
        staleRunning = true;
        changed.notify_all();
        // The stale search runs until it is stopped; the bound only keeps a fault from hanging.
        staleStopped = changed.wait_for(held, stop, 10s, [&] { return stop.stop_requested(); });
        staleDone = true;
        changed.notify_all();
        // Even a list it gives back after its stop must never reach the rows.
        return std::vector<SearchHit>{hit(notes)};
    };
    // settle() would wait for the whole pool, and the stale search occupies it until it is
    // stopped. This waits for one flag instead, draining the event loop between waits of 10 ms so
    // that the model's continuations can go on.
    auto waitFor = [&](const bool &flag) {
        for (;;) {
            EventLoop::drain();
            std::unique_lock held(lock);
            if (changed.wait_for(held, 10ms, [&] { return flag; }))
                return;
        }
    };
    switcher().setQuery("pars");
    // Moves the clock directly, because advance() would also settle and so wait for the blocked
    // search.
    sleeper.advance(120ms);
    waitFor(staleRunning);
    // Replacing the query is what asks the running search to stop, without waiting for the new
    // query's debounce.
    switcher().setQuery("parse");
    waitFor(staleDone);
    // The wait returned its predicate's value: true means that the stop request ended it, false
    // that the ten seconds ran out.
    EXPECT_TRUE(staleStopped);
    advance(120ms);
    ASSERT_EQ(switcher().results().size(), 1u);
    EXPECT_EQ(switcher().results()[0].summary.key(), parser.key());
    EXPECT_FALSE(switcher().isSearching());
    EXPECT_FALSE(switcher().failure());
}

TEST_F(SwitcherFixture, StoppingDuringTheDebounceWritesNothingAfterwards) {
    open();
    found = {hit(notes)};
    switcher().setQuery("notes");
    switcher().stop();
    EXPECT_FALSE(switcher().isSearching());
    // Well past the 120 ms, so a search that survived the stop would show up in the log by now.
    advance(500ms);
    EXPECT_TRUE(calls.taken().empty());
    EXPECT_EQ(switcher().results().size(), 3u);
}

TEST_F(SwitcherFixture, ATypedPathIsResolvedIntoFolderChoicesWithoutDebounce) {
    disk.disk["/home/u"] = {"src", "docs"};
    disk.disk["/home/u/src"] = {"parser", "notes", "scratch"};
    open();
    // "~" stands for /home/u, and the closing slash asks for the folders inside src rather than
    // for names beginning with src.
    switcher().setQuery("~/src/");
    EXPECT_TRUE(switcher().isPath());
    EXPECT_TRUE(switcher().isResolvingPath());
    EXPECT_TRUE(switcher().isPathPending());
    // Only pending work is finished here; the clock stays put. The choices therefore cannot have
    // waited for a debounce.
    settle();
    EXPECT_FALSE(switcher().isResolvingPath());
    EXPECT_TRUE(switcher().artifacts().empty());
    ASSERT_FALSE(switcher().folders().empty());
    std::vector<std::string> paths;
    for (const auto &choice : switcher().folders())
        paths.push_back(choice.folder().string());
    // No session belongs to scratch, so it can only come from the disk listing.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/home/u/src/scratch"), paths.end());
    // The known project folder is marked as having sessions.
    const auto known = std::find_if(
        switcher().folders().begin(), switcher().folders().end(),
        [](const core::FolderChoice &c) { return c.folder() == "/home/u/src/parser"; });
    ASSERT_NE(known, switcher().folders().end());
    EXPECT_EQ(known->kind(), ChoiceKind::sessions);

    bool settled = false;
    // The model and the flag are parameters, not captures, so their references are kept in the
    // coroutine's own frame and do not depend on the lambda object.
    auto wait = [](SessionSwitcherModel &s, bool &done) -> QCoro::Task<> {
        co_await s.pathSettled();
        done = true;
    };
    // Begins waiting before the clock moves, so the coroutine must be resumed by the model once
    // the path has settled.
    detach(wait(switcher(), settled), "waiting");
    advance(120ms);
    EXPECT_TRUE(settled);
    EXPECT_FALSE(switcher().isPathPending());
}

// Every search and typed path of an opening finds the folders and pages read once for it. The
// third resolution on found the folder list empty, and marked a known folder "No sessions".
TEST_F(SwitcherFixture, EveryKeystrokeOfAnOpeningFindsTheFoldersAndPagesReadForIt) {
    disk.disk["/home/u"] = {"src", "docs"};
    disk.disk["/home/u/src"] = {"parser", "notes", "scratch"};
    published = {page("parsing-guide", parser)};
    open();
    // Typed as a person types: each keystroke's choices come before the next.
    std::string typed;
    for (char c : std::string("~/src/parser")) {
        typed += c;
        switcher().setQuery(typed);
        settle();
        // "~/src/" has six characters, so the checks begin at "~/src/p", the first text that
        // narrows the list towards parser.
        if (typed.size() < 7)
            continue;
        ASSERT_FALSE(switcher().folders().empty()) << typed;
        // The id holds the kind as well as the path, so this fails both when the folder is missing
        // and when it is no longer known to have sessions.
        EXPECT_EQ(switcher().folders().front().id(), "sessions:/home/u/src/parser") << typed;
    }
    // Then words, each searched after its debounce.
    for (const char *words : {"pa", "par", "pars"}) {
        switcher().setQuery(words);
        advance(120ms);
        ASSERT_EQ(switcher().folders().size(), 1u) << words;
        EXPECT_EQ(switcher().folders().front().folder(), "/home/u/src/parser") << words;
        EXPECT_EQ(switcher().artifacts().size(), 1u) << words;
    }
}

TEST_F(SwitcherFixture, WordsThatAreNoPathAreSearchedAsWords) {
    open();
    // The paths typed elsewhere begin with "/" or "~/". A relative path or another user's home is
    // taken as plain words.
    for (const char *words : {"parser", "./src", "~user/x"}) {
        switcher().setQuery(words);
        EXPECT_FALSE(switcher().isPath()) << words;
    }
}

TEST_F(SwitcherFixture, CompletionWritesTheSelectedFolderAsATypedPath) {
    open();
    switcher().setQuery("parser");
    advance(120ms);
    ASSERT_TRUE(switcher().selectedChoice());
    // The home folder is shortened to "~", and the closing slash lets the user go on typing a name
    // inside the folder. Once the query equals this text there is nothing left to complete, so the
    // second call returns false.
    EXPECT_EQ(switcher().completion(), "~/src/parser/");
    EXPECT_TRUE(switcher().complete());
    EXPECT_EQ(switcher().query(), "~/src/parser/");
    EXPECT_FALSE(switcher().complete()) << "already complete";
}

TEST_F(SwitcherFixture, AFolderOutsideTheHomeCompletesToItsFullPath) {
    // The typed "/opt/da" is an unfinished name, so its match comes from listing /opt. The result
    // lies outside /home/u and is written in full, without "~".
    disk.disk["/"] = {"opt", "home"};
    disk.disk["/opt"] = {"data"};
    open();
    switcher().setQuery("/opt/da");
    settle();
    ASSERT_TRUE(switcher().selectedChoice());
    EXPECT_EQ(switcher().selectedChoice()->folder(), "/opt/data");
    EXPECT_EQ(switcher().completion(), "/opt/data/");
}

} // namespace
} // namespace corvane::ui
