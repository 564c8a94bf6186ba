/*
 * Checks the text form of a window's saved state in both directions, together with the key it is
 * stored under and the one filter setting it keeps. Decoding gives either a whole state or
 * nothing: one field of the wrong type refuses everything, while unknown keys are passed over.
 * Encoding has a fixed form that is compared as exact text, so a change in key order, number
 * format or escaping fails here. Several tests decode what they encoded, which ties the two
 * directions together.
 */
#include "CorvaneUI/WindowModel/WindowState.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane::ui {
namespace {

// A refusal comes back as an empty optional, so tests must check the result before they
// dereference it.
std::optional<WindowState> decode(const std::string &text) {
    return WindowState::decoded(text);
}

TEST(WindowState, DecodesTheSmallestStateWithEveryOtherFieldAbsent) {
    auto state = decode(R"({"recent":[],"sidebarVisible":true})");
    ASSERT_TRUE(state);
    // These two fields are the only required ones, and the smallest row equals the default state.
    EXPECT_EQ(*state, WindowState::defaultState());
    EXPECT_FALSE(state->sidebarWidth);
    EXPECT_FALSE(state->filters);
    EXPECT_FALSE(state->unended);
}

TEST(WindowState, RefusesWholeValuesWithMissingOrWrongFields) {
    struct Case {
        const char *why;
        const char *text;
    };
    // Each row differs from a valid state in one place, apart from the text that is not JSON at
    // all. Being optional only excuses a field from being present: a width given as text or a card
    // size of 1.5 still refuses the whole state, and so does a fault deep inside a nested record.
    const Case cases[] = {
        {"no recent", R"({"sidebarVisible":true})"},
        {"null recent", R"({"recent":null,"sidebarVisible":true})"},
        {"no sidebar flag", R"({"recent":[]})"},
        {"recent of numbers", R"({"recent":[1],"sidebarVisible":true})"},
        {"width as text", R"({"recent":[],"sidebarVisible":true,"sidebarWidth":"wide"})"},
        {"card size with a fraction",
         R"({"recent":[],"sidebarVisible":true,"overviewCardSize":1.5})"},
        {"unknown shell placement",
         R"({"recent":[],"sidebarVisible":true,"shells":{"placement":"left"}})"},
        {"archived flag as text",
         R"({"recent":[],"sidebarVisible":true,"filters":{"showArchived":"yes"}})"},
        {"unended without tab", R"({"recent":[],"sidebarVisible":true,"unended":[{}]})"},
        {"execution without UUID",
         R"({"recent":[],"sidebarVisible":true,"unended":[{"tab":"claude:a","execution":{}}]})"},
        {"files not an object", R"({"recent":[],"sidebarVisible":true,"files":[]})"},
        {"not JSON", "{"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(decode(c.text));
    }
}

TEST(WindowState, ReadsLenientNestedRecordsAndIgnoresUnknownKeys) {
    auto state = decode(R"({"recent":["claude:a"],"sidebarVisible":false,"extra":1,
        "filters":{},"shells":{"other":true},"sidebarWidth":null,
        "unended":[{"tab":"claude:a","more":2},
                   {"tab":"claude:b","execution":{"rawValue":"0a1b2c3d-0000-4000-8000-00000000abcd"}}],
        "files":{"panelVisible":true}})");
    ASSERT_TRUE(state);
    // An empty record is not an absent one: filters read as present with archived sessions hidden,
    // and shells as present with neither part set. A null width, by contrast, reads as absent,
    // though a null "recent" would refuse the state.
    EXPECT_EQ(state->filters, WindowState::Filters(false));
    EXPECT_EQ(state->shells, WindowState::ShellLayout{});
    EXPECT_FALSE(state->sidebarWidth);
    ASSERT_TRUE(state->unended);
    ASSERT_EQ(state->unended->size(), 2u);
    EXPECT_FALSE((*state->unended)[0].execution);
    EXPECT_EQ((*state->unended)[1].execution->rawValue.uppercaseText(),
              "0A1B2C3D-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(state->overviewCardSize, std::nullopt);
    // A whole number passes as it is: 7 is kept without being limited.
    EXPECT_EQ(
        decode(R"({"recent":[],"sidebarVisible":true,"overviewCardSize":7})")->overviewCardSize, 7);
}

TEST(WindowState, WritesOnlyPresentFieldsAndReadsThemBack) {
    WindowState state;
    state.recent = {"claude:a"};
    state.sidebarVisible = false;
    state.sidebarWidth = 300;
    state.filters = WindowState::Filters(true);
    state.frame = "0 0 800 600 0 0 1920 1080";
    state.shells = WindowState::ShellLayout{WorkspacePlacement::beside, 0.5};
    state.unended = std::vector<WindowState::Unended>{{"claude:a", std::nullopt}};
    // The inner braces hold a single string and become an array of one, as the expected text
    // shows.
    state.files = OpaqueJson(Json{{"openFiles", {"/a/b"}}});
    // Keys follow a fixed order that is neither alphabetical nor the order of assignment above. A
    // whole width is written as 300.0, slashes are escaped, and fields without a value, such as
    // the font size or the missing execution, leave no key at all.
    EXPECT_EQ(state.encoded(),
              R"({"recent":["claude:a"],"sidebarVisible":false,"sidebarWidth":300.0,)"
              R"("filters":{"showArchived":true},"frame":"0 0 800 600 0 0 1920 1080",)"
              R"("files":{"openFiles":["\/a\/b"]},"shells":{"placement":"beside","fraction":0.5},)"
              R"("unended":[{"tab":"claude:a"}]})");
    EXPECT_EQ(decode(state.encoded()), state);
}

TEST(WindowState, RefusesToEncodeNumbersJsonCannotHold) {
    // Each field gets a fresh state, so an exception can come only from the one value under test.
    // The window's saving relies on this refusal to leave an earlier row untouched.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        WindowState width;
        width.sidebarWidth = bad;
        EXPECT_THROW(width.encoded(), EncodingError);
        WindowState shells;
        shells.shells = WindowState::ShellLayout{std::nullopt, bad};
        EXPECT_THROW(shells.encoded(), EncodingError);
        WindowState font;
        font.terminalFontSize = bad;
        EXPECT_THROW(font.encoded(), EncodingError);
    }
}

TEST(WindowState, ComparesFieldsInOrderButNotJsonKeyOrder) {
    auto ab = decode(R"({"recent":["a","b"],"sidebarVisible":true})");
    auto ba = decode(R"({"recent":["b","a"],"sidebarVisible":true})");
    // "recent" is a list whose order carries meaning, so swapping two entries makes a different
    // state.
    EXPECT_NE(*ab, *ba);
    auto first = decode(R"({"sidebarVisible":true,"recent":[],"files":{"x":1,"y":2}})");
    auto second = decode(R"({"files":{"y":2,"x":1},"recent":[],"sidebarVisible":true})");
    // Key order makes no difference, neither at the top level nor inside the files record.
    EXPECT_EQ(*first, *second);
}

// The file workspace's record is stored as it was given, except that every object's keys come
// back sorted: rows written before keep reading back byte for byte.
TEST(WindowState, KeepsTheFilesRecordWholeWithItsKeysSorted) {
    auto state = decode(R"({"recent":[],"sidebarVisible":true,)"
                        R"("files":{"y":{"b":[2,{"d":1,"c":0}],"a":null},"x":"\/p"}})");
    ASSERT_TRUE(state && state->files);
    // Sorting reaches objects inside arrays, but the array itself keeps its order, with 2 still
    // first. The escaped slash in the input is plain here, since it is part of the spelling and
    // not of the value.
    EXPECT_EQ(json::dump(state->files->json()),
              R"({"x":"/p","y":{"a":null,"b":[2,{"c":0,"d":1}]}})");
    // The same record is written with its slash escaped again, as in the input.
    EXPECT_EQ(state->encoded(), R"({"recent":[],"sidebarVisible":true,)"
                                R"("files":{"x":"\/p","y":{"a":null,"b":[2,{"c":0,"d":1}]}}})");
    WindowState copy = *state;
    copy.files = OpaqueJson(Json{{"x", "/q"}});
    EXPECT_NE(copy, *state);
    EXPECT_EQ(decode(state->encoded()), state);
}

TEST(WindowState, KeysThePrimaryWindowApartFromOthers) {
    EXPECT_EQ(WindowState::stateKey(WindowID::primary()), "window");
    WindowID other{*Uuid::parse("0a1b2c3d-0000-4000-8000-00000000abcd"), "claude:a"};
    EXPECT_EQ(WindowState::stateKey(other), "window.0A1B2C3D-0000-4000-8000-00000000ABCD");
    // Sharing the primary window's UUID is not enough: with a session attached the identifier no
    // longer equals the primary one, so it gets a key of its own and cannot overwrite the "window"
    // row.
    WindowID primaryUuidWithSession{WindowID::primary().id, "claude:a"};
    EXPECT_EQ(WindowState::stateKey(primaryUuidWithSession),
              "window.00000000-0000-0000-0000-000000000001");
}

TEST(WindowState, FiltersKeepOnlyTheArchivedSetting) {
    SessionFilter filter({}, std::nullopt, std::nullopt, false, false, false, false, false,
                         SessionFilter::Sort::created, true, 5);
    SessionFilter applied = WindowState::Filters(true).applied(filter);
    EXPECT_TRUE(applied.showArchived);
    // Putting this one field back makes the next comparison show that every other compared
    // setting, such as the sort order, came through applied() unchanged.
    applied.showArchived = false;
    EXPECT_EQ(applied, filter);
    // Built from a full filter, the record takes over only the archived flag, which is false here.
    EXPECT_EQ(WindowState::Filters(filter), WindowState::Filters(false));
}

} // namespace
} // namespace corvane::ui
