/*
 * Checks three helpers behind the console's replies: which names a new folder may have, how a
 * numbered list is paged and looked up, and how typed words are matched to places. They work on
 * values passed in, including the time, so no folder is made and no clock is waited for. Numbers
 * that people type count from 1 while items are stored from 0, and a number counts only once its
 * page has been shown. Both rules run through the listing tests.
 */
#include "CorvaneCore/Console/ConsoleFolderName.h"
#include "CorvaneCore/Console/ConsoleListing.h"
#include "CorvaneCore/Console/ConsolePlace.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;
using Refusal = ConsoleFolderName::Refusal;

namespace {

// Joins whole copies of a piece, which std::string's fill constructor can't do for characters of
// several bytes. A count of zero gives an empty string.
std::string repeated(const std::string &piece, int count) {
    std::string text;
    for (int at = 0; at < count; ++at)
        text += piece;
    return text;
}

// A name can break several rules at once, and the rows also fix which refusal is reported then.
TEST(ConsoleFolderNameTest, RefusesNamesThatCannotBeAFolderOfTheirOwn) {
    struct Case {
        std::string name;
        std::optional<Refusal> refusal;
    };
    // "a/\nb" reports the control character before the slash, and a dot followed by 79 letters
    // reports the dot before the length. Length is counted in characters as a reader sees them,
    // not in bytes or code points: 64 copies of "e" with a combining accent are 128 code points
    // and still fit. The family emoji joins five code points into one character, so 65 of them are
    // reported as 65.
    const std::vector<Case> cases{
        {"", Refusal{Refusal::Kind::empty}},
        {"   ", Refusal{Refusal::Kind::empty}},
        {"\t\u3000", Refusal{Refusal::Kind::empty}},
        {"a/b", Refusal{Refusal::Kind::slash}},
        {".hidden", Refusal{Refusal::Kind::leadingDot}},
        {"a.b", std::nullopt},
        {"b.", std::nullopt},
        {"my tool", std::nullopt},
        {"a\tb", Refusal{Refusal::Kind::controlCharacter}},
        {"a\u2028b", Refusal{Refusal::Kind::controlCharacter}},
        {"a\u0085b", Refusal{Refusal::Kind::controlCharacter}},
        {"a/\nb", Refusal{Refusal::Kind::controlCharacter}},
        {"." + std::string(79, 'x'), Refusal{Refusal::Kind::leadingDot}},
        {std::string(64, 'x'), std::nullopt},
        {std::string(65, 'x'), Refusal{Refusal::Kind::tooLong, 65}},
        {repeated("\U0001F600", 64), std::nullopt},
        {repeated("\U0001F600", 65), Refusal{Refusal::Kind::tooLong, 65}},
        {repeated("e\u0301", 64), std::nullopt},
        {repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467", 65),
         Refusal{Refusal::Kind::tooLong, 65}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE("name: " + testCase.name);
        EXPECT_EQ(ConsoleFolderName::refusal(testCase.name), testCase.refusal);
    }
}

// The count stored in a refusal matters for tooLong, whose reply quotes it; the other kinds leave
// it at its default.
TEST(ConsoleFolderNameTest, EachRefusalHasItsReply) {
    const std::vector<std::pair<Refusal, std::string>> cases{
        {Refusal{Refusal::Kind::empty},
         "Give the new folder a name, such as \"new folder invoice-tool\"."},
        {Refusal{Refusal::Kind::slash}, "A folder's name can't have a \"/\" in it. Give it one "
                                        "name, such as \"new folder invoice-tool\"."},
        {Refusal{Refusal::Kind::leadingDot},
         "A folder's name can't start with \".\", which would hide it."},
        {Refusal{Refusal::Kind::controlCharacter},
         "A folder's name can't have a line break or another control character in it."},
        {Refusal{Refusal::Kind::tooLong, 70},
         "That name is 70 characters long. A new folder's name can be up to 64."},
    };
    for (const auto &[refusal, reply] : cases)
        EXPECT_EQ(refusal.reply(), reply);
}

// Makes sessions with the ids s0, s1 and so on. Distinct ids let a test prove which item a number
// led to.
CORVANE_STRING_WARNINGS_OFF
std::vector<ConsoleListing::Item> sessions(int count) {
    std::vector<ConsoleListing::Item> items;
    for (int at = 0; at < count; ++at)
        items.push_back(ConsoleListing::Item::session(SessionKey::session(
            ProviderID::claudeCode, ProviderSessionID("s" + std::to_string(at)))));
    return items;
}
CORVANE_STRING_WARNINGS_ON

TEST(ConsoleListingTest, PagesByTensAndResolvesOnlyShownNumbers) {
    // Used both as the time of making and as the time of lookup, so age plays no part in this
    // test.
    const Date made = Date() + 1000000s;
    // Building the listing already shows the first page: 10 of the 25 items, or fewer if there are
    // fewer.
    ConsoleListing listing(sessions(25), made);
    EXPECT_EQ(listing.shown, 10u);
    EXPECT_EQ(listing.firstPage(), (std::pair<std::size_t, std::size_t>{0, 10}));
    // Item 11 exists but its page hasn't been shown, so its number is refused. The result carries
    // the count shown so far, 10, for use in the reply.
    EXPECT_EQ(ConsoleListing::lookup(11, listing, made).kind,
              ConsoleListing::Lookup::Kind::outOfRange);
    EXPECT_EQ(ConsoleListing::lookup(11, listing, made).shown, 10u);

    // Pages are half-open index ranges, and asking for one also moves the shown count. Indexes 10
    // to 19 are the numbers 11 to 20, so 11 now leads to items[10].
    EXPECT_EQ(listing.nextPage(), (std::pair<std::size_t, std::size_t>{10, 20}));
    EXPECT_EQ(ConsoleListing::lookup(11, listing, made).item, listing.items[10]);
    EXPECT_TRUE(listing.hasMore());
    EXPECT_EQ(listing.nextPage(), (std::pair<std::size_t, std::size_t>{20, 25}));
    EXPECT_FALSE(listing.hasMore());
    // Past the end there is no page, and the shown count stays at 25.
    EXPECT_EQ(listing.nextPage(), std::nullopt);
    EXPECT_EQ(listing.shown, 25u);

    ConsoleListing short_(sessions(7), made);
    EXPECT_EQ(short_.shown, 7u);
    EXPECT_FALSE(short_.hasMore());
    EXPECT_EQ(short_.nextPage(), std::nullopt);

    // In an empty listing even 1 is out of range, with 0 shown. That is a different answer from an
    // old listing.
    ConsoleListing empty({}, made);
    EXPECT_EQ(ConsoleListing::lookup(1, empty, made),
              (ConsoleListing::Lookup{ConsoleListing::Lookup::Kind::outOfRange, std::nullopt, 0}));
}

TEST(ConsoleListingTest, NumbersResolveWhileTheListingIsFresh) {
    const Date made = Date() + 1000000s;
    const ConsoleListing listing(sessions(3), made);
    using Kind = ConsoleListing::Lookup::Kind;
    struct Case {
        long long number;
        Date at;
        Kind kind;
    };
    // A listing goes stale at exactly 1800 seconds: 1799.9 still works. A lookup up to 60 seconds
    // before the listing was made is accepted too, which allows for a clock set back a little, but
    // 60.1 seconds is stale.
    const std::vector<Case> cases{
        {1, made + 1799900ms, Kind::item},
        {1, made + 1800s, Kind::stale},
        {1, made - 60s, Kind::item},
        {1, made - 60100ms, Kind::stale},
        {0, made, Kind::outOfRange},
        {-1, made, Kind::outOfRange},
        {3, made, Kind::item},
        {4, made, Kind::outOfRange},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(ConsoleListing::lookup(testCase.number, listing, testCase.at).kind, testCase.kind)
            << testCase.number;
    // Having no listing at all counts as stale, not as out of range.
    EXPECT_EQ(ConsoleListing::lookup(1, std::nullopt, made).kind, Kind::stale);
}

// The machine goes into the path as "@machine", so two folders with the same name on different
// machines get different keys. A braced list is evaluated from left to right, so the path is built
// before the name is moved away.
ConsolePlace folder(std::string name, std::optional<std::string> machine = std::nullopt) {
    return {
        ConsoleScope::folder(ProjectKey::local("/work/" + name + (machine ? "@" + *machine : ""))),
        std::move(name), std::move(machine)};
}

// Tries a full match on name or label first and falls back to near matches on part of it.
TEST(ConsolePlaceMatchTest, MatchesWordsToPlacesByNameOrLabel) {
    const ConsolePlace project{ConsoleScope::project(UserProjectID("p1")), "Acme", std::nullopt};
    const auto acmeHere = folder("acme");
    const auto acmeThere = folder("acme", "build-box");
    const auto acmeWeb = folder("acme-web");
    const auto api = folder("api", "build-box");
    const auto cafe = folder("Caf\u00E9  Tools");
    const std::vector<ConsolePlace> places{project, acmeHere, acmeThere, acmeWeb, api, cafe};
    using Kind = ConsolePlaceMatch::Kind;
    struct Case {
        std::string words;
        ConsolePlaceMatch match;
    };
    // A project wins over folders of the same name, so "acme" gives one place although three fit.
    // Letter case, full-width letters, accents and extra spaces make no difference. "build-box" is
    // no place's own name, so it finds the places on that machine as near matches. Blank or
    // unknown words give the default, empty match.
    const std::vector<Case> cases{
        {"acme", {Kind::one, {project}}},
        {"ACME", {Kind::one, {project}}},
        {"  Acme  ", {Kind::one, {project}}},
        {"\uFF21\uFF23\uFF2D\uFF25", {Kind::one, {project}}},
        {"acme on build-box", {Kind::one, {acmeThere}}},
        {"api", {Kind::one, {api}}},
        {"web", {Kind::near, {acmeWeb}}},
        {"build", {Kind::near, {acmeThere, api}}},
        {"box", {Kind::near, {acmeThere, api}}},
        {"build-box", {Kind::near, {acmeThere, api}}},
        {"cafe tools", {Kind::one, {cafe}}},
        {"zeta", {}},
        {"   ", {}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE("words: " + testCase.words);
        EXPECT_EQ(ConsolePlaceMatch::match(testCase.words, places), testCase.match);
    }
    // Without the project, the two folders called acme tie and both come back in the order given.
    // "acme-web" is left out, since near matches don't mix with full ones.
    EXPECT_EQ(ConsolePlaceMatch::match("acme", {acmeHere, acmeWeb, acmeThere}),
              (ConsolePlaceMatch{Kind::several, {acmeHere, acmeThere}}));
    EXPECT_EQ(ConsolePlaceMatch::match("acme", {}), ConsolePlaceMatch{});
    EXPECT_EQ(api.label(), "api on build-box");
}

} // namespace
