#include "model/Bytes.h"
#include "model/Date.h"
#include "model/Json.h"
#include "model/Unicode.h"
#include "model/Uuid.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(JsonSupportTest, TellsMissingNullAndMistypedValuesApart) {
    Json object = json::parse(R"({"a":null,"b":"x","c":1})");
    EXPECT_EQ(json::optional(object, "a"), nullptr);
    EXPECT_EQ(json::optional(object, "z"), nullptr);
    EXPECT_EQ(json::requireString(object, "b"), "x");
    EXPECT_THROW(json::require(object, "a"), DecodingError);
    EXPECT_THROW(json::requireString(object, "c"), DecodingError);
    EXPECT_THROW(json::parse("{"), DecodingError);
    EXPECT_THROW(json::int32(Json(5000000000LL)), DecodingError);
    EXPECT_EQ(json::dump(json::parse(R"({"z":1,"a":2})")), R"({"z":1,"a":2})");
}

TEST(DateTest, EncodesSecondsSince2001) {
    Date reference = date::fromSecondsSince1970(978307200);
    EXPECT_EQ(json::dump(date::toJson(reference)), "0.0");
    Date later = date::fromJson(Json(1.5));
    EXPECT_DOUBLE_EQ(date::secondsSinceReferenceDate(later), 1.5);
    EXPECT_EQ(date::iso8601(reference), "2001-01-01T00:00:00Z");
    EXPECT_EQ(date::parseIso8601("2001-01-01T01:00:00+01:00"), reference);
    EXPECT_EQ(date::parseIso8601("2001-01-01T00:00:00.500Z"),
              date::fromSecondsSince1970(978307200.5));
    EXPECT_FALSE(date::parseIso8601("2001-01-01"));
}

TEST(BytesTest, RoundTripsBase64) {
    for (const char *text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        Bytes value = bytes::fromText(text);
        EXPECT_EQ(bytes::base64Decode(bytes::base64Encode(value)), value) << text;
    }
    EXPECT_EQ(bytes::base64Encode(std::string_view("foobar")), "Zm9vYmFy");
    EXPECT_EQ(bytes::base64Encode(std::string_view("fo")), "Zm8=");
    EXPECT_FALSE(bytes::base64Decode("Zm8"));
    EXPECT_FALSE(bytes::base64Decode("Zm=8"));
    EXPECT_FALSE(bytes::base64Decode("Z!8="));
}

TEST(UnicodeTest, CountsGraphemeClustersAndComposes) {
    EXPECT_EQ(unicode::graphemeCount("abc"), 3u);
    EXPECT_EQ(unicode::graphemeCount("e\xCC\x81"), 1u);
    EXPECT_EQ(unicode::graphemeCount("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"), 1u);
    EXPECT_EQ(unicode::graphemeCount("\r\n"), 1u);
    EXPECT_EQ(unicode::nfc("e\xCC\x81"), "\xC3\xA9");
    EXPECT_TRUE(unicode::canonicallyEqual("e\xCC\x81", "\xC3\xA9"));
    EXPECT_FALSE(unicode::canonicallyEqual("E", "e"));
    EXPECT_EQ(unicode::prefixGraphemes("ae\xCC\x81z", 2), "ae\xCC\x81");
    EXPECT_EQ(unicode::prefixGraphemes("a\r\nbc", 2), "a\r\n");
    EXPECT_EQ(unicode::prefixGraphemes("abc", 5), "abc");
    EXPECT_EQ(unicode::prefixGraphemes("abc", 0), "");
    EXPECT_EQ(unicode::utf8Prefix("a\xC3\xA9", 2), "a");
    EXPECT_FALSE(unicode::isValidUtf8("\xC3"));
}

TEST(UuidTest, ReadsEitherCaseAndWritesLowerCase) {
    auto uuid = Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->lowercaseText(), "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
    EXPECT_EQ(Uuid::parse("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"), uuid);
    EXPECT_FALSE(Uuid::parse("0f1e2d3c4b5a-4978-8695-a4b3c2d1e0f9-"));
    EXPECT_NE(Uuid::random(), Uuid::random());
}

TEST(UnicodeTest, TrimsWhiteSpaceAndLowerCases) {
    EXPECT_EQ(unicode::trimmingWhitespace("  Web\n"), "Web");
    EXPECT_EQ(unicode::trimmingWhitespace("\xC2\xA0My  App\xE2\x80\xA8\t"), "My  App");
    EXPECT_EQ(unicode::trimmingWhitespace(" \r\n\xE3\x80\x80 "), "");
    EXPECT_EQ(unicode::trimmingWhitespace("a\xE2\x80\x8B"), "a\xE2\x80\x8B"); // not white space
    EXPECT_EQ(unicode::lowercased("WEB \xC3\x89T\xC3\x89"), "web \xC3\xA9t\xC3\xA9");
    // No locale: I stays a dotted i; every sigma maps alike.
    EXPECT_EQ(unicode::lowercased("I\xCE\xA3"), "i\xCF\x83");
}
