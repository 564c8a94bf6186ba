/*
 * Fixes when a saved reading position can be continued and how it is written to and read from
 * JSON, along with the exact raw texts of two enums and the rule that gives a user query its
 * search text. The cursor cases move from the decision to reread, through encoding, to strict
 * decoding. A recurring point is that an absent value and an empty one are different things.
 */
#include "ModelTestValues.h"
#include "model/IngestCursor.h"
#include "model/Json.h"
#include "model/QueryChunk.h"
#include "model/QuerySource.h"
#include "model/RawValueJson.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

using corvane::modeltest::noon;

// The offset fills both the size and the byte offset, as if the file had been read to its end. A
// half-read line is included too.
IngestCursor cursorAt(std::uint64_t inode, std::uint64_t byteOffset) {
    return IngestCursor{inode,       byteOffset, noon, byteOffset, bytes::fromText("{\"par"),
                        std::nullopt};
}

} // namespace

TEST(IngestCursorTest, RequiresAFullReadOnlyForAnotherOrShorterFile) {
    struct Case {
        std::uint64_t byteOffset;
        FileMetadata file;
        bool fullRead;
    };
    // The cursor stands in inode 7. At offset 100 a file of 100 or 250 bytes can be continued, but
    // 99 bytes is shorter than what was already read, and inode 8 is another file however long it
    // is. At offset 0 even an empty file needs no full reread.
    const Case cases[] = {
        {100, {7, 100, noon}, false},
        {100, {7, 250, noon}, false},
        {100, {7, 99, noon}, true},
        {100, {8, 250, noon}, true},
        {0, {7, 0, noon}, false},
        {0, {7, 5000, noon}, false},
        // The modification time plays no part, forwards or backwards.
        {100, {7, 100, noon + 1h}, false},
        {100, {7, 100, noon - 1h}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cursorAt(7, c.byteOffset).requiresFullReparse(c.file), c.fullRead)
            << c.byteOffset << " " << c.file.inode << " " << c.file.size;
    }
}

TEST(IngestCursorTest, JsonWritesFiveOrSixKeysInOrder) {
    // Size and offset differ, 120 against 100, so a mix-up of the two keys would show in the text.
    IngestCursor cursor{7, 120, date::fromSecondsSinceReferenceDate(0), 100, {}, std::nullopt};
    EXPECT_EQ(json::dump(cursor.toJson()),
              R"({"inode":7,"size":120,"modifiedAt":0.0,"byteOffset":100,"partialLine":""})");

    // Raw bytes are written as base64, since a byte such as 0xff is not valid UTF-8 and could not
    // stand in a JSON string as it is.
    IngestCursor withState = cursor.withProviderState(Bytes{0xff});
    EXPECT_EQ(json::dump(withState.toJson()),
              R"({"inode":7,"size":120,"modifiedAt":0.0,)"
              R"("byteOffset":100,"partialLine":"","providerState":"/w=="})");
    EXPECT_EQ(IngestCursor::fromJson(withState.toJson()), withState);

    // Clearing the state drops the key instead of writing null, so the cursor ends up equal to one
    // that never had a state.
    IngestCursor cleared = withState.withProviderState(std::nullopt);
    EXPECT_EQ(cleared, cursor);
    EXPECT_FALSE(cleared.toJson().contains("providerState"));
}

TEST(IngestCursorTest, AbsentAndEmptyStatesDiffer) {
    IngestCursor absent = cursorAt(7, 100);
    // An empty state is still a state. It is written as an empty string, whereas an absent one
    // writes no key.
    IngestCursor empty = absent.withProviderState(Bytes{});
    EXPECT_NE(absent, empty);
    EXPECT_EQ(empty.toJson().at("providerState"), Json(""));
    EXPECT_EQ(std::hash<IngestCursor>{}(absent), std::hash<IngestCursor>{}(cursorAt(7, 100)));
}

TEST(IngestCursorTest, DecodingIsStrictAboutTheRequiredKeys) {
    // The closing brace is left off so that each case below can append a key before adding it.
    const std::string valid =
        R"({"inode":7,"size":120,"modifiedAt":1.5,"byteOffset":100,"partialLine":"e30=")";
    IngestCursor expected{
        7, 120, date::fromSecondsSinceReferenceDate(1.5), 100, bytes::fromText("{}"), std::nullopt};
    EXPECT_EQ(IngestCursor::fromJson(json::parse(valid + "}")), expected);
    // A null state reads as absent, and an unknown key, as in the next check, is ignored.
    EXPECT_EQ(IngestCursor::fromJson(json::parse(valid + R"(,"providerState":null})")), expected);
    EXPECT_EQ(IngestCursor::fromJson(json::parse(valid + R"(,"extra":[1]})")), expected);

    // One fault each: no partial line, a negative offset, a fractional size, an inode given as
    // text, a null date, invalid base64, and a provider state of the wrong type. The last shows
    // that an optional key may be missing or null but not malformed.
    for (const char *text : {
             R"({"inode":7,"size":120,"modifiedAt":0,"byteOffset":100})",
             R"({"inode":7,"size":120,"modifiedAt":0,"byteOffset":-1,"partialLine":""})",
             R"({"inode":7,"size":1.5,"modifiedAt":0,"byteOffset":100,"partialLine":""})",
             R"({"inode":"7","size":120,"modifiedAt":0,"byteOffset":100,"partialLine":""})",
             R"({"inode":7,"size":120,"modifiedAt":null,"byteOffset":100,"partialLine":""})",
             R"({"inode":7,"size":120,"modifiedAt":0,"byteOffset":100,"partialLine":"%%"})",
             R"({"inode":7,"size":120,"modifiedAt":0,"byteOffset":100,"partialLine":"",)"
             R"("providerState":5})",
         }) {
        EXPECT_THROW(IngestCursor::fromJson(json::parse(text)), DecodingError) << text;
    }
}

TEST(QuerySourceTest, RawTextsAreExact) {
    // Lookup by raw text reports an unknown text with an empty optional, while the JSON reader
    // throws DecodingError. Both compare exactly, including case and trailing spaces.
    EXPECT_EQ(fromRawValue<QuerySource::Kind>("sharedHistory"), QuerySource::Kind::sharedHistory);
    EXPECT_FALSE(fromRawValue<QuerySource::Kind>("SharedHistory"));
    EXPECT_FALSE(fromRawValue<QuerySource::Kind>("Transcript"));
    EXPECT_EQ(rawValueToJson(QuerySource::Kind::transcript), Json("transcript"));
    EXPECT_THROW(rawValueFromJson<QuerySource::Kind>(Json("history")), DecodingError);

    EXPECT_EQ(fromRawValue<QueryChunk::Mode>("replaceAll"), QueryChunk::Mode::replaceAll);
    EXPECT_FALSE(fromRawValue<QueryChunk::Mode>("append "));

    QuerySource source{"claude:history", ProviderID::claudeCode, QuerySource::Kind::sharedHistory,
                       "/home/me/.claude/history.jsonl"};
    EXPECT_EQ(source.id(), "claude:history");
    QuerySource moved = source;
    // The key stays the same and only the path changes, so equality has to look beyond the
    // identity.
    moved.url = "/home/me/.claude/history.1.jsonl";
    EXPECT_NE(moved, source);
}

TEST(UserQueryTest, SearchTextDefaultsToThePreview) {
    EXPECT_EQ(UserQuery(1, "fix the tests").searchText(), "fix the tests");
    // An empty search text given on purpose is kept. Only an absent one falls back to the preview.
    EXPECT_EQ(UserQuery(1, "fix the tests", "").searchText(), "");
    EXPECT_EQ(UserQuery(1, "[image] fix", "fix", noon).searchText(), "fix");
    EXPECT_NE(UserQuery(1, "a", std::nullopt, noon), UserQuery(1, "a"));

    // A search text given equal to the preview is the same prompt as one left to default.
    UserQuery given(1, "fix the tests", "fix the tests", noon);
    UserQuery defaulted(1, "fix the tests", std::nullopt, noon);
    EXPECT_EQ(given, defaulted);
    EXPECT_EQ(std::hash<UserQuery>{}(given), std::hash<UserQuery>{}(defaulted));
    EXPECT_NE(UserQuery(1, "fix the tests", "fix"), defaulted);
}
