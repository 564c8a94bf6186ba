/*
 * Checks the bookkeeping of editor tabs on plain values, without opening any file. A location
 * turns into the key under which its file is looked up, and a group keeps three things in step:
 * the order in the strip, the order of use and the tab in front. The tests build a group from
 * letters, change it through the group's own methods and read both orders back as strings, so a
 * single expectation shows a whole order.
 */
#include "CorvaneUI/Files/Editor/EditorTab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

// A group of tabs named by letters, in strip order; the last named is in front, and `used`
// runs from the front tab back through the strip.
struct Group {
    EditorTabGroup tabs;
    std::vector<Uuid> ids;

    explicit Group(const std::string &names) {
        for (const char name : names) {
            EditorTab tab;
            tab.id = Uuid::random();
            tab.location = FileLocation{std::nullopt, std::string("/p/") + name};
            tab.fileKey = FileKey{std::nullopt, tab.location.path};
            ids.push_back(tab.id);
            tabs.files.push_back(std::move(tab));
            // Selecting each tab as it is added puts it at the head of the order of use, so "abcd"
            // starts with strip "abcd", use "dcba" and d in front.
            tabs.select(ids.back());
        }
    }
    // The ids stay in the order of creation, so a letter still names its tab after a move or a
    // removal. Names must run from 'a' without gaps, since 'c' means index 2.
    Uuid operator[](char name) const { return ids.at(name - 'a'); }
    char nameOf(const Uuid &id) const {
        return static_cast<char>('a' + (std::find(ids.begin(), ids.end(), id) - ids.begin()));
    }
    std::string strip() const {
        std::string names;
        for (const EditorTab &tab : tabs.files)
            names += nameOf(tab.id);
        return names;
    }
    std::string used() const {
        std::string names;
        for (const Uuid &id : tabs.used)
            names += nameOf(id);
        return names;
    }
};

TEST(EditorTab, TheKeyOfAnOpenedLocationComesFromItsTextAlone) {
    const MachineID far = *MachineID::fromRawValue("0123456789ab");
    const struct {
        FileLocation opened;
        FileKey key;
    } cases[] = {
        {{std::nullopt, "/p/src/./a.txt"}, {std::nullopt, "/p/src/a.txt"}},
        {{std::nullopt, "/p/src/../a.txt"}, {std::nullopt, "/p/a.txt"}},
        {{std::nullopt, "/p/folder/"}, {std::nullopt, "/p/folder"}},
        // Another computer's paths are its own: only the trailing "/" goes.
        {{far, "/p/src/../a.txt"}, {far, "/p/src/../a.txt"}},
        {{far, "/p/folder/"}, {far, "/p/folder"}},
    };
    for (const auto &one : cases)
        EXPECT_EQ(EditorTab::keyFor(one.opened), one.key) << one.opened.path;
}

TEST(EditorTabGroup, MovingATabPutsItAtTheIndexTheTargetHad) {
    const struct {
        char moved, target;
        const char *strip;
    } cases[] = {
        {'a', 'c', "bcad"}, // rightwards
        {'d', 'b', "adbc"}, // leftwards
        {'b', 'b', "abcd"}, // onto itself
    };
    // The index is the one the target had before the move: a onto c goes to index 2 and gives
    // "bcad", d onto b goes to index 1 and gives "adbc".
    for (const auto &move : cases) {
        Group group("abcd");
        group.tabs.move(group[move.moved], group[move.target]);
        EXPECT_EQ(group.strip(), move.strip) << move.moved << " onto " << move.target;
        EXPECT_EQ(group.used(), "dcba") << "moving changes no order of use";
    }
    Group group("ab");
    group.tabs.move(group['a'], Uuid::random());
    EXPECT_EQ(group.strip(), "ab") << "a target not in the group moves nothing";
}

TEST(EditorTabGroup, RemovingTheFrontTabBringsTheMostRecentlyUsedForward) {
    Group group("abcd");
    group.tabs.select(group['b']); // used: b d c a
    // With b gone, d heads the order of use, while b's neighbours in the strip were a and c, so
    // only the order of use can bring d forward.
    group.tabs.remove(group['b']);
    EXPECT_EQ(group.strip(), "acd");
    EXPECT_EQ(group.tabs.selected, group['d']) << "not the neighbour in the strip";
    EXPECT_EQ(group.used(), "dca");

    group.tabs.remove(group['a']);
    EXPECT_EQ(group.tabs.selected, group['d']) << "a tab behind leaves the front alone";
    EXPECT_EQ(group.used(), "dc");
}

TEST(EditorTabGroup, AReplacedTabKeepsItsPlaceInTheStripTheOrderOfUseAndTheFront) {
    Group group("abc");
    group.tabs.select(group['a']); // used: a c b
    EditorTab fresh;
    fresh.id = Uuid::random();
    fresh.fileKey = FileKey{std::nullopt, "/p/new"};
    // Tab a is first in the strip, in front and first in use, so this one call shows the new id
    // taking over in all three.
    group.tabs.replace(group['a'], fresh);
    ASSERT_EQ(group.tabs.files.size(), 3u);
    EXPECT_EQ(group.tabs.files.front().id, fresh.id);
    EXPECT_EQ(group.tabs.selected, fresh.id);
    EXPECT_EQ(group.tabs.used.front(), fresh.id);
    EXPECT_EQ(group.tabs.front()->fileKey, fresh.fileKey);
    EXPECT_EQ(group.tabs.find(group['a']), nullptr);

    group.tabs.replace(Uuid::random(), EditorTab{});
    EXPECT_EQ(group.tabs.files.size(), 3u) << "an unknown tab is replaced by nothing";
}

TEST(EditorTabGroup, AFileIsFoundInTheFirstTabShowingItInStripOrder) {
    Group group("abc");
    // Tabs a and c now share one key and c comes to the front, so a search that preferred the
    // front tab would return c.
    group.tabs.files[2].fileKey = group.tabs.files[0].fileKey;
    group.tabs.select(group['c']);
    const EditorTab *found = group.tabs.find(FileKey{std::nullopt, "/p/a"});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, group['a']) << "not the front tab showing the same file";
    EXPECT_EQ(group.tabs.find(FileKey{std::nullopt, "/p/z"}), nullptr);
}

} // namespace
} // namespace corvane::ui::testing
