/*
 * Follows a project from raw path text to the key that identifies it and the names shown for it.
 * ProjectKey joins an optional machine with a path; some ways in clean the path and others keep it
 * as written, and the tests tell them apart. RepositoryName takes a name from a common git
 * directory, and ProjectRef uses both to describe a checkout, its linked worktrees and their
 * parent. Paths are treated as text, so the folders named here need not exist.
 */
#include "ModelTestValues.h"
#include "model/Json.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

using namespace corvane;

namespace {

using corvane::modeltest::remote;

} // namespace

TEST(ProjectKeyTest, ParsesKeyTextsWithoutCanonicalising) {
    struct Case {
        const char *text;
        std::optional<MachineID> machine;
        const char *path;
    };
    // A text starting with a slash is a local path, so the colon in "/a:b" belongs to the path.
    // Otherwise the part before the first colon must be a machine, as in "0123456789ab:/a:b",
    // where the second colon stays in the path.
    for (const Case &c : {
             Case{"/Users/me/src/app", std::nullopt, "/Users/me/src/app"},
             Case{"0123456789ab:/home/me/app", remote, "/home/me/app"},
             Case{"/a:b", std::nullopt, "/a:b"},
             Case{"0123456789ab:/a:b", remote, "/a:b"},
             Case{"/a/b/", std::nullopt, "/a/b/"},
             Case{"0123456789ab:/x/./y/", remote, "/x/./y/"},
         }) {
        auto key = ProjectKey::fromRawValue(c.text);
        ASSERT_TRUE(key) << c.text;
        EXPECT_EQ(key->machine(), c.machine) << c.text;
        EXPECT_EQ(key->path(), c.path) << c.text;
        // The text must survive a round trip unchanged, trailing slashes and "." included;
        // cleaning is left to other functions.
        EXPECT_EQ(key->rawValue(), c.text);
        EXPECT_EQ(key->description(), c.text);
        EXPECT_EQ(key->isLocal(), !c.machine.has_value());
    }
    // In turn: upper-case machine digits, one digit too few, a relative path after the machine, no
    // path after it, no machine or slash, nothing at all, an empty machine, and a relative path.
    for (const char *bad : {"0123456789AB:/x", "0123456789a:/x", "0123456789ab:x",
                            "0123456789ab:", "app", "", ":/x", "a/b"}) {
        EXPECT_FALSE(ProjectKey::fromRawValue(bad)) << bad;
    }
}

TEST(ProjectKeyTest, CanonicalPathsAreLexical) {
    struct Case {
        const char *input;
        const char *local;
        const char *remote;
    };
    // A relative input gains a leading slash, and ".." at the root is dropped. In
    // "/a/b/c/../../d/./" the two ".." remove "c" and "b", leaving "/a/d". Three dots are an
    // ordinary name. The rule for another machine must agree on each of these inputs.
    for (const Case &c : {
             Case{"/", "/", "/"},
             Case{"/a/b/", "/a/b", "/a/b"},
             Case{"/a/./b", "/a/b", "/a/b"},
             Case{"/a//b/", "/a/b", "/a/b"},
             Case{"/a/b/../c", "/a/c", "/a/c"},
             Case{"/../x", "/x", "/x"},
             Case{"/a/..", "/", "/"},
             Case{"a/b", "/a/b", "/a/b"},
             Case{"/a/b/c/../../d/./", "/a/d", "/a/d"},
             Case{"/a/.../b", "/a/.../b", "/a/.../b"},
         }) {
        EXPECT_EQ(ProjectKey::canonical(c.input), c.local) << c.input;
        EXPECT_EQ(ProjectKey::canonicalOnAnotherMachine(c.input), c.remote) << c.input;
    }
}

TEST(ProjectKeyTest, ConstructorsCanonicaliseForTheirMachine) {
    EXPECT_EQ(ProjectKey::local("/Users/me/src/app/").rawValue(), "/Users/me/src/app");
    EXPECT_EQ(ProjectKey(remote, "/home/me/app/./x/").rawValue(), "0123456789ab:/home/me/app/x");
    // withCanonicalPath takes the path as already canonical and stores it untouched, so the
    // trailing slash stays. Callers must clean it first, or the key will differ from the one the
    // constructor makes for the same folder.
    EXPECT_EQ(ProjectKey::withCanonicalPath(remote, "/a/b/").path(), "/a/b/");
    // url() marks a folder with a trailing slash, except for the root, which already ends in one.
    // std::filesystem::path compares element by element, so "/a/b/" and "/a/b" are unequal, as the
    // last check confirms.
    EXPECT_EQ(ProjectKey::local("/a/b").url(), std::filesystem::path("/a/b/"));
    EXPECT_EQ(ProjectKey::local("/").url(), std::filesystem::path("/"));
    EXPECT_NE(ProjectKey::local("/a/b").url(), std::filesystem::path("/a/b"));
}

TEST(ProjectKeyTest, EqualityHashingAndOrderFollowTheKeyText) {
    EXPECT_NE(ProjectKey::local("/x"), ProjectKey::local("/X"));
    // The machine is part of the identity: the same path on two machines means two projects.
    EXPECT_NE(ProjectKey::local("/home/me/app"), ProjectKey(remote, "/home/me/app"));
    EXPECT_EQ(ProjectKey::local("/a/b/"), ProjectKey::local("/a/./b"));

    // Precomposed and decomposed "é" name the same folder.
    ProjectKey composed = ProjectKey::local("/caf\u00e9");
    ProjectKey decomposed = ProjectKey::local("/cafe\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<ProjectKey>{}(composed), std::hash<ProjectKey>{}(decomposed));
    EXPECT_EQ(std::unordered_set<ProjectKey>({composed, decomposed}).size(), 1u);
    // Order must agree with equality; otherwise a std::set would keep two entries where an
    // unordered_set keeps one.
    EXPECT_TRUE(composed <= decomposed && decomposed <= composed);

    // Order by scalar values of the key text: "/" sorts before the digits of machine texts,
    // upper case before lower case.
    std::set<ProjectKey> keys{ProjectKey(remote, "/a"), ProjectKey::local("/b"),
                              ProjectKey::local("/B"), ProjectKey::local("/a")};
    std::vector<std::string> texts;
    for (const auto &key : keys)
        texts.push_back(key.rawValue());
    EXPECT_EQ(texts, (std::vector<std::string>{"/B", "/a", "/b", "0123456789ab:/a"}));

    // Remote keys, short and longer than any buffer, follow their whole text the same way; a
    // decomposed "é" orders as the precomposed one, after "f".
    for (const std::string &tail : {std::string(), std::string(300, 'x')}) {
        const ProjectKey composedThere(remote, "/caf\u00e9" + tail);
        const ProjectKey decomposedThere(remote, "/cafe\u0301" + tail);
        EXPECT_EQ(composedThere, decomposedThere);
        EXPECT_EQ(std::hash<ProjectKey>{}(composedThere), std::hash<ProjectKey>{}(decomposedThere));
        EXPECT_NE(composedThere, ProjectKey::local("/caf\u00e9" + tail));
        EXPECT_LT(ProjectKey(remote, "/a" + tail), ProjectKey(remote, "/b" + tail));
        // With the long tail this sets "x" against "é". Compared as written, the decomposed form
        // starts with a plain "e" and would sort before "x", so the check holds only if the order
        // uses the composed form.
        EXPECT_LT(ProjectKey(remote, "/caf" + tail), decomposedThere);
        // U+00E8 lies directly below U+00E9, so this pins the composed letter's place from below,
        // and "f" in the next check shows that the plain "e" is not what counts.
        EXPECT_LT(ProjectKey(remote, "/caf\u00e8"), decomposedThere);
        EXPECT_GT(decomposedThere, ProjectKey(remote, "/caff"));
        EXPECT_GT(ProjectKey::local("/cafe\u0301"), ProjectKey::local("/caff"));
    }
}

TEST(ProjectKeyTest, JsonIsTheKeyText) {
    ProjectKey key(remote, "/home/me/app");
    EXPECT_EQ(json::dump(key.toJson()), R"("0123456789ab:/home/me/app")");
    EXPECT_EQ(ProjectKey::fromJson(key.toJson()), key);
    // Decoding keeps the path as stored, like parsing a raw text, so a trailing slash survives.
    EXPECT_EQ(ProjectKey::fromJson("/a/b/").path(), "/a/b/");
    // Text that is no key and values that aren't text must fail with the same exception type.
    for (const Json &bad : {Json("app"), Json("0123456789AB:/x"), Json(7), Json(nullptr)}) {
        EXPECT_THROW(ProjectKey::fromJson(bad), DecodingError) << bad.dump();
    }
}

TEST(ProjectKeyTest, DatabaseFunctionCanonicalisesParsedKeys) {
    struct Case {
        const char *input;
        std::optional<std::string> output;
    };
    for (const Case &c : {
             Case{"0123456789ab:/home/me/app/./x/", "0123456789ab:/home/me/app/x"},
             Case{"/Users/me/src/app", "/Users/me/src/app"},
             Case{"/a/b/", "/a/b"},
             Case{"/", "/"},
             Case{"/a/../..", "/"},
             Case{"0123456789AB:/x", std::nullopt},
             Case{"app", std::nullopt},
             Case{"", std::nullopt},
         }) {
        // Both entry points must give the same answer. Unlike fromRawValue they clean the path,
        // but they refuse the same malformed keys, here with an empty result.
        EXPECT_EQ(ProjectKey::canonicalKeyText(c.input), c.output) << c.input;
        EXPECT_EQ(ProjectKey::canonicalKeyTextOfBlob(c.input), c.output) << c.input;
    }
    // The byte C3 opens a two-byte UTF-8 sequence that the text ends without finishing. Such a
    // blob yields no value.
    EXPECT_EQ(ProjectKey::canonicalKeyTextOfBlob("/caf\xc3"), std::nullopt);

    // Every key text made from canonical forms comes back unchanged.
    for (const ProjectKey &key :
         {ProjectKey::local("/a//b/../c/"), ProjectKey(remote, "/x/y/"), ProjectKey::local("/")}) {
        EXPECT_EQ(ProjectKey::canonicalKeyText(key.rawValue()), key.rawValue());
    }
}

TEST(RepositoryNameTest, NamesTheRepositoryOfACommonGitDirectory) {
    struct Case {
        const char *path;
        std::optional<std::string> name;
    };
    // When the last name is ".git", the folder above gives the name, even one with a leading dot
    // such as ".app". Any other last name loses a ".git" ending, and a result starting with a dot
    // is refused: "..git" leaves "." and ".git.git" leaves ".git". "/.git" has no folder above to
    // name it.
    for (const Case &c : {
             Case{"/Users/me/src/app/.git", "app"},
             Case{"/srv/git/app.git", "app"},
             Case{"/srv/git/app", "app"},
             Case{"/srv/git/app.git/", "app"},
             Case{"/srv/.app/.git", ".app"},
             Case{"/.git", std::nullopt},
             Case{"/srv/.config", std::nullopt},
             Case{"/srv/x/..git", std::nullopt},
             Case{"/srv/x/.git.git", std::nullopt},
             Case{"", std::nullopt},
             Case{"/", std::nullopt},
         }) {
        EXPECT_EQ(RepositoryName::ofCommonGitDirectory(c.path), c.name) << c.path;
    }
}

TEST(ProjectRefTest, LinkedWorktreeOfANonBareRepository) {
    ProjectRef ref{"/Users/me/src/app-fix",
                   "/Users/me/src/app-fix",
                   "/Users/me/src/app/.git/worktrees/app-fix",
                   "/Users/me/src/app/.git",
                   false,
                   std::nullopt};
    // A worktree counts as linked when its own git directory differs from the common one.
    EXPECT_TRUE(ref.isLinkedWorktree());
    EXPECT_EQ(ref.folderName(), "app-fix");
    EXPECT_EQ(ref.repositoryName(), "app");
    EXPECT_EQ(ref.displayName(), "app \u00b7 app-fix");
    // The parent is the folder holding the common ".git", returned with a trailing slash; its key
    // drops that slash, so it matches the key made from the plain path.
    EXPECT_EQ(ref.worktreeParent(), std::filesystem::path("/Users/me/src/app/"));
    EXPECT_EQ(ref.worktreeParentKey(), ProjectKey::local("/Users/me/src/app"));
    EXPECT_EQ(ref.key().rawValue(), "/Users/me/src/app-fix");
    EXPECT_EQ(ref.id(), ref.key());

    // When the folder has the same name as the repository, the display name shows it once, not as
    // "app · app".
    ProjectRef sameName = ref;
    sameName.path = "/tmp/wt/app/";
    EXPECT_EQ(sameName.folderName(), "app");
    EXPECT_EQ(sameName.displayName(), "app");
    EXPECT_EQ(sameName.key().rawValue(), "/tmp/wt/app");
}

TEST(ProjectRefTest, LinkedWorktreeOfABareRepositoryHasNoParent) {
    ProjectRef ref{"/home/me/app-fix", std::nullopt, "/srv/git/app.git/worktrees/app-fix",
                   "/srv/git/app.git", false,        std::nullopt};
    EXPECT_TRUE(ref.isLinkedWorktree());
    EXPECT_EQ(ref.repositoryName(), "app");
    EXPECT_EQ(ref.displayName(), "app \u00b7 app-fix");
    // The common directory is "app.git" and not a ".git" inside a checkout, so it still supplies a
    // name but there is no working folder to call the parent.
    EXPECT_EQ(ref.worktreeParent(), std::nullopt);
    EXPECT_EQ(ref.worktreeParentKey(), std::nullopt);
}

TEST(ProjectRefTest, OtherRefsAreNotLinkedWorktrees) {
    const std::optional<std::filesystem::path> none;
    struct Case {
        std::optional<std::filesystem::path> gitDirectory;
        std::optional<std::filesystem::path> commonGitDirectory;
        std::optional<MachineID> machine;
    };
    // The first two rows spell one directory in two ways, so the directories must be compared in
    // canonical form. The others lack one or both directories, which leaves nothing to compare.
    for (const Case &c : {
             Case{"/Users/me/src/app/.git", "/Users/me/src/app/.git/", std::nullopt},
             Case{"/home/me/app/.git", "/home/me/app/./.git", remote},
             Case{"/Users/me/src/app/.git", none, std::nullopt},
             Case{none, "/Users/me/src/app/.git", std::nullopt},
             Case{none, none, std::nullopt},
         }) {
        ProjectRef ref{"/Users/me/src/app",  std::nullopt, c.gitDirectory,
                       c.commonGitDirectory, false,        c.machine};
        EXPECT_FALSE(ref.isLinkedWorktree());
        // The common directory could supply "app" in some rows, yet only linked worktrees report a
        // repository name; the display name falls back to the folder.
        EXPECT_EQ(ref.repositoryName(), std::nullopt);
        EXPECT_EQ(ref.worktreeParent(), std::nullopt);
        EXPECT_EQ(ref.worktreeParentKey(), std::nullopt);
        EXPECT_EQ(ref.displayName(), "app");
    }
}

TEST(ProjectRefTest, RemoteRefsUseTheOtherMachineRule) {
    // The trailing slash and the doubled one must vanish from the keys, and the machine must reach
    // the parent's key too, or the parent would look like a local project.
    ProjectRef ref{"/home/me/app-fix/",  std::nullopt, "/home/me/app/.git/worktrees/app-fix",
                   "/home/me//app/.git", false,        remote};
    EXPECT_EQ(ref.key().rawValue(), "0123456789ab:/home/me/app-fix");
    EXPECT_EQ(ref.worktreeParent(), std::filesystem::path("/home/me/app/"));
    EXPECT_EQ(ref.worktreeParentKey()->rawValue(), "0123456789ab:/home/me/app");
}

TEST(ProjectRefTest, EqualityCoversEveryFieldAndTheDirectoryMark) {
    ProjectRef base{"/a/app", "/a/app", "/a/app/.git", "/a/app/.git", false, std::nullopt};
    std::unordered_set<ProjectRef> set{base};
    EXPECT_TRUE(set.contains(base));

    // One copy for each field, each changed in a single place. A new field needs another copy, or
    // a comparison that skips it would go unnoticed.
    std::vector<ProjectRef> variants(6, base);
    variants[0].path = "/a/app/";
    variants[1].repositoryRoot.reset();
    variants[2].gitDirectory = "/a/app/.git/worktrees/x";
    variants[3].commonGitDirectory = "/b/.git";
    variants[4].isMissing = true;
    variants[5].machine = remote;
    for (const ProjectRef &variant : variants) {
        EXPECT_NE(variant, base);
    }
    // The trailing slash makes two refs unequal while their keys agree, so a set of refs can hold
    // one project twice; group by key instead.
    EXPECT_EQ(variants[0].key(), base.key());
}
