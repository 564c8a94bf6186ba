/*
 * Covers the helpers for JSON, dates, Base64, Unicode text and UUIDs, each by small samples with
 * known answers. Bad input shows in two ways: the JSON functions that require a value or a type
 * throw, while the parsers for dates, Base64 and UUIDs give an empty result. Text is handled as
 * UTF-8 bytes, so many samples spell their characters as byte escapes.
 */
#include "model/Bytes.h"
#include "model/Date.h"
#include "model/Json.h"
#include "model/Unicode.h"
#include "model/Uuid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <sys/mman.h>

using namespace corvane;

TEST(JsonSupportTest, TellsMissingNullAndMistypedValuesApart) {
    Json object = json::parse(R"({"a":null,"b":"x","c":1})");
    // A null and a missing key both come back as a null pointer, so a caller of optional() cannot
    // tell them apart. require() throws for the null.
    EXPECT_EQ(json::optional(object, "a"), nullptr);
    EXPECT_EQ(json::optional(object, "z"), nullptr);
    EXPECT_EQ(json::requireString(object, "b"), "x");
    EXPECT_THROW(json::require(object, "a"), DecodingError);
    EXPECT_THROW(json::requireString(object, "c"), DecodingError);
    EXPECT_THROW(json::parse("{"), DecodingError);
    // Five billion is beyond the 32-bit limit of 2,147,483,647 and is refused, not cut down.
    EXPECT_THROW(json::int32(Json(5000000000LL)), DecodingError);
    // Keys are written in the order they were read, z before a, and not sorted.
    EXPECT_EQ(json::dump(json::parse(R"({"z":1,"a":2})")), R"({"z":1,"a":2})");
}

TEST(JsonSupportTest, RefusesToWriteATextThatIsNotUtf8) {
    // The text is never altered on its way out: it is written as it is, or not at all.
    EXPECT_EQ(json::parse(json::dump(Json("\xC3\xA9 \xF0\x9F\x91\xA8"))),
              Json("\xC3\xA9 \xF0\x9F\x91\xA8"));
    // The bad bytes sit in a plain text, inside an array, in a key and in an object's value, so
    // nested texts and keys have to be checked as well. The last one encodes a surrogate, which
    // UTF-8 does not allow.
    for (const Json &value :
         {Json("a\xFFz"), Json::array({"ok", "\xC3"}), Json::object({{"key\xFE", 1}}),
          Json::object({{"k", "\xED\xA0\x80"}})}) {
        // The failure message replaces bad bytes, because a strict dump would throw while the
        // message was being built.
        EXPECT_THROW(json::dump(value), EncodingError)
            << value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

TEST(JsonSupportTest, ReadsAFloatingWholeNumberOnlyWhenItFits) {
    struct Case {
        const char *text;
        std::optional<std::int64_t> int64;
        std::optional<std::uint64_t> uint64;
    };
    // The edges are powers of two that a double holds exactly: -2^63 still fits the signed type,
    // 2^63 fits only the unsigned one and 2^64 fits neither. Fractions are refused and never
    // rounded.
    const Case cases[] = {
        {"3.0", 3, 3},
        {"-2.0", -2, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {"-9223372036854775808.0", INT64_MIN, std::nullopt},
        {"9223372036854775808.0", std::nullopt, 9223372036854775808ULL},
        {"18446744073709551616.0", std::nullopt, std::nullopt},
        {"1e300", std::nullopt, std::nullopt},
        {"-1e300", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const Json value = json::parse(c.text);
        if (c.int64)
            EXPECT_EQ(json::int64(value), *c.int64) << c.text;
        else
            EXPECT_THROW(json::int64(value), DecodingError) << c.text;
        if (c.uint64)
            EXPECT_EQ(json::uint64(value), *c.uint64) << c.text;
        else
            EXPECT_THROW(json::uint64(value), DecodingError) << c.text;
    }
    EXPECT_FALSE(json::wholeInt64(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(json::wholeUInt64(std::numeric_limits<double>::infinity()));
}

TEST(DateTest, EncodesSecondsSince2001) {
    // 978307200 is the first second of 2001 in UTC counted from 1970, so it is written as 0.0.
    Date reference = date::fromSecondsSince1970(978307200);
    EXPECT_EQ(json::dump(date::toJson(reference)), "0.0");
    Date later = date::fromJson(Json(1.5));
    EXPECT_DOUBLE_EQ(date::secondsSinceReferenceDate(later), 1.5);
    // One o'clock at an offset of one hour ahead is midnight UTC, the reference date itself.
    EXPECT_EQ(date::parseIso8601("2001-01-01T01:00:00+01:00"), reference);
    EXPECT_EQ(date::parseIso8601("2001-01-01T00:00:00.500Z"),
              date::fromSecondsSince1970(978307200.5));
    EXPECT_FALSE(date::parseIso8601("2001-01-01"));
}

TEST(DateTest, ReadsTimesOfTheCalendarAndRefusesLooseFields) {
    struct Case {
        const char *text;
        std::optional<double> seconds;
    };
    // An offset behind UTC is added: midnight at -05:30 is 05:30 UTC. Each field needs its full
    // count of digits, so a space, a sign or a one-digit hour is refused, and so is a time without
    // a zone.
    const Case cases[] = {
        {"2024-02-29T12:00:00Z", 1709208000},
        {"1969-12-31T23:59:59Z", -1},
        {"2000-03-01T00:00:00-05:30", 951888600},
        // A day past its month's end runs into the next month, as the C library's timegm has it.
        {"2023-02-31T00:00:00Z", 1677801600},
        {"2025-06-01T10:20:30.123456789Z", 1748773230.123456789},
        {"2025-06-01T10:20:30.Z", std::nullopt},
        {"2025-06-01T 1:20:30Z", std::nullopt},
        {"2025-06-01T10:-2:30Z", std::nullopt},
        {"+025-06-01T10:20:30Z", std::nullopt},
        {"2025-13-01T10:20:30Z", std::nullopt},
        {"2025-06-01T10:20:30+1:00", std::nullopt},
        {"2025-06-01T10:20:30", std::nullopt},
    };
    for (const auto &c : cases) {
        auto read = date::parseIso8601(c.text);
        if (c.seconds)
            EXPECT_EQ(read, date::fromSecondsSince1970(*c.seconds)) << c.text;
        else
            EXPECT_FALSE(read) << c.text;
    }
}

TEST(BytesTest, RoundTripsBase64) {
    // Lengths 0 to 6 leave each possible remainder after groups of three bytes, and so cover no
    // padding, one sign and two.
    for (const char *text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        Bytes value = bytes::fromText(text);
        EXPECT_EQ(bytes::base64Decode(bytes::base64Encode(value)), value) << text;
    }
    EXPECT_EQ(bytes::base64Encode(std::string_view("foobar")), "Zm9vYmFy");
    EXPECT_EQ(bytes::base64Encode(std::string_view("fo")), "Zm8=");
    // Missing padding, padding in the middle and a character outside the alphabet are each
    // refused.
    EXPECT_FALSE(bytes::base64Decode("Zm8"));
    EXPECT_FALSE(bytes::base64Decode("Zm=8"));
    EXPECT_FALSE(bytes::base64Decode("Z!8="));
}

TEST(UnicodeTest, CountsGraphemeClustersAndComposes) {
    EXPECT_EQ(unicode::graphemeCount("abc"), 3u);
    EXPECT_EQ(unicode::graphemeCount("e\xCC\x81"), 1u);
    // A man, a zero-width joiner and a woman: three code points that are seen as one character.
    EXPECT_EQ(unicode::graphemeCount("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"), 1u);
    EXPECT_EQ(unicode::graphemeCount("\r\n"), 1u);
    EXPECT_EQ(unicode::nfc("e\xCC\x81"), "\xC3\xA9");
    EXPECT_TRUE(unicode::canonicallyEqual("e\xCC\x81", "\xC3\xA9"));
    EXPECT_FALSE(unicode::canonicallyEqual("E", "e"));
    // Texts that part at an ASCII character: told apart without normalizing, yet still equal
    // where only what follows a shared prefix composes differently.
    EXPECT_FALSE(unicode::canonicallyEqual("caf\xC3\xA9 a", "caf\xC3\xA9 b"));
    // The shorter text is wholly a prefix of the longer, yet the mark that follows changes its
    // last letter, so the common part alone cannot decide.
    EXPECT_FALSE(unicode::canonicallyEqual("cafe", "cafe\xCC\x81"));
    EXPECT_TRUE(unicode::canonicallyEqual("x cafe\xCC\x81", "x caf\xC3\xA9"));
    EXPECT_FALSE(unicode::canonicallyEqual("abc", "abcd"));
    EXPECT_EQ(unicode::prefixGraphemes("ae\xCC\x81z", 2), "ae\xCC\x81");
    // The line ending counts as one character, so two characters here take three bytes.
    EXPECT_EQ(unicode::prefixGraphemes("a\r\nbc", 2), "a\r\n");
    EXPECT_EQ(unicode::prefixGraphemes("abc", 5), "abc");
    EXPECT_EQ(unicode::prefixGraphemes("abc", 0), "");
    // This limit is in bytes. The second byte would split the accented letter, so the whole letter
    // is left out.
    EXPECT_EQ(unicode::utf8Prefix("a\xC3\xA9", 2), "a");
    EXPECT_FALSE(unicode::isValidUtf8("\xC3"));
}

TEST(UuidTest, ReadsEitherCaseAndWritesLowerCase) {
    auto uuid = Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->lowercaseText(), "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
    EXPECT_EQ(Uuid::parse("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"), uuid);
    // This text has the right 36 characters but its hyphens are in the wrong places, so length
    // alone is not enough.
    EXPECT_FALSE(Uuid::parse("0f1e2d3c4b5a-4978-8695-a4b3c2d1e0f9-"));
    EXPECT_NE(Uuid::random(), Uuid::random());
}

TEST(UnicodeTest, ATextLongerThanThirtyTwoBitsIsReadWhole) {
    // 2^32 + 3 bytes of reserved, unread memory: a length cut to 32 bits would look at three
    // bytes and never reach the broken sequence at the tenth.
    const std::size_t size = (std::size_t{1} << 32) + 3;
    void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        GTEST_SKIP() << "no room for the address range";
    auto *bytes = static_cast<char *>(memory);
    // Fresh anonymous memory reads as zeros, which are valid ASCII, so this byte is the only
    // fault: it opens a two-byte sequence and a zero follows.
    bytes[9] = '\xC3';
    EXPECT_FALSE(unicode::isValidUtf8(std::string_view(bytes, size)));
    // The same start with a short length shows that the broken byte is found there too, whatever
    // the size of the view.
    EXPECT_FALSE(unicode::isValidUtf8(std::string_view(bytes, 12)));
    munmap(memory, size);
}

TEST(UnicodeTest, FindsABrokenSequenceAtAnyPlaceInALongAsciiRun) {
    // ASCII is passed over eight bytes at a time: a sequence at any place of those eight counts.
    for (std::size_t before = 0; before < 18; ++before) {
        const std::string ascii(before, 'a');
        const std::string after(before % 11, 'z');
        EXPECT_TRUE(unicode::isValidUtf8(ascii + "\xC3\xA9" + after)) << before;
        EXPECT_FALSE(unicode::isValidUtf8(ascii + "\xC3" + after)) << before;
        EXPECT_FALSE(unicode::isValidUtf8(ascii + "\xA9" + after)) << before;
        EXPECT_FALSE(unicode::isValidUtf8(ascii + "\xED\xA0\x80" + after)) << before;
    }
}

TEST(UnicodeTest, TrimsWhiteSpaceAndLowerCases) {
    EXPECT_EQ(unicode::trimmingWhitespace("  Web\n"), "Web");
    // The no-break space and the line separator are trimmed from the ends like plain spaces, while
    // the two spaces inside stay.
    EXPECT_EQ(unicode::trimmingWhitespace("\xC2\xA0My  App\xE2\x80\xA8\t"), "My  App");
    EXPECT_EQ(unicode::trimmingWhitespace(" \r\n\xE3\x80\x80 "), "");
    EXPECT_EQ(unicode::trimmingWhitespace("a\xE2\x80\x8B"), "a\xE2\x80\x8B"); // not white space
    EXPECT_EQ(unicode::lowercased("WEB \xC3\x89T\xC3\x89"), "web \xC3\xA9t\xC3\xA9");
    // No locale: I stays a dotted i; every sigma maps alike.
    EXPECT_EQ(unicode::lowercased("I\xCE\xA3"), "i\xCF\x83");
}

TEST(UnicodeTest, CaseFoldingMakesTextsThatDifferOnlyInCaseAlike) {
    // The letter after the sharp s is written as an escape, because a plain e would be read as one
    // more hexadecimal digit of the escape before it.
    const struct {
        const char *a;
        const char *b;
        bool alike;
    } cases[] = {
        {"a/\xC3\x84.jsonl", "a/\xC3\xA4.jsonl", true},                 // Ä, ä
        {"Stra\xC3\x9F\x65", "STRASSE", true},                          // ß folds to ss
        {"\xCE\xA3\xCE\xBF\xCF\x82", "\xCF\x83\xCE\xBF\xCF\x83", true}, // final and other sigma
        {"Readme", "README", true},
        {"a\xC3\xA4", "a\xC3\xA5", false}, // ä, å
        {"\xFF\x41", "\xFF\x61", false},   // not UTF-8: left as it is
    };
    for (const auto &[a, b, alike] : cases)
        EXPECT_EQ(unicode::caseFolded(a) == unicode::caseFolded(b), alike) << a << " / " << b;
}
