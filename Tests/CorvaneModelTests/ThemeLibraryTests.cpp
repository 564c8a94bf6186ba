/*
 * Exercises how a theme choice is stored as JSON and how a theme library turns choices and
 * assignments into a concrete theme. A lookup goes from the most specific assignment to the most
 * general, and an id without a theme is skipped instead of ending the search. The fixture starts
 * with two custom themes, a fixed app choice and no assignments, and the tests edit its public
 * maps or call setTheme() before resolving again. Assignments may name missing themes, so storing
 * one and resolving it are checked separately.
 */
#include "model/Json.h"
#include "model/ThemeChoice.h"
#include "model/ThemeLibrary.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

const ThemeID nord = ThemeID::builtIn("nord");
const ThemeID dracula = ThemeID::builtIn("dracula");
// No theme in the fixture has this id, so it plays an assignment that outlived its theme.
const ThemeID deleted("custom.gone");

// The colours are the same for each call, so id and name alone tell two of these themes apart.
TerminalTheme customTheme(const char *id, const char *name) {
    return TerminalTheme(ThemeID(id), name, ThemeColor{1, 2, 3}, ThemeColor{200, 200, 200},
                         std::nullopt, std::nullopt, {});
}

// The optional is dereferenced unchecked, so the id must form a text that fromRawValue accepts.
SessionKey session(const char *id) {
    return *SessionKey::fromRawValue(std::string("claude:") + id);
}

// Without a machine the key stands for a local folder, and its text is the bare path.
ProjectKey folder(const char *path) {
    return ProjectKey::withCanonicalPath(std::nullopt, path);
}

class ThemeLibraryTest : public ::testing::Test {
protected:
    TerminalTheme mine = customTheme("custom.mine", "Mine");
    TerminalTheme yours = customTheme("custom.yours", "Yours");
    // Declared after the two themes because members are initialised in declaration order and this
    // one reads both. The three empty braces are the assignment maps.
    ThemeLibrary library{{mine, yours}, ThemeChoice::fixed(dracula), {}, {}, {}};
};

// Returns a marker text when decoding succeeds, so a missing error shows up as a mismatch in the
// comparison. Exceptions of other types pass through and fail the test.
std::string decodingMessage(const char *text) {
    try {
        ThemeChoice::fromJson(json::parse(text));
    } catch (const DecodingError &error) {
        return error.what();
    }
    return "decoded";
}

} // namespace

TEST(ThemeChoiceTest, WritesOneKeyNamingTheCase) {
    EXPECT_EQ(json::dump(ThemeChoice::systemDefault().toJson()),
              R"({"matchSystem":{"dark":"builtin.corvane-dark","light":"builtin.corvane-light"}})");
    EXPECT_EQ(json::dump(ThemeChoice::fixed(nord).toJson()), R"({"fixed":{"_0":"builtin.nord"}})");
    for (const ThemeChoice &choice :
         {ThemeChoice::systemDefault(), ThemeChoice::fixed(nord),
          ThemeChoice::matchSystem(ThemeID("custom.a"), ThemeID("custom.b"))}) {
        // The round trip uses ids without a theme too: reading a choice does not check that its
        // themes exist.
        EXPECT_EQ(ThemeChoice::fromJson(choice.toJson()), choice);
    }
}

TEST(ThemeChoiceTest, ReadsExactlyOneCase) {
    // The unknown key is left out of the count, so this object still has one case. An object with
    // note alone has none, and it fails with the same message as one naming both cases.
    EXPECT_EQ(ThemeChoice::fromJson(json::parse(R"({"fixed":{"_0":"builtin.nord"},"note":1})")),
              ThemeChoice::fixed(nord));
    for (const char *text :
         {"{}", R"({"note":1})",
          R"({"fixed":{"_0":"builtin.nord"},"matchSystem":{"dark":"a","light":"b"}})"}) {
        EXPECT_EQ(decodingMessage(text), "Invalid number of keys found, expected one.") << text;
    }
    // The loop above has shown that an empty object throws, so this part looks just at the kind of
    // error.
    try {
        ThemeChoice::fromJson(json::parse("{}"));
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
    }
    // In order: a missing light id, a missing _0, a string in place of the inner object, a number
    // as id, and an array at the top level.
    for (const char *text : {R"({"matchSystem":{"dark":"builtin.nord"}})", R"({"fixed":{}})",
                             R"({"fixed":"builtin.nord"})", R"({"fixed":{"_0":3}})", "[]"}) {
        EXPECT_THROW(ThemeChoice::fromJson(json::parse(text)), DecodingError) << text;
    }
}

TEST(ThemeChoiceTest, ComparesCaseAndIds) {
    // The dark id comes first in matchSystem, so this is the default pair with its sides
    // exchanged.
    ThemeChoice swapped = ThemeChoice::matchSystem(ThemeID::builtIn("corvane-light"),
                                                   ThemeID::builtIn("corvane-dark"));
    EXPECT_NE(swapped, ThemeChoice::systemDefault());
    // Both would give Nord in light and dark mode, yet they are different choices and must stay
    // distinguishable.
    EXPECT_NE(ThemeChoice::fixed(nord), ThemeChoice::matchSystem(nord, nord));
    std::hash<ThemeChoice> hash;
    EXPECT_EQ(hash(ThemeChoice::fixed(nord)), hash(ThemeChoice::fixed(ThemeID("builtin.nord"))));
    EXPECT_NE(hash(ThemeChoice::fixed(nord)), hash(ThemeChoice::matchSystem(nord, nord)));
}

TEST_F(ThemeLibraryTest, ListsBuiltInThemesFirstAndLetThemShadowCustomOnes) {
    auto all = library.all();
    // Eight presets plus the two custom themes. This is an ASSERT because the indexing below would
    // run past a shorter list.
    ASSERT_EQ(all.size(), 10u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(all[i], TerminalTheme::presets()[i]);
    EXPECT_EQ(all[8], mine);
    EXPECT_EQ(all[9], yours);

    EXPECT_EQ(library.theme(ThemeID("custom.yours")), yours);
    EXPECT_EQ(library.theme(deleted), std::nullopt);
    // A custom theme may carry a built-in id, but the lookup finds the preset before it.
    library.custom.push_back(customTheme("builtin.nord", "Fake Nord"));
    EXPECT_EQ(library.theme(nord), TerminalTheme::nord());
}

TEST_F(ThemeLibraryTest, ResolvesAChoiceOrFallsBackToTheDefaultPair) {
    struct Case {
        ThemeChoice choice;
        bool dark;
        TerminalTheme expected;
    };
    // A fixed choice ignores the dark flag unless its theme is missing, and then the flag picks a
    // side of the default pair. In matchSystem just the side in use matters: with nord for dark
    // and a missing light theme, light mode gives Corvane Light.
    std::vector<Case> cases{
        {ThemeChoice::fixed(deleted), true, TerminalTheme::corvaneDark()},
        {ThemeChoice::fixed(deleted), false, TerminalTheme::corvaneLight()},
        {ThemeChoice::fixed(nord), false, TerminalTheme::nord()},
        {ThemeChoice::fixed(mine.id), true, mine},
        {ThemeChoice::matchSystem(nord, mine.id), true, TerminalTheme::nord()},
        {ThemeChoice::matchSystem(nord, mine.id), false, mine},
        {ThemeChoice::matchSystem(nord, deleted), false, TerminalTheme::corvaneLight()},
        {ThemeChoice::systemDefault(), true, TerminalTheme::corvaneDark()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(library.resolve(c.choice, c.dark).name, c.expected.name)
            << json::dump(c.choice.toJson()) << " dark " << c.dark;
    }
}

TEST_F(ThemeLibraryTest, ResolvesATerminalInOrderOfPrecedencePassingOverMissingThemes) {
    UserProjectID a("project-a"), b("project-b"), c("project-c");
    SessionKey key = session("s1");
    ProjectKey worktree = folder("/src/app-fix"), repository = folder("/src/app");
    // Captures by reference, so each call sees the library as the preceding lines left it. The
    // steps below add assignments from the weakest level to the strongest.
    auto resolve = [&] { return library.resolve(key, {a, b}, worktree, repository, true).name; };

    EXPECT_EQ(resolve(), "Dracula"); // the app choice
    library.setTheme(ThemeID::builtIn("gruvbox-dark"), repository);
    EXPECT_EQ(resolve(), "Gruvbox Dark");
    // The worktree outranks the repository, but its theme is missing, so the repository's Gruvbox
    // Dark still applies. Falling straight back to the app choice would give Dracula.
    library.setTheme(deleted, worktree);
    EXPECT_EQ(resolve(), "Gruvbox Dark");
    library.setTheme(ThemeID::builtIn("solarized-dark"), worktree);
    EXPECT_EQ(resolve(), "Solarized Dark");
    // Project a comes first in the list but names a missing theme, so b decides. Project c has a
    // valid theme and no effect, because the call does not list it.
    library.userProjects.insert_or_assign(a, deleted);
    library.userProjects.insert_or_assign(b, yours.id);
    library.userProjects.insert_or_assign(c, nord);
    EXPECT_EQ(resolve(), "Yours");
    library.sessions.insert_or_assign(key, deleted);
    EXPECT_EQ(resolve(), "Yours");
    library.sessions.insert_or_assign(key, mine.id);
    EXPECT_EQ(resolve(), "Mine");

    // Without a session, folders or user projects only the app choice is left.
    EXPECT_EQ(library.resolve(std::nullopt, {}, std::nullopt, std::nullopt, false).name, "Dracula");
    // The order of the list decides between two valid projects, not the order of the map: c comes
    // before b here, so Nord wins over Yours.
    EXPECT_EQ(library.resolve(std::nullopt, {c, b}, std::nullopt, std::nullopt, false).name,
              "Nord");
}

TEST_F(ThemeLibraryTest, FindsTheFirstUserProjectWithAnExistingTheme) {
    UserProjectID a("a"), b("b"), none("none");
    library.userProjects.insert_or_assign(a, deleted);
    library.userProjects.insert_or_assign(b, yours.id);
    // One project has no assignment and the next names a missing theme; both are passed over. The
    // result reports the project too, so a caller can tell where the theme came from.
    auto found = library.userProjectTheme({none, a, b});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->project, b);
    EXPECT_EQ(found->theme, yours);
    EXPECT_EQ(library.userProjectTheme({none, a}), std::nullopt);
    EXPECT_EQ(library.userProjectTheme({}), std::nullopt);
}

TEST_F(ThemeLibraryTest, KeepsFolderAssignmentsByKeyTextAndReportsThemUnchecked) {
    MachineID machine = *MachineID::fromRawValue("0123456789ab");
    ProjectKey local = folder("/src/app");
    ProjectKey remote = ProjectKey::withCanonicalPath(machine, "/src/app");
    EXPECT_EQ(ThemeLibrary::projectKey(local), "/src/app");
    // The machine prefix keeps equal paths on two machines apart, which is why the assignment to
    // the remote folder below leaves the local one without a theme.
    EXPECT_EQ(ThemeLibrary::projectKey(remote), "0123456789ab:/src/app");

    library.setTheme(deleted, remote);
    // The stored id comes back although no theme has it. Resolving would skip it, but this query
    // reports the assignment as it is.
    EXPECT_EQ(library.explicitTheme(remote), deleted);
    EXPECT_EQ(library.explicitTheme(local), std::nullopt);
    EXPECT_EQ(library.projects().at("0123456789ab:/src/app"), deleted);
    // Setting nullopt erases the entry, so the map ends up empty instead of holding a blank
    // assignment.
    library.setTheme(std::nullopt, remote);
    EXPECT_EQ(library.explicitTheme(remote), std::nullopt);
    EXPECT_TRUE(library.projects().empty());

    // A folder name in decomposed form finds the assignment made with the composed one.
    library.setTheme(nord, folder("/src/caf\xC3\xA9"));
    EXPECT_EQ(library.explicitTheme(folder("/src/cafe\xCC\x81")), nord);

    library.sessions.insert_or_assign(session("s"), deleted);
    EXPECT_EQ(library.explicitTheme(session("s")), deleted);
    EXPECT_EQ(library.explicitTheme(session("t")), std::nullopt);
}

TEST_F(ThemeLibraryTest, ForgetsAThemeAndEveryAssignmentNamingIt) {
    UserProjectID a("a"), b("b");
    library.sessions = {{session("1"), mine.id}, {session("2"), nord}};
    library.setTheme(mine.id, folder("/x"));
    library.setTheme(nord, folder("/y"));
    library.userProjects = {{a, mine.id}, {b, nord}};
    // The app choice names the theme about to be forgotten, to show that forget() leaves it in
    // place. It then resolves to the default pair, here the dark side.
    library.appChoice = ThemeChoice::fixed(mine.id);

    library.forget(mine.id);
    EXPECT_EQ(library.custom, std::vector<TerminalTheme>{yours});
    EXPECT_EQ(library.sessions, (ThemeLibrary::SessionThemes{{session("2"), nord}}));
    EXPECT_EQ(library.projects(), (ThemeLibrary::ProjectThemes{{"/y", nord}}));
    EXPECT_EQ(library.userProjects, (ThemeLibrary::UserProjectThemes{{b, nord}}));
    EXPECT_EQ(library.appChoice, ThemeChoice::fixed(mine.id));
    EXPECT_EQ(library.resolve(library.appChoice, true), TerminalTheme::corvaneDark());

    // A preset cannot be removed: its assignments go, but the theme itself can still be looked up.
    library.forget(nord);
    EXPECT_EQ(library.custom, std::vector<TerminalTheme>{yours});
    EXPECT_TRUE(library.sessions.empty() && library.projects().empty() &&
                library.userProjects.empty());
    EXPECT_EQ(library.theme(nord), TerminalTheme::nord());
}

TEST_F(ThemeLibraryTest, ComparesAllFields) {
    ThemeLibrary copy = library;
    EXPECT_EQ(copy, library);
    EXPECT_EQ(std::hash<ThemeLibrary>{}(copy), std::hash<ThemeLibrary>{}(library));
    copy.setTheme(nord, folder("/x"));
    EXPECT_NE(copy, library);
    ThemeLibrary reordered = library;
    // The order of the custom themes belongs to the library's value, as it sets the order in which
    // all() lists them.
    std::swap(reordered.custom[0], reordered.custom[1]);
    EXPECT_NE(reordered, library);
    ThemeLibrary rechosen = library;
    rechosen.appChoice = ThemeChoice::systemDefault();
    EXPECT_NE(rechosen, library);
}
