/*
 * Checks which differences in a window's open session make two MenuState values unequal, and that
 * a change in several other parts of the state does so too. A plain struct of session fields is
 * turned into a SessionSummary, so a case can alter one field and leave the rest at their
 * defaults. The first test compares states built from the base and the altered fields; the second
 * alters a default state directly and compares it with a fresh one.
 */
#include "CorvaneUI/WindowModel/MenuState.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane::ui {
namespace {

// The defaults include a project and a conversation, so that clearing or replacing either is a
// real change.
struct SummaryFields {
    std::string key = "claude:abc";
    std::string displayName = "a session";
    std::optional<std::string> firstQuery;
    bool isPinned = false;
    bool isArchived = false;
    std::optional<std::filesystem::path> project = "/work/app";
    std::optional<std::filesystem::path> commonGitDirectory;
    std::optional<std::string> conversation = "conv-1";
    std::vector<std::string> tags;
};

// The git path is derived from the project: /work/app gives /work/app/.git. Without a project no
// ProjectRef is made and commonGitDirectory is dropped, so the worktree case relies on the default
// project. The key must parse, because the result of fromRawValue is dereferenced directly.
SessionSummary summary(const SummaryFields &f) {
    std::optional<ProjectRef> ref;
    if (f.project)
        ref = ProjectRef{*f.project,
                         f.project,
                         f.project ? std::optional(*f.project / ".git") : std::nullopt,
                         f.commonGitDirectory,
                         false,
                         std::nullopt};
    return SessionSummary(*SessionKey::fromRawValue(f.key), ProviderID::claudeCode, f.displayName,
                          SessionSummary::DisplayNameSource::firstQuery, ref, std::nullopt,
                          std::nullopt, std::nullopt, f.firstQuery, std::nullopt, std::nullopt,
                          Date{}, std::nullopt, SessionOrigin::interactive, SessionAvailability::ok,
                          f.isPinned, f.isArchived, f.tags, f.conversation, 1, {}, {});
}

TEST(MenuState, TheOpenSessionCountsOnlyThroughWhatTheMenusShow) {
    struct Case {
        const char *name;
        std::function<void(SummaryFields &)> change;
        bool equal;
    };
    // True means the two states stay equal although the sessions differ, as with a new display
    // name.
    const Case cases[] = {
        {"display name", [](auto &f) { f.displayName = "renamed"; }, true},
        {"prompt", [](auto &f) { f.firstQuery = "hello"; }, true},
        {"tags", [](auto &f) { f.tags = {"x"}; }, true},
        {"pinned", [](auto &f) { f.isPinned = true; }, false},
        {"archived", [](auto &f) { f.isArchived = true; }, false},
        {"project folder", [](auto &f) { f.project = "/work/other"; }, false},
        {"no project", [](auto &f) { f.project.reset(); }, false},
        {"worktree parent",
         [](auto &f) { f.commonGitDirectory = std::filesystem::path("/work/main/.git"); }, false},
        {"conversation", [](auto &f) { f.conversation = "conv-2"; }, false},
        {"key", [](auto &f) { f.key = "claude:other"; }, false},
    };
    const SummaryFields base;
    for (const Case &c : cases) {
        SummaryFields changed = base;
        c.change(changed);
        MenuState a, b;
        a.openSession = summary(base);
        b.openSession = summary(changed);
        EXPECT_EQ(a == b, c.equal) << c.name;
    }
    // A session against none at all must differ too, whatever the session's fields are.
    MenuState withSession, without;
    withSession.openSession = summary(base);
    EXPECT_NE(withSession, without);
}

TEST(MenuState, EveryOtherFieldCounts) {
    EXPECT_EQ(MenuState(), MenuState());
    // A lambda here has to set something other than the default value; if a default changes to
    // match it, the comparison below fails even though the field is still compared.
    const std::function<void(MenuState &)> changes[] = {
        [](auto &m) { m.files.showsHiddenFiles = false; },
        [](auto &m) { m.recentNames = {"a"}; },
        [](auto &m) { m.shells.placement = WorkspacePlacement::beside; },
        [](auto &m) { m.overview.canLeave = true; },
        [](auto &m) { m.gridTargetCount = 2; },
        [](auto &m) { m.sidebarVisible = false; },
        [](auto &m) { m.hasSessionWaitingForPerson = true; },
    };
    for (const auto &change : changes) {
        MenuState changed;
        change(changed);
        EXPECT_NE(changed, MenuState());
    }
}

} // namespace
} // namespace corvane::ui
