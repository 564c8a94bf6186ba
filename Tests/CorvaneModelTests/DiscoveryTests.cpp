/*
 * Covers what a discovery pass yields: sessions, the cursor that records how far reading got, and
 * the batch that holds both. One helper supplies a fully filled session, so the tests vary single
 * fields, while the cursor tests fix the stored JSON form in both directions.
 */
#include "ModelTestValues.h"
#include "model/DiscoveredSession.h"
#include "model/DiscoveryBatch.h"
#include "model/IndexCursor.h"
#include "model/Json.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

using corvane::modeltest::noon;

// Both folders are filled in and differ, so a test can tell which of them projectFolder() chose.
DiscoveredSession session(SessionAvailability availability) {
    return DiscoveredSession{
        *SessionKey::fromRawValue("claude:abc"),
        ProviderID::claudeCode,
        ProviderSessionID("abc"),
        std::filesystem::path("/work/app/src"),
        std::filesystem::path("/work/app"),
        std::filesystem::path("/home/me/.claude/projects/-work-app/abc.jsonl"),
        "Fix the build",
        "main",
        noon - 1h,
        noon,
        SessionOrigin::interactive,
        availability,
        "thread-1",
    };
}

} // namespace

TEST(DiscoveredSessionTest, WithFolderMissingOnlyDowngradesAnOpenableSession) {
    DiscoveredSession ok = session(SessionAvailability::ok);
    DiscoveredSession missing = ok.withFolderMissing();
    EXPECT_EQ(missing.availability, SessionAvailability::folderMissing);
    // Putting back the one field that should have changed and comparing whole values shows that
    // withFolderMissing() altered nothing else.
    missing.availability = SessionAvailability::ok;
    EXPECT_EQ(missing, ok);

    // A deleted transcript must not be overwritten by the lesser finding that the folder is
    // missing, and applying the change twice has no further effect.
    for (auto availability :
         {SessionAvailability::transcriptDeleted, SessionAvailability::folderMissing}) {
        DiscoveredSession gone = session(availability);
        EXPECT_EQ(gone.withFolderMissing(), gone);
    }
}

TEST(DiscoveredSessionTest, ProjectFolderPrefersTheProvidersEvidence) {
    DiscoveredSession found = session(SessionAvailability::ok);
    EXPECT_EQ(found.projectFolder(), std::filesystem::path("/work/app"));
    // Removing the preferred folder first exposes the fallback to the working directory; with both
    // gone the result is empty.
    found.projectDirectory.reset();
    EXPECT_EQ(found.projectFolder(), std::filesystem::path("/work/app/src"));
    found.workingDirectory.reset();
    EXPECT_FALSE(found.projectFolder());
}

TEST(DiscoveredSessionTest, SharesItsIdentityButNotItsEquality) {
    DiscoveredSession earlier = session(SessionAvailability::ok);
    DiscoveredSession later = earlier;
    later.lastActivityAt = noon + 1s;
    EXPECT_EQ(later.id(), earlier.id());
    EXPECT_NE(later, earlier);
    EXPECT_EQ(std::hash<DiscoveredSession>{}(earlier),
              std::hash<DiscoveredSession>{}(session(SessionAvailability::ok)));
}

TEST(IndexCursorTest, WritesItsStateOnlyWhenPresent) {
    const Date reference = date::fromSecondsSinceReferenceDate(0);
    // Absent state leaves the key out, while empty state is written as "", so the two remain
    // distinct once stored.
    EXPECT_EQ(json::dump(IndexCursor{reference, std::nullopt}.toJson()), R"({"lastSeenAt":0.0})");
    EXPECT_EQ(json::dump(IndexCursor{reference, Bytes{}}.toJson()),
              R"({"lastSeenAt":0.0,"providerState":""})");
    EXPECT_NE((IndexCursor{reference, Bytes{}}), (IndexCursor{reference, std::nullopt}));

    IndexCursor withState{noon, bytes::fromText(R"({"frontier":3})")};
    EXPECT_EQ(IndexCursor::fromJson(withState.toJson()), withState);
}

TEST(IndexCursorTest, ReadsTheStoredForm) {
    const IndexCursor bare{date::fromSecondsSinceReferenceDate(0), std::nullopt};
    // A missing key, an explicit null and an unknown extra key all read as a cursor without state.
    for (const char *text : {R"({"lastSeenAt":0})", R"({"lastSeenAt":0,"providerState":null})",
                             R"({"lastSeenAt":0,"other":true})"}) {
        EXPECT_EQ(IndexCursor::fromJson(json::parse(text)), bare) << text;
    }
    // State is stored as base64: "AAE=" decodes to the two bytes 0 and 1.
    EXPECT_EQ(IndexCursor::fromJson(json::parse(R"({"lastSeenAt":1.5,"providerState":"AAE="})")),
              (IndexCursor{date::fromSecondsSinceReferenceDate(1.5), Bytes{0, 1}}));
    // The time is required and must be a number, so a date written as text is refused. State that
    // is present but not valid base64 text is an error and is not dropped silently.
    for (const char *text : {R"({})", R"({"lastSeenAt":null})", R"({"lastSeenAt":"2001-01-01"})",
                             R"({"lastSeenAt":0,"providerState":"not base64!"})",
                             R"({"lastSeenAt":0,"providerState":7})", R"([])"}) {
        EXPECT_THROW(IndexCursor::fromJson(json::parse(text)), DecodingError) << text;
    }
}

TEST(DiscoveryBatchTest, KeepsTheFlagItWasGiven) {
    const IndexCursor cursor{noon, std::nullopt};
    for (bool more : {false, true}) {
        DiscoveryBatch batch({session(SessionAvailability::ok)}, {}, cursor, more, ParseHealth{});
        EXPECT_EQ(batch.hasMoreToRead, more);
        batch.hasMoreToRead = !more;
        EXPECT_EQ(batch.sessions.size(), 1u);
        EXPECT_EQ(batch.cursor, cursor);
    }
}
