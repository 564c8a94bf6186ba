/*
 * Checks the pure part of the sidebar, which turns a filter into the text of an empty list and
 * grouped sessions into a flat list of items, with no window or widgets. Each test fills a
 * ListInputs with groups and callbacks, calls items() once per case and compares the keys, then
 * the fields of the items. The callbacks stand for what the window would answer: which folders are
 * collapsed, which have earlier sessions, which computer has a badge. The last test guards the
 * equality of items, on which the view relies to find the rows that changed.
 */
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::folder;
using testing::summary;
using testing::SummarySpec;
namespace list = SessionListPresentation;

// The widest filter the tests start from: both agents and no folder, computer or other
// restriction. Each case changes one field of it, so a differing placeholder can be put down to
// that field.
SessionFilter everything() {
    return SessionFilter({ProviderID::claudeCode, ProviderID::codex}, std::nullopt, std::nullopt,
                         false, false, false, false, false, SessionFilter::Sort::lastActivity, true,
                         std::nullopt);
}

TEST(SessionListPresentation, ThePlaceholderSaysWhyTheListIsEmpty) {
    // Works on a fresh filter each time and returns it, so no case sees the edit of another.
    auto narrowed = [](auto edit) {
        SessionFilter filter = everything();
        edit(filter);
        return filter;
    };
    // The title hangs on two things in order: while the sessions are not settled the list says it
    // is reading, whatever the filter; once settled, the filter decides between "No sessions yet"
    // and "No sessions". The first case narrows the filter as well, to show that reading wins.
    struct Case {
        const char *what;
        SessionFilter filter;
        bool settled;
        std::string title;
    } cases[] = {
        {"still reading", narrowed([](auto &f) { f.pinnedOnly = true; }), false,
         "Reading your sessions…"},
        {"nothing at all", everything(), true, "No sessions yet"},
        {"archived shown is no narrowing", narrowed([](auto &f) { f.showArchived = true; }), true,
         "No sessions yet"},
        {"one agent", narrowed([](auto &f) { f.providers = {ProviderID::codex}; }), true,
         "No sessions"},
        {"this computer only", narrowed([](auto &f) { f.machine = MachineScope::thisMac(); }), true,
         "No sessions"},
        {"one folder", narrowed([](auto &f) { f.project = ProjectKey::local("/home/ada/shop"); }),
         true, "No sessions"},
        {"pinned only", narrowed([](auto &f) { f.pinnedOnly = true; }), true, "No sessions"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(list::placeholder({c.filter, c.settled}).title, c.title) << c.what;
    // With nothing narrowed there is no filter to blame, so the text tells how to start a session
    // instead.
    EXPECT_EQ(list::placeholder({everything(), true}).description,
              "Start one with Ctrl+Shift+N. Claude Code and Codex sessions on this computer "
              "appear here too.");
    // The third value decides whether the way to search everything is offered. The next check is
    // the same case with false, where only the advice on filters is left.
    EXPECT_EQ(
        list::placeholder({narrowed([](auto &f) { f.pinnedOnly = true; }), true, true}).description,
        "Change the filters, or search everything with Ctrl+Shift+K.");
    EXPECT_EQ(list::placeholder({narrowed([](auto &f) { f.pinnedOnly = true; }), true, false})
                  .description,
              "Change the filters.");
}

TEST(SessionListPresentation, GroupsBecomeHeadersWithTheirRowsWhileExpanded) {
    // As the store gives folders: with their directory mark.
    ProjectRef worktree = folder("/home/ada/shop-paging/");
    // The folder's own git directory lies under the main folder's, and the common directory is the
    // main folder's itself. This pair of paths is what marks it as a worktree of shop.
    worktree.gitDirectory = "/home/ada/shop/.git/worktrees/shop-paging";
    worktree.commonGitDirectory = "/home/ada/shop/.git";
    ProjectRef missing = folder("/home/ada/gone");
    missing.isMissing = true;
    const auto a = summary(SummarySpec("claude:a").in(folder("/home/ada/shop")));
    const auto b = summary(SummarySpec("claude:b").in(worktree));
    const auto c = summary(SummarySpec("codex:c").in(missing));
    const auto d = summary(SummarySpec("codex:d"));
    // The four sessions fall into four groups: the main folder, its worktree, the missing folder,
    // and the group for d, which has no folder at all.
    std::vector<ProjectGroup> groups = ProjectGroup::group({a, b, c, d});
    // The worktree's tie to its main folder, as the grouping makes it when both are listed.
    for (ProjectGroup &group : groups)
        if (group.id == worktree.key())
            group.worktreeOf = ProjectKey::local("/home/ada/shop");

    list::ListInputs inputs;
    inputs.groups = groups;
    // Only the missing folder is collapsed, so one run shows both forms: three headers followed by
    // their rows and one header alone.
    inputs.isCollapsed = [&](const ProjectKey &key) { return key == missing.key(); };
    const auto items = list::items(inputs);

    std::vector<std::string> keys;
    for (const auto &item : items)
        keys.push_back(item->key);
    // The expected keys are built from the groups in the order the grouping gave them. The test
    // therefore fixes how a group is laid out, not how groups are sorted.
    std::vector<std::string> expected;
    for (const ProjectGroup &group : groups) {
        expected.push_back("group:" + group.id.rawValue());
        if (group.id != missing.key())
            for (const auto &session : group.sessions)
                expected.push_back(session.key().rawValue());
    }
    EXPECT_EQ(keys, expected);

    for (const auto &pointer : items) {
        const SessionListItem &item = *pointer;
        if (item.kind == SessionListItem::Kind::session) {
            // A row in a worktree's group stands in by 14 and the others by 0. Session c does not
            // come up here, since its folder is collapsed.
            EXPECT_EQ(item.inset, item.key == "claude:b" ? 14 : 0) << item.key;
            EXPECT_TRUE(item.row.inputs().isListRow);
            EXPECT_FALSE(item.row.at(Date{}).isButton) << "rows of the list are list rows";
            continue;
        }
        if (item.group == worktree.key()) {
            EXPECT_TRUE(item.isWorktree);
            // The folder was given with a slash at its end, and the title must still be its last
            // name and not an empty one.
            EXPECT_EQ(item.title, "shop-paging");
        } else if (item.group == missing.key()) {
            EXPECT_TRUE(item.folderMissing);
            EXPECT_FALSE(item.isExpanded);
            EXPECT_EQ(item.help, "/home/ada/gone");
        } else if (item.group == ProjectGroup::noProjectID()) {
            // Without a folder there is no path to name, so this group has a fixed title and its
            // help explains the reason.
            EXPECT_EQ(item.title, "No folder");
            EXPECT_EQ(item.help, "Sessions whose folder could not be resolved");
        }
    }
}

// A folder on a remote computer names the computer's badge on its header and in its help; a
// folder here asks for none.
TEST(SessionListPresentation, ARemoteGroupsHeaderCarriesItsComputersBadge) {
    ProjectRef remote = folder("/srv/shop");
    remote.machine = MachineID::fromIdentity("studio");
    const auto a = summary(SummarySpec("claude:a").in(remote));
    const auto b = summary(SummarySpec("claude:b").in(folder("/home/ada/notes")));
    std::vector<std::optional<MachineID>> asked;
    list::ListInputs inputs;
    inputs.groups = ProjectGroup::group({a, b});
    // The callback notes each machine it is asked for and then dereferences it, so it counts on
    // being asked only for folders that have one.
    inputs.machineBadge = [&](const std::optional<MachineID> &machine) {
        asked.push_back(machine);
        return std::optional<MachineBadge>(MachineBadge(
            *machine, "studio", "server.rack", MachineBadge::Look::plain, "", std::nullopt));
    };
    for (const auto &item : list::items(inputs)) {
        if (item->kind != SessionListItem::Kind::groupHeader)
            continue;
        if (item->group == remote.key()) {
            ASSERT_TRUE(item->machine);
            EXPECT_EQ(item->machine->name, "studio");
            // The help puts the computer's name before the path, so equal paths on two computers
            // can be told apart.
            EXPECT_EQ(item->help, "studio: /srv/shop");
        } else {
            EXPECT_FALSE(item->machine) << item->key;
        }
    }
    // One entry means the badge was asked for once, for the remote folder, and not at all for the
    // local one.
    EXPECT_EQ(asked, (std::vector<std::optional<MachineID>>{remote.machine}));
}

TEST(SessionListPresentation, EarlierFoldsStandUnderTheirGroupAndAtTheEnd) {
    const auto a1 = summary(SummarySpec("claude:a1").in(folder("/home/ada/shop")));
    const auto a2 = summary(SummarySpec("claude:a2").in(folder("/home/ada/shop")));
    const auto a3 = summary(SummarySpec("claude:a3").in(folder("/home/ada/shop")));
    const auto b1 = summary(SummarySpec("claude:b1").in(folder("/home/ada/notes")));
    const ProjectKey shop = ProjectKey::local("/home/ada/shop");
    const ProjectKey notes = ProjectKey::local("/home/ada/notes");
    const std::string earlier = "earlier:" + shop.rawValue();
    const std::string shopHeader = "group:" + shop.rawValue();
    const std::string notesHeader = "group:" + notes.rawValue();

    // The two folds are opened separately, so a mistake that ties one to the other shows up as a
    // wrong list of keys.
    struct Case {
        std::string name;
        bool earlierOpen, foldersOpen;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"both folds closed", false, false, {shopHeader, "claude:a1", earlier, "earlier-folders"}},
        {"the group's fold open: its earlier rows follow the fold",
         true,
         false,
         {shopHeader, "claude:a1", earlier, "claude:a2", "claude:a3", "earlier-folders"}},
        {"the folders' fold open",
         false,
         true,
         {shopHeader, "claude:a1", earlier, "earlier-folders", notesHeader, "claude:b1"}},
    };
    for (const Case &c : cases) {
        list::ListInputs inputs;
        // As the window lays a group out: the current sessions, then the earlier ones when open.
        std::vector<SessionSummary> shown{a1};
        // The group holds the earlier sessions only while its fold is open. Their number is given
        // apart from them, as the 2 in the fold below, because a closed fold has to show a count
        // of rows it was not handed.
        if (c.earlierOpen)
            shown.insert(shown.end(), {a2, a3});
        inputs.groups = ProjectGroup::group(shown);
        // With the fold open the group has three sessions and a count of 2, so the last two belong
        // under the fold: a1, the fold, then a2 and a3. Other groups answer nullopt and get no
        // fold.
        inputs.earlier = [&](const ProjectKey &key) -> std::optional<list::EarlierFold> {
            if (key != shop)
                return std::nullopt;
            return list::EarlierFold{2, c.earlierOpen, SessionState::running()};
        };
        // The dormant folders are handed over in each case, and it is the open state of their fold
        // that decides whether notes and b1 are listed after it.
        inputs.dormant = ProjectGroup::group({b1});
        inputs.earlierFolders = list::EarlierFold{1, c.foldersOpen, std::nullopt};
        inputs.isCollapsed = [](const ProjectKey &) { return false; };
        const auto items = list::items(inputs);
        std::vector<std::string> keys;
        for (const auto &item : items)
            keys.push_back(item->key);
        EXPECT_EQ(keys, c.keys) << c.name;

        for (const auto &pointer : items) {
            const SessionListItem &item = *pointer;
            if (item.kind == SessionListItem::Kind::earlier) {
                EXPECT_EQ(item.title, "Earlier");
                EXPECT_EQ(item.count, 2);
                // The mark is what the callback gave. It is checked with the fold open and closed,
                // so it does not depend on the rows being drawn.
                EXPECT_EQ(item.mark, SessionState::running());
                EXPECT_EQ(item.inset, 18) << "past the rows' own edge";
                // The spoken value joins the count and the state, so the ending has to change with
                // the case while the count stays at 2.
                EXPECT_EQ(list::foldValue(item),
                          "2 sessions you haven\u2019t used in your last 7 working days, " +
                              std::string(c.earlierOpen ? "expanded" : "collapsed"))
                    << c.name;
            } else if (item.kind == SessionListItem::Kind::earlierFolders) {
                EXPECT_EQ(item.title, "Earlier Folders");
                EXPECT_EQ(item.help, "1 folder with nothing used in your last 7 working days");
                EXPECT_FALSE(item.mark);
            }
        }
    }

    // A fold that holds nothing draws no row.
    list::ListInputs inputs;
    inputs.groups = ProjectGroup::group({a1});
    inputs.earlierFolders = list::EarlierFold{0, false, std::nullopt};
    // What is left is the header of shop and the row of a1. A fold with a count of 0 adds neither
    // a row nor a gap.
    EXPECT_EQ(list::items(inputs).size(), 2u);

    // In a worktree's group the fold stands in by the rows' own 14 points as well.
    inputs.groups.front().worktreeOf = notes;
    inputs.earlier = [](const ProjectKey &) -> std::optional<list::EarlierFold> {
        return list::EarlierFold{2, false, std::nullopt};
    };
    std::vector<int> insets;
    for (const auto &item : list::items(inputs))
        if (item->kind != SessionListItem::Kind::groupHeader)
            insets.push_back(item->inset);
    // The row keeps the 14 of a worktree and the fold adds its own 18 to it, 14 + 18 = 32, so it
    // stays as far past the rows as in an ordinary folder.
    EXPECT_EQ(insets, (std::vector<int>{14, 32}));
}

// The list is handed over again on every change and only the drawn rows are presented: two
// lists from the same inputs must compare equal whichever of their rows were drawn, and at
// whichever moment, or every delivery would tell the view that every row changed.
TEST(SessionListPresentation, ListsFromTheSameInputsAreEqualWhicheverRowsWereDrawn) {
    // A fixed moment instead of the clock's, so that the relative times come out the same on each
    // run.
    const Date now = Date(std::chrono::seconds(2'000'000'000));
    const auto a = summary(SummarySpec("claude:a")
                               .named("Fix the login")
                               .in(folder("/home/ada/shop"))
                               .active(now - std::chrono::minutes(5)));
    const auto b = summary(SummarySpec("claude:b").named("Paging").in(folder("/home/ada/shop")));
    // Builds everything anew on each call, including a separate shared object of inputs per row.
    // Two lists can then be equal only if the items compare what the inputs hold and not the
    // pointers to them.
    auto listOf = [](std::vector<SessionSummary> sessions, bool running) {
        list::ListInputs inputs;
        inputs.groups = ProjectGroup::group(sessions);
        inputs.rowInputs = [running](const SessionSummary &session) {
            SessionRowInputs row{session};
            // The flag reaches b alone, so a list made with running set must differ in the second
            // session's row and nowhere else.
            row.isRunning = running && session.key().rawValue() == "claude:b";
            return std::make_shared<const SessionRowInputs>(std::move(row));
        };
        return list::items(inputs);
    };
    const auto shown = listOf({a, b}, false);
    // Index 0 is the folder's header, 1 is session a and 2 is session b, which is how the checks
    // below address them.
    ASSERT_EQ(shown.size(), 3u);
    // Drawing a row presents it; its presentation is what the row shows.
    EXPECT_EQ(shown[1]->row.at(now).title, "Fix the login");
    // These calls also leave a's row drawn in this list, while the lists it is compared with below
    // have no row drawn. Equality must not notice that.
    EXPECT_EQ(shown[1]->row.at(now).help, presentation::rowHelp(a));
    EXPECT_EQ(shown[1]->row.at(now).timeText, RelativeTime::string(a.lastActivityAt(), now));

    // Which of the two rows compare equal to the shown ones.
    struct Case {
        const char *what;
        SessionListItems next;
        bool firstEqual, secondEqual;
    } cases[] = {
        {"the same inputs", listOf({a, b}, false), true, true},
        {"the second row runs now", listOf({a, b}, true), true, false},
        {"the second session was renamed", listOf({a, b.renamed("Paging, again")}, false), true,
         false},
    };
    // Each list is compared row by row with the shown one. One differing row must not make its
    // neighbour differ, or a single run would redraw the whole folder.
    for (const Case &c : cases) {
        ASSERT_EQ(c.next.size(), 3u) << c.what;
        EXPECT_EQ(*c.next[1] == *shown[1], c.firstEqual) << c.what;
        EXPECT_EQ(*c.next[2] == *shown[2], c.secondEqual) << c.what;
    }
    // A row read at a later moment tells its time anew.
    const Date later = now + std::chrono::hours(3);
    // a was active five minutes before now, so three hours later its age is 3 hours and 5 minutes.
    // The same row must give the new text, and the check after this one makes sure it is not the
    // text kept from the earlier drawing.
    EXPECT_EQ(shown[1]->row.at(later).timeText, RelativeTime::string(a.lastActivityAt(), later));
    EXPECT_NE(shown[1]->row.at(later).timeText, RelativeTime::string(a.lastActivityAt(), now));
}

} // namespace
} // namespace corvane::ui
