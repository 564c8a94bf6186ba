/*
 * Checks the identity of a window: a UUID plus an optional session key, held as text, that the
 * window was opened for. Both parts take part in equality, in hashing and in the test for the
 * primary window. The JSON tests fix the written form and show which input is completed and which
 * is refused.
 */
#include "CorvaneUI/Kit/WindowID.h"
#include "WindowModel/WindowTestValues.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace corvane::ui {
namespace {

using testing::key;

TEST(WindowID, ThePrimaryIsTheFixedIdentityWithoutAnOpeningSession) {
    WindowID primary = WindowID::primary();
    EXPECT_EQ(primary.id.uppercaseText(), "00000000-0000-0000-0000-000000000001");
    EXPECT_FALSE(primary.opening);
    EXPECT_TRUE(primary.isPrimary());

    // The fixed UUID alone does not make a window primary; the opening must be absent as well.
    WindowID sameUuidWithSession{primary.id, "claude:a"};
    EXPECT_FALSE(sameUuidWithSession.isPrimary());
    EXPECT_NE(sameUuidWithSession, primary);

    WindowID opened = WindowID::openingFor(key("claude:a"));
    EXPECT_FALSE(opened.isPrimary());
    EXPECT_EQ(opened.opening, "claude:a");
    EXPECT_EQ(opened.openingKey(), key("claude:a"));
    // A second window for the same session gets a new id, so the two stay distinct.
    EXPECT_NE(WindowID::openingFor(key("claude:a")).id, opened.id);
    // The opening text is kept even if it is no valid key; only the conversion to a key yields
    // nothing.
    EXPECT_FALSE((WindowID{opened.id, "not a key"}.openingKey()));
}

TEST(WindowID, HashesAndComparesByBothFields) {
    WindowID opened = WindowID::openingFor(key("codex:b"));
    std::unordered_set<WindowID> windows{WindowID::primary(), opened};
    EXPECT_TRUE(windows.contains(WindowID::primary()));
    EXPECT_TRUE(windows.contains(WindowID{opened.id, "codex:b"}));
    EXPECT_FALSE(windows.contains(WindowID{opened.id, std::nullopt}));
}

TEST(WindowID, WritesUpperCaseIdThenOpening) {
    WindowID window{*Uuid::parse("0a1b2c3d-0000-4000-8000-00000000abcd"), "claude:x"};
    EXPECT_EQ(json::dump(window.toJson()),
              R"({"id":"0A1B2C3D-0000-4000-8000-00000000ABCD","opening":"claude:x"})");
    // A missing opening is left out of the object, not written as null.
    EXPECT_EQ(json::dump(WindowID::primary().toJson()),
              R"({"id":"00000000-0000-0000-0000-000000000001"})");
    EXPECT_EQ(WindowID::fromJson(window.toJson()), window);
}

TEST(WindowID, ReadsMissingKeysAndRefusesWrongKinds) {
    WindowID noOpening =
        WindowID::fromJson(json::parse(R"({"id":"00000000-0000-0000-0000-000000000001"})"));
    EXPECT_TRUE(noOpening.isPrimary());

    // Without an id the window gets one that is not the primary's, so incomplete data cannot pass
    // for the main window.
    WindowID noId = WindowID::fromJson(json::parse(R"({"opening":"claude:a"})"));
    EXPECT_EQ(noId.opening, "claude:a");
    EXPECT_NE(noId.id, WindowID::primary().id);

    for (const char *bad : {R"({"id":"nope"})", R"({"id":3})", R"({"opening":7})", R"([])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(WindowID::fromJson(json::parse(bad)), DecodingError);
    }
}

} // namespace
} // namespace corvane::ui
