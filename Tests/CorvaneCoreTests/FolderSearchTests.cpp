/*
 * Checks the search over known folders and the one over artifact titles, using hand-built sessions
 * with made-up paths. For folders, FolderSearch::folders gathers hits from sessions, prepare turns
 * hits into candidates seen from a home folder, and match ranks these for a query up to a limit.
 * ArtifactSearch has the same pair of prepare and match, but keeps its candidates in the given
 * order.
 */
#include "CorvaneCore/Files/ArtifactSearch.h"
#include "CorvaneCore/Files/FolderSearch.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;

namespace {

Date at(double seconds) {
    return date::fromSecondsSince1970(seconds);
}

ProjectRef folder(const std::string &path, std::optional<MachineID> machine = std::nullopt) {
    ProjectRef project;
    project.path = path;
    project.machine = std::move(machine);
    return project;
}

// Follows git's layout: a linked worktree has its own directory under the repository's
// .git/worktrees, while the common directory is the repository's .git. Only the git directories
// name the repository.
ProjectRef worktree(const std::string &path, const std::string &repository) {
    ProjectRef project = folder(path);
    project.repositoryRoot = path;
    project.gitDirectory = repository + "/.git/worktrees/x";
    project.commonGitDirectory = repository + "/.git";
    return project;
}

// Only the key, project, time and name vary; the rest is filler. The key must parse, as "claude:a"
// does, because the result is dereferenced unchecked.
SessionSummary session(const std::string &key, std::optional<ProjectRef> project, double time,
                       const std::string &name = "s") {
    return SessionSummary(*SessionKey::fromRawValue(key), ProviderID::claudeCode, name,
                          SessionSummary::DisplayNameSource::providerTitle, std::move(project),
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, at(time), std::nullopt, SessionOrigin::interactive,
                          SessionAvailability::ok, false, false, {}, std::nullopt, 1, {}, {});
}

std::vector<std::string> paths(const std::vector<FolderHit> &hits) {
    std::vector<std::string> out;
    for (const auto &hit : hits)
        out.push_back(hit.project.path.string());
    return out;
}

TEST(FolderSearchTest, RanksInTiersBelowTheHomeFolder) {
    std::vector<FolderHit> hits{{folder("/Users/me/code/web-app"), at(1)},
                                {folder("/Users/me/code"), at(2)}};
    // Searches web-app alone, so a count of 1 or 0 says whether that folder matched.
    auto found = [&](const std::string &query) {
        auto candidates = FolderSearch::prepare({hits[0]}, "/Users/me", {});
        return FolderSearch::match(query, candidates, 4).size();
    };
    auto candidates = FolderSearch::prepare(hits, "/Users/me", {});
    // "web app" names web-app exactly; "code" names the other folder exactly, ahead of newer.
    EXPECT_EQ(paths(FolderSearch::match("web app", candidates, 4)),
              (std::vector<std::string>{"/Users/me/code/web-app"}));
    EXPECT_EQ(paths(FolderSearch::match("code", candidates, 4)),
              (std::vector<std::string>{"/Users/me/code", "/Users/me/code/web-app"}));
    // "code web": the last word begins an own word of web-app (tier 1), above nothing else.
    EXPECT_EQ(paths(FolderSearch::match("code web", candidates, 4)),
              (std::vector<std::string>{"/Users/me/code/web-app"}));
    // "Users" and "me" belong to the home's own path, which would otherwise match every folder
    // below it.
    EXPECT_EQ(found("me"), 0u);
    EXPECT_EQ(found("users"), 0u);
    EXPECT_EQ(found("WEB"), 1u);
    EXPECT_EQ(found("Café"), 0u);
}

TEST(FolderSearchTest, OrdersTiersBeforeRecency) {
    // The times run against the tiers: by recency alone the order would be tools, web-stuff, web,
    // the reverse of what is expected.
    std::vector<FolderHit> hits{
        {folder("/home/me/web-app/tools"), at(9)}, // path match only: tier 0
        {folder("/home/me/x/web-stuff"), at(8)},   // every word begins an own word: tier 2
        {folder("/home/me/web"), at(1)},           // own name equals the query: tier 3
    };
    auto found = FolderSearch::match("web", FolderSearch::prepare(hits, "/home/me", {}), 4);
    EXPECT_EQ(paths(found), (std::vector<std::string>{"/home/me/web", "/home/me/x/web-stuff",
                                                      "/home/me/web-app/tools"}));
    EXPECT_EQ(FolderSearch::match("web", FolderSearch::prepare(hits, "/home/me", {}), 0).size(),
              0u);
    EXPECT_EQ(FolderSearch::match("web", FolderSearch::prepare(hits, "/home/me", {}), 2).size(),
              2u);
}

TEST(FolderSearchTest, ShortQueriesFindNothingButShortWordsStillCount) {
    std::vector<FolderHit> hits{{folder("/p/cafe-tools"), at(1)}, {folder("/p/a-b-tools"), at(2)}};
    // Both letters begin words of a-b-tools, yet a query made only of single letters finds
    // nothing; "--" holds no word at all.
    EXPECT_TRUE(FolderSearch::match("a b", FolderSearch::prepare(hits, "/p", {}), 4).empty());
    EXPECT_TRUE(FolderSearch::match("--", FolderSearch::prepare(hits, "/p", {}), 4).empty());
    // "to" is long enough to search with, and "a" then still narrows the result: cafe-tools has an
    // "a", but no word that begins with it.
    EXPECT_EQ(paths(FolderSearch::match("a to", FolderSearch::prepare(hits, "/p", {}), 4)),
              (std::vector<std::string>{"/p/a-b-tools"}));
    // Case and accents are ignored, so "Café" meets "cafe".
    EXPECT_EQ(paths(FolderSearch::match("Café", FolderSearch::prepare(hits, "/p", {}), 4)),
              (std::vector<std::string>{"/p/cafe-tools"}));
}

TEST(FolderSearchTest, ALinkedWorktreeMatchesByItsRepository) {
    // The worktree's path contains neither "web" nor "app"; both can come only from its
    // repository, /Users/me/web-app.
    std::vector<FolderHit> hits{{worktree("/Users/me/wt/feature-x", "/Users/me/web-app"), at(1)},
                                {folder("/Users/me/feature-x"), at(2)}};
    auto candidates = FolderSearch::prepare(hits, "/Users/me", {});
    EXPECT_EQ(paths(FolderSearch::match("web app feature x", candidates, 4)).front(),
              "/Users/me/wt/feature-x");
    EXPECT_EQ(paths(FolderSearch::match("web", candidates, 4)),
              (std::vector<std::string>{"/Users/me/wt/feature-x"}));
}

TEST(FolderSearchTest, PathComponentsBelowAHome) {
    using C = std::vector<std::string>;
    // Without a given home, a folder directly under /home and /root itself are taken as homes, and
    // what lies below them counts.
    EXPECT_EQ(FolderSearch::components("/home/me/x", std::nullopt), C{"x"});
    // The home itself keeps its full path, since cutting it off would leave nothing to match.
    EXPECT_EQ(FolderSearch::components("/home/me", std::nullopt), (C{"home", "me"}));
    EXPECT_EQ(FolderSearch::components("/root/proj", std::nullopt), C{"proj"});
    EXPECT_EQ(FolderSearch::components("/srv/a", std::string("/srv")), C{"a"});
    // A path outside the given home is kept whole.
    EXPECT_EQ(FolderSearch::components("/opt/a", std::string("/srv")), (C{"opt", "a"}));
    EXPECT_EQ(FolderSearch::components("/srv", std::string("/srv")), C{"srv"});
}

TEST(FolderSearchTest, GathersOneHitPerFolderNewestFirst) {
    MachineID remote = MachineID::fromIdentity("build-box");
    ProjectRef missing = folder("/gone");
    missing.isMissing = true;
    std::vector<SessionSummary> sessions{
        session("claude:a", folder("/p/one"), 10, "older"),
        session("claude:b", folder("/p/one/"), 20, "newer"),
        session("claude:c", std::nullopt, 30),
        session("claude:d", missing, 40),
        session("claude:e", folder("/p/two"), 15),
        session("claude:f", folder("/p/one", remote), 20),
    };
    // Six sessions give three hits. The two spellings of /p/one merge into the newer at 20, the
    // same path on another machine stays separate, and /p/two follows at 15. The sessions at 30
    // and 40 are the newest but drop out, one for having no project and one because its folder is
    // missing.
    auto hits = FolderSearch::folders(sessions);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].lastActivityAt, at(20));
    // The merged hit keeps the newer session's project, including its closing slash.
    EXPECT_EQ(hits[0].project, folder("/p/one/"));
    EXPECT_EQ(hits[1].project.machine, remote);
    EXPECT_EQ(hits[2].project, folder("/p/two"));
}

ArtifactHit page(const std::string &title) {
    // The address ends in the title's length, so the titles used here, 13, 16, 5 and 10 characters
    // long, get different ones.
    ArtifactHit hit{
        SessionArtifact{*Url::parse("https://example.org/" + std::to_string(title.size())), title,
                        std::nullopt},
        session("claude:a", std::nullopt, 1)};
    return hit;
}

std::vector<std::string> titles(const std::vector<ArtifactHit> &hits) {
    std::vector<std::string> out;
    for (const auto &hit : hits)
        out.push_back(hit.artifact.title);
    return out;
}

TEST(ArtifactSearchTest, MatchesTitleWordsInTheGivenOrder) {
    auto candidates = ArtifactSearch::prepare(
        {page("Release notes"), page("Notes on release"), page("Draft"), page("ete report")});
    using T = std::vector<std::string>;
    // Each query word must begin some word of the title, in any order: "no" meets "notes" and
    // "rel" meets "release" in both titles.
    EXPECT_EQ(titles(ArtifactSearch::match("rel no", candidates, 4)),
              (T{"Release notes", "Notes on release"}));
    EXPECT_EQ(titles(ArtifactSearch::match("note", candidates, 4)),
              (T{"Release notes", "Notes on release"}));
    EXPECT_EQ(titles(ArtifactSearch::match("dr", candidates, 4)), T{"Draft"});
    // One word without a match is enough to rule a title out.
    EXPECT_EQ(titles(ArtifactSearch::match("release x", candidates, 4)), T{});
    // A single letter finds nothing, although "Release" and "report" begin with it.
    EXPECT_EQ(titles(ArtifactSearch::match("r", candidates, 4)), T{});
    EXPECT_EQ(titles(ArtifactSearch::match("ÉTÉ", candidates, 4)), T{"ete report"});
    // Both notes titles match; the limit keeps the first in the given order.
    EXPECT_EQ(titles(ArtifactSearch::match("notes", candidates, 1)), T{"Release notes"});
}

} // namespace
