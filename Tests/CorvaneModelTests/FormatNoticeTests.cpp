/*
 * Checks the texts that a format notice derives from its fields, namely its identifier, program
 * label and consequence, and the JSON form it is written in. The notice helper fixes the problem
 * text and the time, so a test states only what it varies. Absent and empty versions are kept
 * apart throughout, in the label as in the JSON. Decoding gives a complete notice or throws
 * DecodingError.
 */
#include "ModelTestValues.h"
#include "model/FormatNotice.h"
#include "model/Json.h"

#include <gtest/gtest.h>

using namespace corvane;
using Source = FormatNotice::Source;

namespace {

using corvane::modeltest::box;

// The half second checks that fractions survive the JSON. It has an exact binary form, so the
// dumped number and the decoded date can be compared exactly.
const Date seen = date::fromSecondsSinceReferenceDate(790'000'000.5);

// Both versions are absent unless given, and the last constructor argument, the build, is always
// absent here. A test that needs a build calls the constructor itself.
FormatNotice notice(ProviderInstance instance, Source source,
                    std::optional<std::string> version = std::nullopt,
                    std::optional<std::string> installed = std::nullopt) {
    return FormatNotice(instance, source, std::move(version), std::move(installed),
                        "unknown key \"state\"", seen, std::nullopt);
}

} // namespace

TEST(FormatNoticeTest, IdNamesAgentComputerAndSourceOnly) {
    auto claude = ProviderInstance::local(ProviderID::claudeCode);
    auto codexOnBox = ProviderInstance{box, ProviderID::codex};
    // A local instance gives provider and source only, while one on another machine adds "@" and
    // the machine ID between them.
    EXPECT_EQ(notice(claude, Source::register_).id(), "claude.register");
    EXPECT_EQ(notice(ProviderInstance{box, ProviderID::claudeCode}, Source::register_).id(),
              "claude@ba7816bf8f01.register");
    EXPECT_EQ(notice(codexOnBox, Source::transcripts).id(), "codex@ba7816bf8f01.transcripts");
    EXPECT_EQ(notice(claude, Source::usageCheck).id(), "claude.usageCheck");
    EXPECT_EQ(notice(codexOnBox, Source::transcripts).instance(), codexOnBox);

    // The problem text takes no part in the identifier but does in equality. So a second notice
    // from the same place keeps the identifier of the first while still comparing as changed.
    FormatNotice other = notice(claude, Source::register_);
    other.problem = "missing \"pid\"";
    EXPECT_EQ(other.id(), notice(claude, Source::register_).id());
    EXPECT_NE(other, notice(claude, Source::register_));
}

TEST(FormatNoticeTest, CliShowsTheVersionSeenElseTheInstalledOne) {
    auto claude = ProviderInstance::local(ProviderID::claudeCode);
    auto codex = ProviderInstance::local(ProviderID::codex);
    struct Case {
        FormatNotice notice;
        const char *cli;
    };
    // With no version the label is the bare name, and the installed version fills in only when the
    // seen one is absent. With 0.40.0 seen and 0.41.0 installed, the label says 0.40.0. An empty
    // seen version counts as present, so 2.1.0 isn't used and the label ends in a space.
    for (const auto &[subject, cli] : {
             Case{notice(claude, Source::register_), "Claude Code"},
             Case{notice(codex, Source::register_), "Codex"},
             Case{notice(claude, Source::register_, std::nullopt, "2.1.0"), "Claude Code 2.1.0"},
             Case{notice(codex, Source::register_, "0.40.0", "0.41.0"), "Codex 0.40.0"},
             Case{notice(claude, Source::register_, "", "2.1.0"), "Claude Code "},
         }) {
        EXPECT_EQ(subject.cli(), cli);
    }
}

TEST(FormatNoticeTest, ConsequenceBySourceAndAgent) {
    auto claude = ProviderInstance::local(ProviderID::claudeCode);
    auto codex = ProviderInstance{box, ProviderID::codex};
    // For the register source the sentence depends on the provider, so the two providers are
    // checked against separate texts.
    EXPECT_EQ(notice(claude, Source::register_).consequence(),
              "Sessions may not say whether they are working, waiting or need permission, a "
              "/clear may not be followed, and Resume may not notice a copy running elsewhere.");
    EXPECT_EQ(notice(codex, Source::register_).consequence(),
              "A new Codex session may not find its conversation, and Resume may not notice a "
              "copy running elsewhere.");
    // For transcripts both providers must give the same sentence. Comparing them first and then
    // one of them with the literal pins both.
    EXPECT_EQ(notice(codex, Source::transcripts).consequence(),
              notice(claude, Source::transcripts).consequence());
    EXPECT_EQ(notice(codex, Source::transcripts).consequence(),
              "New sessions may be missing their prompts, names or published pages, and search "
              "may not find them.");
    EXPECT_EQ(notice(codex, Source::usageCheck).consequence(),
              notice(claude, Source::usageCheck).consequence());
    // The escape is a typographic apostrophe, and a plain one would make the comparison fail.
    EXPECT_EQ(notice(claude, Source::usageCheck).consequence(),
              "Corvane has stopped asking it for the plan\u2019s usage, so the usage card is only "
              "as new as the last response one of its sessions received.");
}

TEST(FormatNoticeTest, SourceRawValues) {
    // The enumerator ends in an underscore because register is a reserved word in C++. The raw
    // value used in JSON has none.
    EXPECT_EQ(fromRawValue<Source>("register"), Source::register_);
    EXPECT_EQ(fromRawValue<Source>("usageCheck"), Source::usageCheck);
    EXPECT_FALSE(fromRawValue<Source>("usagecheck"));
    EXPECT_FALSE(fromRawValue<Source>("Register"));
    // The order is checked as well as the contents, and a new source has to be added to this list.
    EXPECT_EQ((allCases<Source>()),
              (std::array{Source::register_, Source::transcripts, Source::usageCheck}));
}

TEST(FormatNoticeTest, JsonLeavesOutAbsentFieldsAndRoundTrips) {
    FormatNotice bare = notice(ProviderInstance::local(ProviderID::claudeCode), Source::register_);
    // Machine, both versions and build are absent here, and their keys are left out rather than
    // written as null.
    EXPECT_EQ(json::dump(bare.toJson()),
              R"({"provider":"claude","source":"register","problem":"unknown key \"state\"",)"
              R"("seenAt":790000000.5})");
    EXPECT_EQ(FormatNotice::fromJson(bare.toJson()), bare);

    // The seen version is empty, not absent, so it must be written as "" and come back as an empty
    // string. If it were dropped, the decoded notice would be unequal to this one.
    FormatNotice full(ProviderInstance{box, ProviderID::codex}, Source::usageCheck, "", "0.41.0",
                      "no \"rate_limits\"", seen, "1.4-212");
    Json encoded = full.toJson();
    EXPECT_EQ(json::dump(encoded),
              R"({"provider":"codex","machine":"ba7816bf8f01","source":"usageCheck",)"
              R"("version":"","installedVersion":"0.41.0","problem":"no \"rate_limits\"",)"
              R"("seenAt":790000000.5,"corvaneBuild":"1.4-212"})");
    EXPECT_EQ(FormatNotice::fromJson(encoded), full);
    EXPECT_EQ(std::hash<FormatNotice>{}(FormatNotice::fromJson(encoded)),
              std::hash<FormatNotice>{}(full));
}

TEST(FormatNoticeTest, DecodingReadsNullAsAbsentAndIgnoresUnknownKeys) {
    auto decoded = FormatNotice::fromJson(
        json::parse(R"({"provider":"codex","machine":null,"source":"transcripts","version":null,)"
                    R"("problem":"p","seenAt":0,"later":true})"));
    // Null for machine and version reads the same as a missing key, and the unknown key "later" is
    // ignored. A time of 0 is a real value, the reference date itself, and must not be taken for
    // absent.
    EXPECT_EQ(decoded, FormatNotice(ProviderInstance::local(ProviderID::codex), Source::transcripts,
                                    std::nullopt, std::nullopt, "p",
                                    date::fromSecondsSinceReferenceDate(0), std::nullopt));
}

TEST(FormatNoticeTest, DecodingFailsWholeOnABadOrMissingRequiredValue) {
    // Null is accepted only for optional fields, so a null problem fails just like a missing one.
    // A malformed machine ID also fails the whole notice, instead of being dropped and leaving a
    // notice that seems to be about this computer.
    for (const char *text : {
             R"({"provider":"claude","source":"Register","problem":"p","seenAt":0})",
             R"({"provider":"claude","source":"register","problem":"p"})",
             R"({"provider":"gemini","source":"register","problem":"p","seenAt":0})",
             R"({"source":"register","problem":"p","seenAt":0})",
             R"({"provider":"claude","source":"register","seenAt":0})",
             R"({"provider":"claude","source":"register","problem":null,"seenAt":0})",
             R"({"provider":"claude","machine":"BA7816BF8F01","source":"register",)"
             R"("problem":"p","seenAt":0})",
             R"({"provider":"claude","source":"register","problem":"p","seenAt":"today"})",
             R"(["claude"])",
         }) {
        EXPECT_THROW(FormatNotice::fromJson(json::parse(text)), DecodingError) << text;
    }
}
