/*
 * Checks the values behind user projects: the folder rules that decide what a project covers, the
 * project itself, its members and a snapshot of both with a theme. Small helpers build folder keys
 * on this computer or on a remote machine, and rules and projects with fixed dates, so that two
 * values differ only where a test makes them differ. Equality, hashing and the JSON form are
 * checked together, because sets and stored files rely on their agreeing.
 */
#include "ModelTestValues.h"
#include "model/Json.h"
#include "model/UserProject.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace corvane;

namespace {

using corvane::modeltest::remote;

// No machine is given, which makes the key one of this computer; its raw value is then the bare
// path.
ProjectKey here(const char *path) {
    return ProjectKey::withCanonicalPath(std::nullopt, path);
}

// The same path on the remote machine is a different key, whose raw value carries the machine's
// identifier and a colon before the path.
ProjectKey there(const char *path) {
    return ProjectKey::withCanonicalPath(remote, path);
}

// Dated with includesExisting, so the rule also takes in sessions from before it was made. Without
// a git directory it covers only the folder and what lies below it.
ProjectFolderRule rule(ProjectKey folder, std::optional<std::string> gitDirectory = std::nullopt) {
    return {std::move(folder), std::move(gitDirectory), ProjectFolderRule::includesExisting};
}

Date since1970(double secondsSince1970) {
    return date::fromSecondsSince1970(secondsSince1970);
}

// Active, folding older sessions and without a last folder. Calls with the same folders give equal
// projects, which lets tests compare whole values.
UserProject project(std::vector<ProjectFolderRule> folders) {
    return UserProject(UserProjectID("p1"), "Web", since1970(1700000000), std::nullopt, true,
                       std::move(folders), std::nullopt);
}

} // namespace

TEST(ProjectFolderRuleTest, CoversItsFolderAndWhatLiesBelowOnItsMachine) {
    const std::optional<std::string> noGit;
    struct Case {
        ProjectFolderRule rule;
        ProjectKey folder;
        std::optional<std::string> gitDirectory;
        bool covered;
    };
    const std::string appGit = "/Users/me/src/app/.git";
    // A prefix has to end at a path separator, so app covers app/web but not app2. Case counts,
    // and the machines must be the same. A git directory widens the rule to folders elsewhere on
    // that machine, but only if rule and folder both have one and the two are equal.
    std::vector<Case> cases{
        {rule(here("/Users/me/src/app")), here("/Users/me/src/app"), noGit, true},
        {rule(here("/Users/me/src/app")), here("/Users/me/src/app/web"), noGit, true},
        {rule(here("/Users/me/src/app")), here("/Users/me/src/app2"), noGit, false},
        {rule(here("/Users/me/src/app")), here("/Users/me/src"), noGit, false},
        {rule(here("/Users/me/src/app")), here("/users/me/src/app"), noGit, false},
        {rule(here("/Users/me/src/app")), there("/Users/me/src/app"), noGit, false},
        {rule(there("/Users/me/src/app")), here("/Users/me/src/app"), noGit, false},
        {rule(there("/Users/me/src/app")), there("/Users/me/src/app/x"), noGit, true},
        {rule(here("/")), here("/anything/at/all"), noGit, true},
        // A stored path that is not canonical still works as a prefix.
        {rule(here("/a/b/")), here("/a/b/c"), noGit, true},
        {rule(here("/a/b/")), here("/a/b"), noGit, false},
        // Work trees of the same repository.
        {rule(here("/Users/me/src/app"), appGit), here("/tmp/app-fix"), appGit, true},
        {rule(here("/Users/me/src/app"), appGit), here("/tmp/app-fix"), noGit, false},
        {rule(here("/Users/me/src/app"), appGit), here("/tmp/app-fix"), "/other/.git", false},
        {rule(here("/Users/me/src/app")), here("/tmp/app-fix"), appGit, false},
        {rule(there("/Users/me/src/app"), appGit), here("/tmp/app-fix"), appGit, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.rule.matches(c.folder, c.gitDirectory), c.covered)
            << c.rule.folder.rawValue() << " / " << c.folder.rawValue();
    }
    EXPECT_TRUE(ProjectFolderRule::contains("/a/b", "/a/b/c"));
    EXPECT_FALSE(ProjectFolderRule::contains("/a/b", "/a/bc"));
    // One path writes the accented letter as a single code point, the other as e plus a combining
    // accent. The bytes differ, yet the text is canonically equal and has to match.
    EXPECT_TRUE(ProjectFolderRule::contains("/caf\xC3\xA9", "/cafe\xCC\x81/x"));
}

TEST(ProjectFolderRuleTest, StartsAtTheEpochWhenItTakesInExistingSessions) {
    EXPECT_EQ(date::secondsSince1970(ProjectFolderRule::includesExisting), 0.0);
    EXPECT_FALSE(rule(here("/a")).includesWorktrees());
    EXPECT_TRUE(rule(here("/a"), "/a/.git").includesWorktrees());
}

TEST(UserProjectTest, CoversAFolderWhileActiveThroughAnyRule) {
    UserProject p = project({rule(here("/one")), rule(here("/two"))});
    EXPECT_TRUE(p.matches(here("/two/sub"), std::nullopt));
    EXPECT_FALSE(p.matches(here("/three"), std::nullopt));
    EXPECT_FALSE(p.isArchived());

    // Archiving stops the matching but leaves the rules in place.
    p.archivedAt = since1970(1700000100);
    EXPECT_TRUE(p.isArchived());
    EXPECT_FALSE(p.matches(here("/one"), std::nullopt));
    EXPECT_EQ(p.folders.size(), 2u);

    // A project without rules covers nothing, not even the root.
    EXPECT_FALSE(project({}).matches(here("/"), std::nullopt));
}

TEST(UserProjectTest, NormalizesAndComparesNames) {
    EXPECT_EQ(UserProject::normalizedName("  Web\n"), "Web");
    // The no-break space (C2 A0) is trimmed like other white space. When nothing remains there is
    // no name at all, rather than an empty one.
    EXPECT_EQ(UserProject::normalizedName(" \n\t\xC2\xA0\n"), std::nullopt);
    EXPECT_EQ(UserProject::normalizedName(""), std::nullopt);
    EXPECT_EQ(UserProject::normalizedName("My  App"), "My  App");

    EXPECT_TRUE(UserProject::sameName(" web", "WEB"));
    // Outer white space, case and the way accents are composed are all ignored at once here;
    // spaces inside a name still count, as "My App" shows.
    EXPECT_TRUE(UserProject::sameName("\xC3\x89t\xC3\xA9", "e\xCC\x81T\xC3\x89\n"));
    EXPECT_FALSE(UserProject::sameName("Web", "Web 2"));
    EXPECT_FALSE(UserProject::sameName("My App", "MyApp"));
}

TEST(UserProjectTest, ComparesEveryFieldInOrder) {
    UserProject base = project({rule(here("/a")), rule(here("/b"))});
    UserProject folded = base;
    folded.foldsOlderSessions = false;
    UserProject reordered = base;
    // The order of the rules is part of the value.
    std::swap(reordered.folders[0], reordered.folders[1]);
    UserProject renamed = base;
    // Equality is stricter than sameName: "web" and "Web" are the same name to a user, but make
    // two different projects here.
    renamed.name = "web";
    UserProject other(UserProjectID("p2"), base.name, base.createdAt, base.archivedAt,
                      base.foldsOlderSessions, base.folders, base.lastFolder);
    for (const UserProject *different : {&folded, &reordered, &renamed, &other}) {
        EXPECT_NE(*different, base);
    }
    // Six entries go in and base is there twice, so five remain.
    std::unordered_set<UserProject> set{base, folded, reordered, renamed, other, base};
    EXPECT_EQ(set.size(), 5u);

    UserProject composed = base, decomposed = base;
    composed.name = "Caf\xC3\xA9";
    decomposed.name = "Cafe\xCC\x81";
    EXPECT_EQ(composed, decomposed);
    // Names that compare equal through Unicode equivalence must also hash alike, or a hash set
    // could hold the same project twice.
    EXPECT_EQ(std::hash<UserProject>{}(composed), std::hash<UserProject>{}(decomposed));
}

TEST(UserProjectTest, RoundTripsItsJsonForm) {
    UserProject full(UserProjectID("p1"), "Web", since1970(1700000000), since1970(1700000500),
                     false, {rule(here("/a")), {there("/b"), "/b/.git", since1970(1700000200)}},
                     there("/b/c"));
    Json json = full.toJson();
    std::vector<std::string> keys;
    for (const auto &[key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "createdAt", "archivedAt",
                                              "foldsOlderSessions", "folders", "lastFolder"}));
    EXPECT_EQ(json["lastFolder"], "0123456789ab:/b/c");
    // Stored dates count seconds from the start of 2001, which is 978307200 in Unix time:
    // 1700000200 - 978307200 = 721693000.
    EXPECT_EQ(json::dump(json["folders"][1]),
              R"({"folder":"0123456789ab:/b","commonGitDirectory":"/b/.git",)"
              R"("includedAt":721693000.0})");
    EXPECT_EQ(UserProject::fromJson(json::parse(json::dump(json))), full);

    UserProject bare = project({});
    Json bareJson = bare.toJson();
    EXPECT_FALSE(bareJson.contains("archivedAt"));
    EXPECT_FALSE(bareJson.contains("lastFolder"));
    UserProject read = UserProject::fromJson(bareJson);
    EXPECT_EQ(read, bare);
    EXPECT_FALSE(read.archivedAt || read.lastFolder);

    // An explicit null reads like a missing optional field, and unknown keys are passed over.
    Json nulls = bareJson;
    nulls["archivedAt"] = nullptr;
    nulls["lastFolder"] = nullptr;
    nulls["unknown"] = 1;
    EXPECT_EQ(UserProject::fromJson(nulls), bare);

    ProjectFolderRule nullDirectory = ProjectFolderRule::fromJson(
        json::parse(R"({"folder":"/a","commonGitDirectory":null,"includedAt":0})"));
    EXPECT_EQ(nullDirectory.commonGitDirectory, std::nullopt);
}

TEST(UserProjectTest, RefusesIncompleteJson) {
    Json good = project({rule(here("/a"))}).toJson();
    // These fields are required. A null is refused just as a missing key is, unlike for the two
    // optional fields.
    for (const char *key : {"id", "name", "createdAt", "foldsOlderSessions", "folders"}) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(UserProject::fromJson(missing), DecodingError) << key;
        Json null = good;
        null[key] = nullptr;
        EXPECT_THROW(UserProject::fromJson(null), DecodingError) << key;
    }
    struct Case {
        const char *key;
        Json value;
    };
    // In turn: a path without a leading slash, text in place of a boolean, text in place of a
    // list, and a rule without its date. Each makes the whole project unreadable.
    for (const Case &c :
         {Case{"lastFolder", Json("relative/path")}, Case{"foldsOlderSessions", Json("yes")},
          Case{"folders", Json("/a")}, Case{"folders", Json::array({{{"folder", "/a"}}})}}) {
        Json bad = good;
        bad[c.key] = c.value;
        EXPECT_THROW(UserProject::fromJson(bad), DecodingError) << c.key;
    }
    // The part before the colon has to be a proper machine identifier; "x" is not one, whereas the
    // twelve characters used above are.
    EXPECT_THROW(ProjectFolderRule::fromJson(json::parse(R"({"folder":"x:/a","includedAt":0})")),
                 DecodingError);
}

TEST(UserProjectMemberTest, TellsRuleMembershipFromHandMadeAndRoundTrips) {
    SessionKey session = *SessionKey::fromRawValue("claude:abc");
    // Hand-made does not mean included: this record holds isMember as false and no last date, and
    // its JSON leaves that date out.
    UserProjectMember byHand{session, false, since1970(1700000000), std::nullopt};
    UserProjectMember byRule{session, true, since1970(1700000000), since1970(0)};
    EXPECT_TRUE(byHand.isByHand());
    EXPECT_FALSE(byRule.isByHand());
    EXPECT_NE(byHand, byRule);

    EXPECT_EQ(json::dump(byHand.toJson()),
              R"({"session":"claude:abc","isMember":false,"since":721692800.0})");
    EXPECT_EQ(UserProjectMember::fromJson(byRule.toJson()), byRule);
    EXPECT_EQ(UserProjectMember::fromJson(byHand.toJson()), byHand);
    Json missing = byHand.toJson();
    missing.erase("isMember");
    EXPECT_THROW(UserProjectMember::fromJson(missing), DecodingError);

    // The order of the members counts in a snapshot, and so does having a theme. Of the four
    // entries in the set below, one is a repeat.
    UserProjectSnapshot snapshot{project({}), ThemeID::builtIn("nord"), {byHand, byRule}};
    UserProjectSnapshot reordered{project({}), ThemeID::builtIn("nord"), {byRule, byHand}};
    UserProjectSnapshot themeless = snapshot;
    themeless.theme.reset();
    EXPECT_NE(snapshot, reordered);
    EXPECT_NE(snapshot, themeless);
    std::unordered_set<UserProjectSnapshot> set{snapshot, reordered, themeless, snapshot};
    EXPECT_EQ(set.size(), 3u);
}
