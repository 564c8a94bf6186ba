/*
 * Searches a store of sessions and checks which are found, in what order, with what rank, and on
 * which row a hit is shown. Sessions go in through the fixture, while machines, user projects and
 * archived marks are written straight to their tables. A hit's rank is a base for the kind of
 * match plus up to 100 for recency, and most expectations rest on that sum or on the filters
 * applied around it. Later tests stop a search, compare a parallel search with a sequential one,
 * and break the index to see the error. The last ones check snippets and query building without a
 * store.
 */
#include "StoreTestSupport.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Store/SearchQuery.h"

#include <sqlite3.h>

#include <memory>
#include <stop_token>
#include <tuple>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using namespace std::chrono_literals;

namespace {

// Gives tests one call for a searchable session and short forms for reading the results. When
// mirrors are registered, each session reaches them too, so a mirror has to be added before the
// first session or it will lack some.
class SessionSearchTests : public StoreTest {
protected:
    // A listed session with a title, prompts and a folder.
    void session(const std::string &id, Date lastActivity, std::optional<std::string> title,
                 std::vector<std::string> texts, const std::string &cwd = "/work/app",
                 std::optional<std::string> conversation = std::nullopt,
                 const std::optional<MachineID> &on = std::nullopt) {
        // In this method the local variable hides the search helper of the same name.
        auto found = discovered(id, lastActivity, cwd, ProviderID::claudeCode, on);
        found.providerTitle = std::move(title);
        found.conversationID = std::move(conversation);
        // The copy is made before the prompts are moved into the first store. It is const, so the
        // std::move further down still copies from it and the prompts stay whole for a second
        // mirror.
        const std::vector<std::string> mirrored = texts;
        // A session on a machine gets that machine's id in front of its source name, as in
        // a1b2c3d4e5f6/claude:transcript:s1, so equal session ids on two computers do not share a
        // source.
        ProviderInstance instance{on, ProviderID::claudeCode};
        std::string source =
            (on ? on->rawValue() + "/" : std::string()) + "claude:transcript:" + id;
        ingest({found},
               {chunk(source, QuerySource::Kind::transcript, QueryChunk::Mode::replaceAll, 10,
                      {{found.key, prompts(std::move(texts), lastActivity)}})},
               {{cwd, project(cwd)}}, instance);
        for (auto &[database, mirror] : mirrors)
            mirror->apply(
                DiscoveryBatch(
                    {found},
                    {chunk(source, QuerySource::Kind::transcript, QueryChunk::Mode::replaceAll, 10,
                           {{found.key, prompts(std::move(mirrored), lastActivity)}})},
                    IndexCursor{}, false, {}),
                instance, {{cwd, project(cwd)}}, std::nullopt);
    }

    // Writes to the store's database and to every mirror's.
    template <typename... Arguments>
    void everywhere(const std::string &sql, const Arguments &...args) {
        // The arguments are passed as const references and never moved, since each database binds
        // them again.
        execute(sql, args...);
        for (auto &[database, mirror] : mirrors)
            database.writer.write([&](SQLiteConnection &db) { db.execute(sql, args...); });
    }

    // Keeps the order of the hits, so comparing with a list checks the ranking as well as the
    // membership.
    std::vector<std::string> found(const std::string &text, int limit = 20,
                                   std::optional<ProjectKey> folder = std::nullopt) {
        std::vector<std::string> ids;
        for (const auto &hit : store.search(text, limit, folder))
            ids.push_back(hit.summary.key().identifier());
        return ids;
    }

    // Looks among the first 50 hits; a session ranked below them reads as not found.
    std::optional<SearchHit> hitFor(const std::string &text, const std::string &id) {
        for (auto &hit : store.search(text, 50))
            if (hit.summary.key().identifier() == id)
                return hit;
        return std::nullopt;
    }

    // Session dates are offsets from this clock, which the mirror store is also given, so a
    // session has the same age in both.
    Date now() const { return clock->now(); }

    // Stores that the fixture's sessions are written to as well.
    std::vector<std::pair<CorvaneDatabase, std::unique_ptr<SQLiteSessionStore>>> mirrors;
};

TEST_F(SessionSearchTests, TextWithoutWordsFindsNothing) {
    // The session would match the word deploy, so the empty results below come from the query and
    // not from an empty index.
    session("s1", now(), "Deploy", {"deploy it"});
    for (const char *text : {"", "   \n ", "?!", "\"*\""})
        EXPECT_TRUE(store.search(text, 10).empty()) << text;
    // A limit of zero gives no hits even for a word that does match.
    EXPECT_TRUE(store.search("deploy", 0).empty());
}

TEST_F(SessionSearchTests, AnIndexWithoutPromptsAnswersEveryWordWithNothing) {
    // Neither search table has statistics yet: no prompt was ever written.
    for (const char *text : {"zzzq", "fix", "database migration", "ident123"})
        EXPECT_TRUE(store.search(text, 10).empty()) << text;
}

TEST_F(SessionSearchTests, NameMatchesRankByHowWholeTheyAre) {
    session("exact", now() - 24h, "Deploy Fix", {"unrelated"});
    session("partial", now() - 24h, "Fix the deploy script", {"unrelated"});
    session("prompt", now() - 24h, std::nullopt, {"deploy fix now"});
    auto exact = hitFor("  deploy fix ", "exact");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->match, SearchHit::Match::name);
    // A name equal to the whole query has base 1500. Recency adds 100 times the part of a year
    // still left, so one day of age gives 99.726 and a rank of 1599.726. The blanks around the
    // query and its case make no difference.
    EXPECT_NEAR(exact->rank, 1500 + 100 * (1 - 1.0 / 365), 1e-6);
    // A name that merely contains the words has base 1000, so with the same age it ranks at
    // 1099.726.
    EXPECT_NEAR(hitFor("deploy fix", "partial")->rank, 1000 + 100 * (1 - 1.0 / 365), 1e-6);
    // A name made from the first prompt never counts as a name match.
    auto prompt = hitFor("deploy fix now", "prompt");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->match, SearchHit::Match::queryText);
    EXPECT_EQ(found("deploy fix"), (std::vector<std::string>{"exact", "partial", "prompt"}));
}

TEST_F(SessionSearchTests, ABranchCountsOnlyWhereTheFolderIsInAGitRepository) {
    // The agent writes "HEAD" in a folder outside git, and for a detached head inside one.
    ProjectRef plain = project("/work/plain");
    ProjectRef repo = project("/work/repo");
    repo.repositoryRoot = "/work/repo";
    repo.gitDirectory = repo.commonGitDirectory = "/work/repo/.git";
    // The two sessions differ only in their folder's git details, so whatever differs below comes
    // from those.
    for (const auto &[id, folder] : {std::pair{"outside", plain}, std::pair{"detached", repo}}) {
        auto found = discovered(id, now() - 24h, folder.path.native());
        found.gitBranch = "HEAD";
        ingest({found},
               {chunk(std::string("claude:transcript:") + id, QuerySource::Kind::transcript,
                      QueryChunk::Mode::replaceAll, 10, {{found.key, prompts({"unrelated"})}})},
               {{folder.path.native(), folder}});
    }

    // The branch is held back, not lost: the end of the test gets it back from the store.
    EXPECT_EQ(store.session(key("outside"))->gitBranch(), std::nullopt);
    EXPECT_EQ(store.session(key("detached"))->gitBranch(), "HEAD");
    EXPECT_EQ(found("head"), (std::vector<std::string>{"detached"}));
    EXPECT_EQ(hitFor("head", "detached")->match, SearchHit::Match::branch);

    // Once the folder turns out to be in a repository, the branch the agent wrote shows.
    auto again = discovered("outside", now() - 24h, "/work/plain");
    ProjectRef nowInGit = plain;
    nowInGit.repositoryRoot = "/work/plain";
    nowInGit.gitDirectory = nowInGit.commonGitDirectory = "/work/plain/.git";
    ingest({again}, {}, {{"/work/plain", nowInGit}});
    EXPECT_EQ(store.session(key("outside"))->gitBranch(), "HEAD");
    EXPECT_EQ(found("head"), (std::vector<std::string>{"detached", "outside"}));
}

TEST_F(SessionSearchTests, NamesAreFoundByTheFoldedFormsOfTheirWords) {
    session("street", now() - 24h, "Straße Plan", {"unrelated"});
    session("wide", now() - 24h, "ＡＰＩ Ｓｅｒｖｅｒ", {"unrelated"});
    // Folding works on both sides: ß matches ss, full-width letters match plain ones, and case is
    // ignored whether it differs in the name or in the query.
    for (const auto &[text, id] :
         std::vector<std::pair<std::string, std::string>>{{"Straße", "street"},
                                                          {"strasse", "street"},
                                                          {"STRASSE plan", "street"},
                                                          {"api", "wide"},
                                                          {"ＳＥＲＶＥＲ", "wide"}}) {
        auto hit = hitFor(text, id);
        ASSERT_TRUE(hit) << text;
        EXPECT_EQ(hit->match, SearchHit::Match::name) << text;
    }
}

TEST_F(SessionSearchTests, PromptsUseTrigramsOrLikeByTermLength) {
    session("s1", now() - 24h, "Alpha", {"we migrate the database today", "ok"});
    session("s2", now() - 48h, "Beta", {"no match here"});

    auto trigram = hitFor("migrate", "s1");
    ASSERT_TRUE(trigram);
    EXPECT_EQ(trigram->match, SearchHit::Match::queryText);
    // The strict comparison shows that the text score adds something above the base of 500 and the
    // recency.
    EXPECT_GT(trigram->rank, 500 + 100 * (1 - 1.0 / 365));
    EXPECT_EQ(trigram->snippet, "we migrate the database today");
    ASSERT_EQ(trigram->highlights.size(), 1u);
    // The range counts from 0 and leaves out its upper end: "we " takes 0 to 2, and the seven
    // letters of migrate take 3 to 9.
    EXPECT_EQ(trigram->highlights[0], (SearchHit::Range{3, 10}));

    // A two-letter word sends every term through LIKE, scored 500 flat.
    auto like = hitFor("we database", "s1");
    ASSERT_TRUE(like);
    EXPECT_NEAR(like->rank, 500 + 100 * (1 - 1.0 / 365), 1e-6);
    EXPECT_EQ(found("ok"), (std::vector<std::string>{"s1"}));
    // Three letters are enough for a trigram, so this goes the other way than "ok" and has to come
    // back empty as well.
    EXPECT_TRUE(found("xyz").empty());
}

TEST_F(SessionSearchTests, EveryPromptMatchIsRankedHoweverManyNewerOnesMatch) {
    // The best match is the oldest prompt; thousands of weaker, newer ones follow it.
    session("best", now() - 24h, "Alpha", {"deploy"});
    // These prompts are long, so the word weighs less in each than in the prompt that is nothing
    // but "deploy". Both sessions have the same date, which leaves the text score to decide.
    std::vector<std::string> weaker;
    for (int i = 0; i < 6000; ++i)
        weaker.push_back("please deploy the service to the staging cluster and then read every "
                         "line of its log " +
                         std::to_string(i));
    session("many", now() - 24h, "Beta", std::move(weaker));

    // With a limit of 1, a search that scored just the newest few thousand prompts would return
    // the wrong session.
    auto hits = store.search("deploy", 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].summary.key().identifier(), "best");
    EXPECT_EQ(hits[0].snippet, "deploy");
    // The 6000 matching prompts of one session still make a single hit.
    EXPECT_EQ(found("deploy"), (std::vector<std::string>{"best", "many"}));
}

TEST_F(SessionSearchTests, RankedPromptsAreFilteredUntilEnoughPass) {
    // The best matches belong to a session the list never shows.
    auto hidden = discovered("hidden", now() - 24h);
    // Automated sessions are left out of the results, though their prompts are in the index.
    hidden.origin = SessionOrigin::automated;
    ingest({hidden}, {chunk("claude:transcript:hidden", QuerySource::Kind::transcript,
                            QueryChunk::Mode::replaceAll, 10,
                            {{hidden.key, prompts(std::vector<std::string>(300, "deploy"))}})});
    session("shown", now() - 24h, "Alpha",
            {"at the end of the day we should deploy the whole thing again"});
    // The 300 hidden prompts outrank the long one. Taking a fixed number of best matches and
    // filtering afterwards could leave nothing, so the search has to go on until one passes.
    EXPECT_EQ(found("deploy", 1), (std::vector<std::string>{"shown"}));
}

TEST_F(SessionSearchTests, OneHitPerSessionKeepsTheBest) {
    session("s1", now(), "Release notes", {"write the release notes"});
    auto hits = store.search("release", 10);
    ASSERT_EQ(hits.size(), 1u);
    // The word is in both the title and the prompt. The name match has the higher base and wins,
    // and it has no snippet because no prompt text belongs to it.
    EXPECT_EQ(hits[0].match, SearchHit::Match::name);
    EXPECT_FALSE(hits[0].snippet);
}

TEST_F(SessionSearchTests, RecencyOrdersEqualBasesAndFadesOverAYear) {
    session("day", now() - 24h, "Refactor parser", {"x"});
    session("month", now() - 24h * 30, "Refactor lexer", {"x"});
    session("old", now() - 24h * 400, "Refactor old", {"x"});
    session("future", now() + 24h, "Refactor future", {"x"});
    // The four names match equally well, so recency alone orders them: the month-old one gets 100
    // * (1 - 30 / 365), about 91.8, and the day-old one about 99.7.
    EXPECT_EQ(found("refactor"), (std::vector<std::string>{"future", "day", "month", "old"}));
    // At 400 days the formula would give about -9.6; it is held at 0, so age never pulls a match
    // below its base.
    EXPECT_NEAR(hitFor("refactor", "old")->rank, 1000, 1e-9);
    // A date in the future is held at 100, where the formula would give slightly more.
    EXPECT_NEAR(hitFor("refactor", "future")->rank, 1100, 1e-9);
}

TEST_F(SessionSearchTests, MachineNamesNarrowOrListTheirSessions) {
    auto studio = machine("a1b2c3d4e5f6");
    execute("INSERT INTO machines (id, identity, name, destination, icon, auto_connect, added_at) "
            "VALUES (?, 'x', 'Studio Mac', 'studio', 'desktop', 1, 0)",
            studio.rawValue());
    session("remote-new", now() - 1h, "Remote work", {"deploy the site"}, "/srv", std::nullopt,
            studio);
    session("remote-old", now() - 2h, "Other remote", {"nothing"}, "/srv", std::nullopt, studio);
    session("local", now(), "Local deploy", {"deploy locally"});

    // The beginning of a machine's name lists that machine's sessions, newest first, though
    // neither their titles nor their prompts contain the word.
    auto listing = store.search("stu", 10);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].summary.key().identifier(), "remote-new");
    EXPECT_EQ(listing[0].match, SearchHit::Match::projectPath);
    // Sessions listed for their machine stay under the 1000 at which name matches begin.
    EXPECT_LT(listing[0].rank, 801);

    // The rest of the words are searched on that machine only.
    auto narrowed = found("stu deploy");
    // The local session has deploy in both title and prompt but is not on the machine, so the
    // first word keeps it out.
    EXPECT_EQ(narrowed, (std::vector<std::string>{"remote-new"}));
    // Machine names match from the start of a word; letters from the middle of Studio find
    // nothing.
    EXPECT_TRUE(found("udio").empty());
}

TEST_F(SessionSearchTests, UserProjectNamesListOrFilterTheirMembers) {
    session("member", now() - 1h, "Invoice work", {"issue a refund"});
    session("stranger", now(), "Other", {"issue a refund too"});
    execute("INSERT INTO user_projects (id, name, created_at) VALUES ('p1', 'Billing', "
            "'2026-01-01 00:00:00.000')");
    execute("INSERT INTO user_project_members (project_id, session_key, member, since) "
            "VALUES ('p1', ?, 1, '2026-03-01 00:00:00.000')",
            key("member").rawValue());

    // No title or prompt contains these letters, so the hit can come only from the name of the
    // user project.
    auto listing = hitFor("bill", "member");
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->match, SearchHit::Match::projectName);
    EXPECT_EQ(found("bill"), (std::vector<std::string>{"member"}));
    // Here the project name acts as a filter: both sessions mention a refund, but only one is a
    // member.
    EXPECT_EQ(found("bill refund"), (std::vector<std::string>{"member"}));
    auto both = found("refund");
    // The order is of no interest in this check, so the ids are sorted before the comparison.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<std::string>{"member", "stranger"}));
}

TEST_F(SessionSearchTests, AFolderKeepsEveryHitInsideIt) {
    session("inside", now() - 2h, "Fix cache", {"fix the cache"}, "/work/app");
    session("outside", now() - 1h, "Fix cache too", {"fix the cache"}, "/work/other");
    auto remote = machine("a1b2c3d4e5f6");
    // Same path as the first session but on a machine, so a filter that compared paths alone would
    // mix the two.
    session("remote", now(), "Fix cache remote", {"fix the cache"}, "/work/app", std::nullopt,
            remote);
    EXPECT_EQ(found("cache", 10, ProjectKey::local("/work/app")),
              (std::vector<std::string>{"inside"}));
    EXPECT_EQ(found("cache", 10, ProjectKey(remote, "/work/app")),
              (std::vector<std::string>{"remote"}));
    EXPECT_EQ(found("cache", 10).size(), 3u);
    // The limit holds without a folder too: three sessions match and two come back.
    EXPECT_EQ(found("cache", 2).size(), 2u);
}

TEST_F(SessionSearchTests, AThreadGivesOneHitOnItsNewestListedSegment) {
    session("old", now() - 72h, "Migrate schema", {"migrate the schema"}, "/work/app", "conv");
    session("mid", now() - 48h, "Later work", {"continue"}, "/work/app", "conv");
    session("new", now() - 24h, "Archived end", {"done"}, "/work/app", "conv");
    // Archiving the newest segment makes the one before it the row that stands for the thread.
    execute("INSERT INTO session_user (session_key, archived) VALUES (?, 1)",
            key("new").rawValue());

    auto hits = store.search("migrate", 10);
    ASSERT_EQ(hits.size(), 1u);
    // The match is the old segment's; the row shown is the newest unarchived one.
    EXPECT_EQ(hits[0].summary.key().identifier(), "mid");
    // The kind of match still describes the old segment's title, although another segment is
    // shown.
    EXPECT_EQ(hits[0].match, SearchHit::Match::name);

    // Archived sessions are found like any other when nothing better stands for them.
    execute("INSERT INTO session_user (session_key, archived) VALUES (?, 1), (?, 1)",
            key("old").rawValue(), key("mid").rawValue());
    hits = store.search("migrate", 10);
    ASSERT_EQ(hits.size(), 1u);
    // With the whole thread archived there is no listed segment to show instead, so the hit stays
    // on the segment that matched and does not move to the newest one.
    EXPECT_EQ(hits[0].summary.key().identifier(), "old");
}

TEST_F(SessionSearchTests, ThreadsOfThisComputerAndAMachineStayApart) {
    auto remote = machine("a1b2c3d4e5f6");
    session("here", now(), "Shared topic", {"x"}, "/work/app", "conv");
    session("there", now(), "Shared topic", {"x"}, "/work/app", "conv", remote);
    // A thread is identified by its machine together with its conversation, so the same
    // conversation id in two places gives two hits.
    EXPECT_EQ(found("shared").size(), 2u);
}

TEST_F(SessionSearchTests, NewestSegmentsIgnoreSegmentsOutsideTheFolder) {
    session("inside", now() - 48h, "A", {"x"}, "/work/app", "conv");
    session("outside", now() - 24h, "B", {"x"}, "/work/other", "conv");
    // No machine in the thread means this computer.
    std::set<SessionThread> threads{{std::nullopt, "conv"}};
    EXPECT_EQ(store.newestSegments(threads, std::nullopt).at(*threads.begin()).key().identifier(),
              "outside");
    // The folder filter has to apply before the newest is picked. Picking first would choose the
    // segment in the other folder and then find nothing to return.
    EXPECT_EQ(store.newestSegments(threads, ProjectKey::local("/work/app"))
                  .at(*threads.begin())
                  .key()
                  .identifier(),
              "inside");
    // A thread without segments is missing from the result rather than present with an empty
    // value, so callers must look before using at().
    EXPECT_TRUE(store.newestSegments({{std::nullopt, "none"}}, std::nullopt).empty());
}

TEST_F(SessionSearchTests, NewestSegmentsAnswerEveryThreadAskedAtOnce) {
    auto remote = machine("a1b2c3d4e5f6");
    session("here-old", now() - 48h, "A", {"x"}, "/work/app", "conv");
    session("here-new", now() - 24h, "B", {"x"}, "/work/app", "conv");
    // Older than both local segments of the same conversation id, so a lookup that ignored the
    // machine would lose it.
    session("there", now() - 72h, "C", {"x"}, "/work/app", "conv", remote);
    session("other", now() - 96h, "D", {"x"}, "/work/app", "second");
    std::set<SessionThread> threads{
        {std::nullopt, "conv"}, {remote, "conv"}, {std::nullopt, "second"}, {remote, "second"}};
    auto newest = store.newestSegments(threads, std::nullopt);
    // Four threads are asked for and three exist; the machine has no conversation named second, so
    // that one is left out.
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest.at({std::nullopt, "conv"}).key().identifier(), "here-new");
    EXPECT_EQ(newest.at({remote, "conv"}).key().identifier(), "there");
    EXPECT_EQ(newest.at({std::nullopt, "second"}).key().identifier(), "other");
}

TEST_F(SessionSearchTests, AStoppedSearchThrowsAndLeavesTheNextOneWhole) {
    session("s1", now() - 1h, "Deploy", {"deploy the parser", "parser tests"});
    session("s2", now() - 2h, std::nullopt, {"parser cache", "fix the parser"});
    session("s3", now() - 3h, "Parser rewrite", {"unrelated"});
    // The unstopped result is the reference for the rest of the test. It mixes matches on names
    // and on prompts, so both have to survive the stop.
    const std::vector<std::string> whole = found("parser");
    ASSERT_EQ(whole.size(), 3u);

    // A stop that may come but did not changes nothing.
    std::stop_source live;
    std::vector<std::string> unstopped;
    for (const auto &hit : store.search("parser", 20, std::nullopt, live.get_token()))
        unstopped.push_back(hit.summary.key().identifier());
    EXPECT_EQ(unstopped, whole);

    // A stopped search gives no list, not even a part of one.
    std::stop_source stop;
    stop.request_stop();
    // The texts cover a word long enough for trigrams, a two-letter one that goes through LIKE,
    // and two words together.
    for (const char *text : {"parser", "pa", "deploy parser"}) {
        try {
            auto hits = store.search(text, 20, std::nullopt, stop.get_token());
            ADD_FAILURE() << text << " gave " << hits.size() << " hits after its stop";
        } catch (const DatabaseError &error) {
            // The caller sees the code SQLite itself uses for an interrupted statement, so a stop
            // can be told apart from a real failure.
            EXPECT_EQ(error.code(), SQLITE_INTERRUPT) << text;
        }
    }
    // The connection keeps no stop for the searches after.
    EXPECT_EQ(found("parser"), whole);
}

TEST_F(SessionSearchTests, SourcesSearchedAtOnceFindWhatOneConnectionFindsInTurn) {
    // The same index in memory, where no reader is lent, so every source runs on the search's
    // own connection one after another.
    auto memory = CorvaneDatabase::inMemory();
    auto sequential = std::make_unique<SQLiteSessionStore>(memory, clock);
    // The reference stays valid after the pointer is moved into the mirrors, because the store
    // itself does not move; it lives as long as the mirrors hold it.
    SQLiteSessionStore &inTurn = *sequential;
    mirrors.emplace_back(std::move(memory), std::move(sequential));

    auto studio = machine("a1b2c3d4e5f6");
    everywhere("INSERT INTO machines (id, identity, name, destination, icon, auto_connect, "
               "added_at) VALUES (?, 'x', 'Studio Mac', 'studio', 'desktop', 1, 0)",
               studio.rawValue());
    session("parser-name", now() - 1h, "Parser rewrite", {"unrelated words"});
    session("parser-prompts", now() - 2h, std::nullopt,
            {"fix the parser", "parser tests fail", "the cache of the parser"});
    session("cache", now() - 3h, "Cache layer", {"add a cache for the parser"}, "/work/cache");
    session("remote", now() - 4h, "Remote parser", {"deploy the parser cache"}, "/srv",
            std::nullopt, studio);
    session("thread-old", now() - 48h, "Migrate", {"migrate the parser tables"}, "/work/app",
            "conv");
    session("thread-new", now() - 24h, "Later", {"continue"}, "/work/app", "conv");
    std::vector<std::string> many;
    // Enough matching prompts to give the prompt search real work beside the other sources, and a
    // session whose many matches must come down to one hit in both stores.
    for (int i = 0; i < 300; ++i)
        many.push_back("parser step " + std::to_string(i) + " of the cache migration");
    session("many", now() - 5h, "Bulk", std::move(many), "/work/bulk");
    everywhere("INSERT INTO user_projects (id, name, created_at) VALUES ('p1', 'Billing', "
               "'2026-01-01 00:00:00.000')");
    everywhere("INSERT INTO user_project_members (project_id, session_key, member, since) "
               "VALUES ('p1', ?, 1, '2026-03-01 00:00:00.000')",
               key("cache").rawValue());
    // An archived session with several matching prompts, so the two stores also have to agree on
    // how they treat one.
    everywhere("INSERT INTO session_user (session_key, archived) VALUES (?, 1)",
               key("parser-prompts").rawValue());

    // Ranks compare exactly: the same scores, added up in the same order.
    auto described = [](const std::vector<SearchHit> &hits) {
        // A hit without a snippet is written as a dash so that it can be compared. The rank is
        // kept as a double and compared with ==, with no tolerance.
        std::vector<std::tuple<std::string, int, std::string, double>> lines;
        for (const auto &hit : hits)
            lines.emplace_back(hit.summary.key().identifier(), static_cast<int>(hit.match),
                               hit.snippet.value_or("-"), hit.rank);
        return lines;
    };
    struct Case {
        const char *text;
        int limit;
        std::optional<ProjectKey> folder;
    };
    // The cases go through tight limits, a folder, the machine and user project names, a thread, a
    // query with a two-letter word and one that finds nothing.
    const Case cases[] = {
        {"parser", 20, std::nullopt},
        {"parser", 2, std::nullopt},
        {"parser cache", 20, std::nullopt},
        {"cache", 20, ProjectKey::local("/work/cache")},
        {"pars", 1, std::nullopt},
        {"studio parser", 20, std::nullopt},
        {"billing parser", 20, std::nullopt},
        {"migrate", 20, std::nullopt},
        {"of the", 20, std::nullopt},
        {"nothing like it", 20, std::nullopt},
    };
    for (const auto &[text, limit, folder] : cases) {
        SCOPED_TRACE(std::string(text) + " " + std::to_string(limit));
        const auto expected = described(inTurn.search(text, limit, folder));
        EXPECT_EQ(described(store.search(text, limit, folder)), expected);
        // A token that is never stopped must not change the result either, down to the last digit
        // of the rank.
        std::stop_source live;
        EXPECT_EQ(described(store.search(text, limit, folder, live.get_token())), expected);
    }
    // Guards against an agreement that means nothing: two empty lists would be equal as well.
    EXPECT_GT(inTurn.search("parser", 20).size(), 4u);
}

TEST_F(SessionSearchTests, AFailureOfEitherSourceFailsTheSearchWithItsOwnError) {
    session("s1", now() - 1h, "Parser rewrite", {"fix the parser", "parser tests"});
    session("s2", now() - 2h, std::nullopt, {"the parser cache"});
    // The search works before the damage, so the errors below come from the changes made here.
    ASSERT_EQ(found("parser").size(), 2u);

    // What a search that must fail reports.
    auto failureOf = [&](const char *text) -> std::string {
        try {
            // Reached only when the search returns; the text then cannot equal an expected error
            // and shows how many hits came instead.
            auto hits = store.search(text, 20);
            return "no failure but " + std::to_string(hits.size()) + " hits";
        } catch (const DatabaseError &error) {
            // The statement that failed follows the error; what the test tells apart is before.
            const std::string text = error.what();
            return text.substr(0, text.find(" - while executing"));
        }
    };
    // The walk of the prompts cannot read a matched prompt's size: the size table knows none, and
    // the trigram index lost one.
    execute("UPDATE prompt_sizes SET sizes = zeroblob(length(sizes))");
    // A single missing size is enough: the whole search fails instead of leaving out the one
    // prompt it cannot score.
    execute("DELETE FROM queries_fts_docsize WHERE id = (SELECT min(id) FROM queries_fts_docsize)");
    // Error 11 is SQLite's code for a damaged database.
    EXPECT_EQ(failureOf("parser"), "SQLite error 11: a matched prompt has no size");
    // The names are searched beside the walk; without their index the search fails as it says.
    execute("DROP TABLE meta_fts");
    // The error names the missing table and not a prompt size, so the failure of one source is not
    // reported as that of the other.
    EXPECT_EQ(failureOf("cache"), "SQLite error 1: no such table: meta_fts");
}

TEST(SearchSnippetTests, ExcerptsAroundTheFirstMatch) {
    std::string head(500, 'a');
    std::string text = head + " needle " + std::string(300, 'b');
    // The match begins at 501, so the window runs from 448 up to 608: 52 a, a space, the six
    // letters, a space and 100 b make 160.
    auto cut = SearchQuery::snippet(text, {"needle"}, 160);
    // 53 characters before the match, 160 in all, trimmed inside the ellipses.
    std::string expected =
        "\u2026" + std::string(52, 'a') + " needle " + std::string(100, 'b') + "\u2026";
    EXPECT_EQ(cut.text, expected);
    ASSERT_EQ(cut.highlights.size(), 1u);
    // Offsets are bytes in the cut text, not in the original. The leading ellipsis takes three
    // bytes, so the match lies from 56 to 62.
    EXPECT_EQ(
        cut.text.substr(cut.highlights[0].lower, cut.highlights[0].upper - cut.highlights[0].lower),
        "needle");

    // Only four characters stand before the match, so the cut starts at the beginning of the text
    // and needs an ellipsis at the end alone.
    auto early = SearchQuery::snippet("the needle " + std::string(300, 'b'), {"needle"}, 160);
    EXPECT_TRUE(early.text.starts_with("the needle"));
    EXPECT_TRUE(early.text.ends_with("\u2026"));

    // Without a match the first 160 characters are taken as they are, and no ellipsis marks the 40
    // left out.
    auto none = SearchQuery::snippet(std::string(200, 'c'), {"zzz"}, 160);
    EXPECT_EQ(none.text, std::string(160, 'c'));
    EXPECT_TRUE(none.highlights.empty());
}

TEST(SearchSnippetTests, HighlightsFindFoldedTermsInTheTextAsWritten) {
    // The terms are folded but the ranges must fit the text as written, where é takes more bytes
    // than e and one ß stands for two letters. Offsets taken from the folded text would drift
    // after the first such letter.
    auto cut = SearchQuery::snippet("Café CAFE café, Straße", {"cafe", "strasse"}, 160);
    EXPECT_EQ(cut.text, "Café CAFE café, Straße");
    std::vector<std::string> marked;
    for (const auto &range : cut.highlights)
        marked.push_back(cut.text.substr(range.lower, range.upper - range.lower));
    EXPECT_EQ(marked, (std::vector<std::string>{"Café", "CAFE", "café", "Straße"}));
}

TEST(SearchQueryTests, TermsAreFoldedWordsAndReachFtsQuoted) {
    // The blanks around the text are trimmed from the original, while quotes and the hyphen only
    // separate words.
    auto query = SearchQuery::make("  Fix \"bug\" OR déjà-vu  ", Date());
    EXPECT_EQ(query.original, "Fix \"bug\" OR déjà-vu");
    EXPECT_EQ(query.terms, (std::vector<std::string>{"fix", "bug", "or", "deja", "vu"}));
    // Each term is quoted so that FTS reads "or" as a word and not as its operator; the star after
    // it matches words that begin with the term.
    EXPECT_EQ(query.metadataExpression(), "\"fix\"* \"bug\"* \"or\"* \"deja\"* \"vu\"*");
    // Terms of two letters are left out, since a trigram index cannot look up fewer than three
    // characters. They are handed over as the short terms instead.
    EXPECT_EQ(query.trigramExpression(), "\"fix\" \"bug\" \"deja\"");
    EXPECT_EQ(query.shortTerms(), (std::vector<std::string>{"or", "vu"}));
    // Every term has to occur, in whatever order and after folding; the text in the next check
    // lacks or, deja and vu.
    EXPECT_TRUE(query.contains("Déjà vu: fix or bug"));
    EXPECT_FALSE(query.contains("fix bug"));
}

} // namespace
