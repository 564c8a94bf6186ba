/*
 * Checks how links are parsed, how artifact entries are ordered and thinned to one per page, how
 * the value types compare and hash, and which links pass as pages on claude.ai. The small helpers
 * build an entry from a link, an optional hour and a title, so a case spells out just what matters
 * to it. The isNewer cases fix the ordering first, and the newestFirst cases then build on it,
 * even calling isNewer to work out which result to expect.
 */
#include "SummaryFixture.h"

#include "model/PublishedArtifact.h"
#include "model/Url.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::SummaryFields;

namespace {

// Dereferences the parse result without looking at it, so the text must be known to parse. Text
// that should be refused goes to Url::parse directly.
Url url(const char *text) {
    return *Url::parse(text);
}

// Hours count from one fixed instant, so at(11) is exactly 3600 seconds after at(10) and no result
// depends on the clock or the time zone.
Date at(int hour) {
    return date::fromSecondsSince1970(1'700'000'000 + hour * 3600);
}

SessionArtifact artifact(const char *link, std::optional<int> hour, const char *title = "Page") {
    std::optional<Date> published;
    // Tests whether an hour was given, not its value: hour 0 still yields a date, and only nullopt
    // leaves the entry undated.
    if (hour)
        published = at(*hour);
    return SessionArtifact{url(link), title, published};
}

// Keeps the order of the list, so one comparison checks both which entries survived and where they
// stand.
std::vector<std::string> titles(const std::vector<SessionArtifact> &artifacts) {
    std::vector<std::string> result;
    for (const auto &a : artifacts)
        result.push_back(a.title);
    return result;
}

} // namespace

TEST(UrlTest, ParsesTheParts) {
    // Capitals in the scheme and host come back as written, so code that compares either must
    // ignore case itself.
    auto link = url("HTTPS://me:pw@Claude.AI:8443/a/b?x=1#frag");
    EXPECT_EQ(link.absoluteString(), "HTTPS://me:pw@Claude.AI:8443/a/b?x=1#frag");
    EXPECT_EQ(link.scheme(), "HTTPS");
    EXPECT_EQ(link.host(), "Claude.AI");
    EXPECT_EQ(link.user(), "me");
    EXPECT_EQ(link.port(), 8443);

    auto plain = url("https://claude.ai/public/artifacts/1");
    EXPECT_FALSE(plain.user());
    EXPECT_FALSE(plain.port());
    // A host keeps its percent-encoded form.
    EXPECT_EQ(url("https://cl%61ude.ai/").host(), "cl%61ude.ai");
    // The colons inside the brackets belong to the address. Only the one after the closing bracket
    // starts the port, and the host keeps its brackets.
    EXPECT_EQ(url("https://[::1]:80/").host(), "[::1]");
    EXPECT_EQ(url("https://[::1]:80/").port(), 80);
    // A relative reference parses, with no scheme and no host.
    EXPECT_FALSE(url("notes/today").scheme());
    EXPECT_FALSE(url("notes/today").host());
}

TEST(UrlTest, RefusesMalformedText) {
    // The faults in turn: empty text, a raw space, a percent sign without two hex digits (twice),
    // a scheme starting with a digit, a port that is not a number, a port above 65535, a second at
    // sign, bytes outside ASCII, and a raw angle bracket.
    for (const char *bad :
         {"", "https://claude.ai/a b", "https://claude.ai/%zz", "https://claude.ai/%4",
          "1http://claude.ai/", "https://claude.ai:44x/", "https://claude.ai:70000/",
          "https://a@b@claude.ai/", "https://claude.ai/caf\xc3\xa9", "https://clau<de.ai/"}) {
        EXPECT_FALSE(Url::parse(bad)) << bad;
    }
}

TEST(SessionArtifactTest, NewerOrderIsStrict) {
    auto dated = artifact("https://claude.ai/b", 10);
    auto undated = artifact("https://claude.ai/a", std::nullopt);
    // An entry must not be newer than itself. Sorting with a comparison that breaks this is
    // undefined behaviour in the standard library.
    EXPECT_FALSE(dated.isNewer(dated));
    EXPECT_FALSE(undated.isNewer(undated));
    // The undated entry has the lower link, /a against /b, and still loses, so dates are weighed
    // before links.
    EXPECT_TRUE(dated.isNewer(undated));
    EXPECT_FALSE(undated.isNewer(dated));
    EXPECT_TRUE(artifact("https://claude.ai/z", 11).isNewer(dated));
    // At equal hours the link decides and the lower text goes first, which gives entries of the
    // same time a fixed order.
    EXPECT_TRUE(artifact("https://claude.ai/a", 10).isNewer(dated));
    EXPECT_FALSE(dated.isNewer(artifact("https://claude.ai/a", 10)));
}

TEST(SessionArtifactTest, NewestFirstKeepsTheNewestEntryOfEachPage) {
    EXPECT_TRUE(SessionArtifact::newestFirst(std::vector<SessionArtifact>{}).empty());

    struct Case {
        SessionArtifact first, second;
        // Title that survives when first is passed ahead of second.
        const char *kept;
    };
    for (const auto &c : {
             Case{artifact("https://claude.ai/p", 10, "ten"),
                  artifact("https://claude.ai/p", 11, "eleven"), "eleven"},
             Case{artifact("https://claude.ai/p", std::nullopt, "undated"),
                  artifact("https://claude.ai/p", 9, "nine"), "nine"},
             // Equally new: the entry met first stays.
             Case{artifact("https://claude.ai/p", 10, "one"),
                  artifact("https://claude.ai/p", 10, "two"), "one"},
             Case{artifact("https://claude.ai/p", std::nullopt, "one"),
                  artifact("https://claude.ai/p", std::nullopt, "two"), "one"},
         }) {
        auto forward = SessionArtifact::newestFirst({c.first, c.second});
        EXPECT_EQ(titles(forward), std::vector<std::string>{c.kept});
        auto reversed = SessionArtifact::newestFirst({c.second, c.first});
        // With no newer entry the input order decides, so a tie flips when the input is reversed:
        // "one" and "two" at hour 10 give "one" forward and "two" reversed. Hours 10 and 11 give
        // "eleven" both ways.
        bool tie = !c.first.isNewer(c.second) && !c.second.isNewer(c.first);
        EXPECT_EQ(titles(reversed),
                  std::vector<std::string>{tie ? c.second.title : std::string(c.kept)});
    }
}

TEST(SessionArtifactTest, NewestFirstOrdersDistinctPages) {
    // All links differ, so nothing is dropped. Hour 11 leads, the two at hour 10 follow by link,
    // /t1 before /t2, and the undated pair closes the list, again by link.
    auto result = SessionArtifact::newestFirst({
        artifact("https://claude.ai/u2", std::nullopt, "undated u2"),
        artifact("https://claude.ai/t2", 10, "ten t2"),
        artifact("https://claude.ai/e", 11, "eleven"),
        artifact("https://claude.ai/u1", std::nullopt, "undated u1"),
        artifact("https://claude.ai/t1", 10, "ten t1"),
    });
    EXPECT_EQ(titles(result),
              (std::vector<std::string>{"eleven", "ten t1", "ten t2", "undated u1", "undated u2"}));
}

TEST(SessionArtifactTest, NewestFirstCarriesEachCompanionWithItsEntry) {
    // Both pages occur twice. For q the hours tie at 12, so session B, met first, stays. For p
    // hour 11 displaces hour 10, and session C has to come along; keeping session A beside the
    // newer date would pair an entry with the wrong companion.
    std::vector<std::pair<SessionArtifact, std::string>> pairs{
        {artifact("https://claude.ai/p", 10), "session A"},
        {artifact("https://claude.ai/q", 12), "session B"},
        {artifact("https://claude.ai/p", 11), "session C"},
        {artifact("https://claude.ai/q", 12), "session D"},
    };
    auto result = SessionArtifact::newestFirst(pairs);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].first.url, url("https://claude.ai/q"));
    EXPECT_EQ(result[0].second, "session B");
    EXPECT_EQ(result[1].first.publishedAt, at(11));
    EXPECT_EQ(result[1].second, "session C");
}

TEST(ArtifactValuesTest, EqualityAndIdentity) {
    // The titles differ in bytes, one with a single accented letter and one with e plus a
    // combining accent, yet count as equal. Letter case still matters, as the next check shows.
    EXPECT_EQ(artifact("https://claude.ai/p", 10, "Caf\u00e9"),
              artifact("https://claude.ai/p", 10, "Cafe\u0301"));
    EXPECT_NE(artifact("https://claude.ai/p", 10, "a"), artifact("https://claude.ai/p", 10, "A"));
    EXPECT_NE(artifact("https://claude.ai/p", 10), artifact("https://claude.ai/p", std::nullopt));
    EXPECT_EQ(std::hash<SessionArtifact>{}(artifact("https://claude.ai/p", 10)),
              std::hash<SessionArtifact>{}(artifact("https://claude.ai/p", 10)));

    PublishedArtifact published{url("https://claude.ai/p"), "Page", std::nullopt};
    EXPECT_EQ(published, (PublishedArtifact{url("https://claude.ai/p"), "Page", std::nullopt}));
    EXPECT_NE(published, (PublishedArtifact{url("https://claude.ai/P"), "Page", std::nullopt}));

    SummaryFields one, other;
    other.key = "codex:t1";
    other.provider = ProviderID::codex;
    ArtifactHit a{artifact("https://claude.ai/p", 10), one.make()};
    ArtifactHit b{artifact("https://claude.ai/p", 10), other.make()};
    // The sessions differ in key and provider but the artifact is the same, so id() alone cannot
    // tell these two hits apart, while equality can.
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (ArtifactHit{artifact("https://claude.ai/p", 10), one.make()}));
    EXPECT_EQ(std::hash<ArtifactHit>{}(a), std::hash<ArtifactHit>{}(ArtifactHit{
                                               artifact("https://claude.ai/p", 10), one.make()}));
}

TEST(ArtifactLinkTest, AcceptsOnlyTheAgentsOwnPages) {
    // Scheme and host match in any letter case, and the path may be missing.
    for (const char *good : {"https://claude.ai/public/artifacts/1", "HTTPS://claude.ai/x",
                             "https://CLAUDE.AI/x?y#z", "https://claude.ai"}) {
        EXPECT_TRUE(ArtifactLink::isClaudePage(url(good))) << good;
        EXPECT_EQ(ArtifactLink::page(good), url(good)) << good;
    }
    // The host must match as a whole, so a subdomain fails and so does a longer name that merely
    // begins with claude.ai. An explicit port is refused even when it is 443, the default for
    // https, and so is a user or a password.
    for (const char *bad : {"http://claude.ai/x", "ftp://claude.ai/x", "https://claude.ai:443/x",
                            "https://me@claude.ai/x", "https://:pw@claude.ai/x",
                            "https://www.claude.ai/x", "https://claude.ai.example.com/x",
                            "https://example.com/x", "//claude.ai/x", "claude.ai/x"}) {
        EXPECT_FALSE(ArtifactLink::isClaudePage(url(bad))) << bad;
        EXPECT_FALSE(ArtifactLink::page(bad)) << bad;
    }
    // page() takes raw text and returns nothing when it does not parse. These two texts cannot go
    // through url(), which would dereference an empty optional.
    EXPECT_FALSE(ArtifactLink::page("https://claude.ai/a page"));
    EXPECT_FALSE(ArtifactLink::page(""));
}
