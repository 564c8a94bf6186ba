#include "CorvaneCore/Files/SymbolicLink.h"
#include "FilesFixture.h"

#include <optional>
#include <string>
#include <vector>

using namespace corvane::core;
using SymbolicLinkTest = corvane::core::testing::FilesTest;

namespace {

TEST_F(SymbolicLinkTest, ALinkIsWordedFromTheRootThenTheHomeFolderElseAbsolutely) {
    write("app/src/a.txt");
    write("home/notes/n.md");
    write("elsewhere/e.txt");
    folder("home");
    link("app/in-root", "src/a.txt");
    link("app/to-home", at("home"));
    link("app/to-notes", at("home/notes/n.md"));
    link("app/to-elsewhere", at("elsewhere/e.txt"));
    link("app/to-root", at("app"));
    link("app/dangling", "gone/later.txt");
    link("app-link", at("app"));
    link("home-link", at("home"));
    const struct {
        std::string link;
        std::optional<std::string> root;
        std::optional<std::string> worded;
    } cases[] = {
        {"app/in-root", at("app"), "src/a.txt"},
        // A root reached through a link matches by its canonical form.
        {"app/in-root", at("app-link"), "src/a.txt"},
        {"app/in-root", at("app/"), "src/a.txt"},
        {"app/to-home", at("app"), "~"},
        {"app/to-notes", at("app"), "~/notes/n.md"},
        {"app/to-elsewhere", at("app"), at("elsewhere/e.txt")},
        {"app/in-root", std::nullopt, at("app/src/a.txt")},
        // The root itself is not inside it.
        {"app/to-root", at("app"), at("app")},
        // A dangling link still says where its edits would go.
        {"app/dangling", at("app"), "gone/later.txt"},
        // Standardized by text before it is looked at.
        {"app/src/../in-root", at("app"), "src/a.txt"},
        // Not links: the file itself, a file behind a linked folder, nothing there.
        {"app/src/a.txt", at("app"), std::nullopt},
        {"app-link/src/a.txt", at("app"), std::nullopt},
        {"app/missing", at("app"), std::nullopt},
    };
    for (const auto &one : cases) {
        const std::optional<std::filesystem::path> base =
            one.root ? std::optional<std::filesystem::path>(*one.root) : std::nullopt;
        // The home folder is given through a link too: it is compared canonically.
        EXPECT_EQ(SymbolicLink::target(at(one.link), base, at("home-link")), one.worded)
            << one.link;
    }
}

// The wording alone, over paths resolved elsewhere.
TEST(SymbolicLinkWordingTest, TriesTheRootKeysInOrderThenTheHomeAndMatchesOnlyAtAFolderBoundary) {
    const std::vector<std::string> roots = {"/data/work/app", "/home/ada/app"};
    const std::string home = "/home/ada";
    struct Case {
        std::string resolved;
        std::string worded;
    } cases[] = {
        {"/data/work/app/src/a.txt", "src/a.txt"},
        // The root as given stands in when the canonical form does not match.
        {"/home/ada/app/lib/b.c", "lib/b.c"},
        // The root itself is no path inside it: home words it.
        {"/home/ada/app", "~/app"},
        {"/data/work/app", "/data/work/app"},
        // A name that only begins like the root is not inside it.
        {"/data/work/app2/x", "/data/work/app2/x"},
        {"/home/ada", "~"},
        {"/home/ada/notes/todo.md", "~/notes/todo.md"},
        {"/home/adam/x", "/home/adam/x"},
        {"/etc/hosts", "/etc/hosts"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SymbolicLink::worded(c.resolved, roots, home), c.worded) << c.resolved;
    EXPECT_EQ(SymbolicLink::worded("/etc/hosts", {}, ""), "/etc/hosts");
}

TEST(SymbolicLinkHelpTest, SaysWhereTheLinkLeadsAndWhereEditsGo) {
    EXPECT_EQ(SymbolicLink::help("a.txt", "src/b.txt"),
              "\u201Ca.txt\u201D is a link to src/b.txt. Edits are saved to src/b.txt.");
}

} // namespace
