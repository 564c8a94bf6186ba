#include "CorvaneUI/Files/SymbolicLink.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(SymbolicLink, ATargetIsWordedFromTheRootThenTheHomeThenWhole) {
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
        EXPECT_EQ(SymbolicLink::target(c.resolved, roots, home), c.worded) << c.resolved;
    EXPECT_EQ(SymbolicLink::target("/etc/hosts", {}, ""), "/etc/hosts");
}

TEST(SymbolicLink, TheHelpNamesTheLinkAndWhereEditsGo) {
    EXPECT_EQ(SymbolicLink::help("config", "~/dotfiles/config"),
              "\u201C"
              "config"
              "\u201D is a link to ~/dotfiles/config. Edits are saved to "
              "~/dotfiles/config.");
}

} // namespace
} // namespace corvane::ui
