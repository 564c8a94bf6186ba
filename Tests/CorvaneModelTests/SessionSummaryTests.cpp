/*
 * Checks what a SessionSummary derives from the values it is built with: its computer and
 * instance, its folders, whether it can resume, and how copies, equality and hashes behave. Tests
 * set the fields they care about in a SummaryFields and call make(), which builds a new summary
 * each time, so one set of fields can serve as the input and, after a change, as the expected row.
 * The last two tests turn to types a summary carries: the ordered source of its display name and
 * the text id of a user project.
 */
#include "SummaryFixture.h"

#include "ModelTestValues.h"
#include "model/Json.h"
#include "model/RawValueJson.h"
#include "model/SessionSummary.h"

#include <gtest/gtest.h>

#include <set>

using namespace corvane;
using corvane::testing::SummaryFields;
using Source = SessionSummary::DisplayNameSource;

namespace {

using corvane::modeltest::machineID;

} // namespace

TEST(SessionSummaryTest, StoresAtLeastOneSegment) {
    struct Case {
        int given;
        int stored;
    };
    // Counts below one are raised to one, so 0 and -3 both give 1 while 2 and 7 stay. The copies
    // are checked as well because renamed() and with() have to carry the stored count along.
    for (auto [given, stored] : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{2, 2}, Case{7, 7}}) {
        SummaryFields fields;
        fields.segmentCount = given;
        SessionSummary summary = fields.make();
        EXPECT_EQ(summary.segmentCount(), stored) << given;
        EXPECT_EQ(summary.renamed("x").segmentCount(), stored) << given;
        EXPECT_EQ(summary.with(std::nullopt, true, std::nullopt).segmentCount(), stored) << given;
    }
}

TEST(SessionSummaryTest, ReadsItsComputerFromTheKey) {
    struct Case {
        const char *key;
        std::optional<const char *> machine;
    };
    // The keys differ only after the @. Twelve lower-case digits name a computer; upper-case
    // letters, eleven digits or thirteen name none. Such a key must still be readable as a whole,
    // because make() dereferences the parsed key.
    for (auto [key, machine] : {
             Case{"claude:abc@0123456789ab", "0123456789ab"},
             Case{"claude:abc@0123456789AB", std::nullopt},
             Case{"claude:abc@0123456789a", std::nullopt},
             Case{"claude:abc@0123456789abc", std::nullopt},
             Case{"claude:abc", std::nullopt},
         }) {
        SummaryFields fields;
        fields.key = key;
        // The keys begin with claude while the row says codex, so the instance shows that its
        // provider is taken from the row and not from the key's prefix.
        fields.provider = ProviderID::codex;
        SessionSummary summary = fields.make();
        std::optional<MachineID> expected;
        if (machine)
            expected = machineID(*machine);
        EXPECT_EQ(summary.machine(), expected) << key;
        EXPECT_EQ(summary.instance(), (ProviderInstance{expected, ProviderID::codex})) << key;
    }
}

TEST(SessionSummaryTest, InstanceFollowsTheRowsProviderForALaunchKey) {
    SummaryFields fields;
    // The prefix of this key names no provider, which leaves the row's own field to supply it. The
    // computer still comes from the part after the @.
    fields.key = "launch:6f1c2e1a-0b7d-4c55-9a8e-2f3b4c5d6e7f@0123456789ab";
    fields.provider = ProviderID::codex;
    EXPECT_EQ(fields.make().instance(),
              (ProviderInstance{machineID("0123456789ab"), ProviderID::codex}));
}

TEST(SessionSummaryTest, StartFolderPrefersTheProjectFolderInTheRowsCanonicalForm) {
    SummaryFields local;
    // With both folders set the project folder wins, and its trailing slash goes: /Users/dev/work/
    // becomes /Users/dev/work.
    local.projectDirectory = "/Users/dev/work/";
    local.workingDirectory = "/Users/dev/work/sub";
    auto key = local.make().startFolder();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->rawValue(), "/Users/dev/work");
    // The fixture's key has no @ part, so the folder belongs to no named computer.
    EXPECT_FALSE(key->machine());

    local.projectDirectory.reset();
    EXPECT_EQ(local.make().startFolder()->rawValue(), "/Users/dev/work/sub");

    // With neither folder left there is no start folder at all, rather than one with an empty
    // path.
    local.workingDirectory.reset();
    EXPECT_FALSE(local.make().startFolder());

    // On another computer the path is normalised as text only: nothing here can be consulted.
    SummaryFields remote;
    remote.key = "codex:t1@0123456789ab";
    remote.provider = ProviderID::codex;
    remote.projectDirectory = "/home/dev/./src/../work/";
    // The single dot drops out, src is cancelled by the .. after it, and the last slash goes,
    // which leaves /home/dev/work. The computer from the key is put in front with a colon, so
    // equal paths on two computers stay different folders.
    EXPECT_EQ(remote.make().startFolder()->rawValue(), "0123456789ab:/home/dev/work");
}

TEST(SessionSummaryTest, ResumeFolderFallsBackToAnExistingFolder) {
    struct Case {
        std::optional<std::filesystem::path> working;
        std::optional<std::filesystem::path> project;
        std::set<std::filesystem::path> existing;
        std::optional<std::filesystem::path> expected;
        // The folders the check must be called with, in order. Comparing this list also catches a
        // needless question, which the returned folder alone would not show.
        std::vector<std::filesystem::path> asked;
    };
    const std::filesystem::path work = "/w", proj = "/p";
    // The working directory is asked about first and the project folder only when the first is
    // gone. If neither exists the working directory is still returned, so a result is no proof
    // that the folder is there. With only a project folder it is returned without asking.
    for (const auto &c : {
             Case{work, proj, {work, proj}, work, {work}},
             Case{work, proj, {proj}, proj, {work, proj}},
             Case{work, proj, {}, work, {work, proj}},
             Case{work, std::nullopt, {}, work, {work}},
             Case{std::nullopt, proj, {}, proj, {}},
             Case{std::nullopt, std::nullopt, {}, std::nullopt, {}},
         }) {
        SummaryFields fields;
        fields.workingDirectory = c.working;
        fields.projectDirectory = c.project;
        std::vector<std::filesystem::path> asked;
        // The callback answers from the case's set and not from the disk, so /w and /p need not
        // exist where the test runs.
        auto folder = fields.make().resumeFolder([&](const std::filesystem::path &path) {
            asked.push_back(path);
            return c.existing.count(path) > 0;
        });
        EXPECT_EQ(folder, c.expected);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(SessionSummaryTest, OnlyAnAvailableSessionCanResume) {
    // Going through all cases means that a newly added availability is expected to refuse resuming
    // until this test says otherwise.
    for (auto availability : allCases<SessionAvailability>()) {
        SummaryFields fields;
        fields.availability = availability;
        EXPECT_EQ(fields.make().canResume(), availability == SessionAvailability::ok)
            << rawValue(availability);
    }
}

TEST(SessionSummaryTest, OnlyClaudeCodeRowsHaveARemoteControlEntry) {
    SummaryFields fields;
    // The entry needs both the Claude Code provider and a conversation id. With both it is the id
    // itself; with codex, or with the id cleared, there is none.
    fields.conversationID = "conv-1";
    EXPECT_EQ(fields.make().remoteControlEntry(), "conv-1");
    fields.provider = ProviderID::codex;
    fields.key = "codex:t1";
    EXPECT_FALSE(fields.make().remoteControlEntry());
    fields.provider = ProviderID::claudeCode;
    fields.conversationID.reset();
    EXPECT_FALSE(fields.make().remoteControlEntry());
}

TEST(SessionSummaryTest, ChangedCopiesTouchOnlyWhatTheyName) {
    SummaryFields fields;
    // Neither value is the fixture's default, so a copy that fell back to providerTitle or to one
    // segment would be noticed.
    fields.displayNameSource = Source::firstQuery;
    fields.segmentCount = 3;
    SessionSummary summary = fields.make();

    // The expected row is made by applying the same change to the fields, so comparing whole rows
    // catches a copy that alters something else too. A rename leaves the name's source as it was.
    SessionSummary renamed = summary.renamed("Release notes");
    fields.displayName = "Release notes";
    EXPECT_EQ(renamed, fields.make());
    EXPECT_EQ(renamed.displayNameSource(), Source::firstQuery);

    // The name is put back first, because the next expected row may differ from the summary in
    // isPinned alone.
    fields.displayName = summary.displayName();
    fields.isPinned = true;
    EXPECT_EQ(summary.with(std::nullopt, true, std::nullopt), fields.make());

    // An empty argument means that the field is kept, so three of them give an equal row.
    // Unpinning therefore takes an explicit false, as below.
    EXPECT_EQ(summary.with(std::nullopt, std::nullopt, std::nullopt), summary);

    std::vector<UserProjectID> projects{UserProjectID("p1"), UserProjectID("p2")};
    SessionSummary changed = summary.with("New", false, projects);
    EXPECT_EQ(changed.displayName(), "New");
    EXPECT_FALSE(changed.isPinned());
    EXPECT_EQ(changed.userProjects(), projects);
    EXPECT_EQ(changed.displayNameSource(), Source::firstQuery);
}

TEST(SessionSummaryTest, EqualityCoversEveryFieldButIdentityIsTheKey) {
    SummaryFields fields;
    fields.tags = {"a", "b"};
    SessionSummary base = fields.make();

    SummaryFields opened = fields;
    opened.lastOpenedAt = date::fromSecondsSince1970(1'700'000'100);
    EXPECT_NE(opened.make(), base);
    EXPECT_EQ(opened.make().id(), base.id());

    // Tags compare in order: a, b and b, a make two different rows.
    SummaryFields reordered = fields;
    reordered.tags = {"b", "a"};
    EXPECT_NE(reordered.make(), base);

    SummaryFields noProject = fields, emptyProjects = fields;
    // A project that is present but has hardly anything in it must not compare equal to no project
    // at all.
    emptyProjects.project = ProjectRef{"/x", {}, {}, {}, false, {}};
    EXPECT_NE(emptyProjects.make(), noProject.make());

    // Texts count as equal when canonically equivalent, and hash alike.
    SummaryFields composed = fields, decomposed = fields;
    // The first name ends in the single character U+00E9, the second in a plain e followed by the
    // combining accent U+0301. Rows that compare equal must share a hash, or a hash set could hold
    // both.
    composed.displayName = "Caf\u00e9";
    decomposed.displayName = "Cafe\u0301";
    EXPECT_EQ(composed.make(), decomposed.make());
    EXPECT_EQ(std::hash<SessionSummary>{}(composed.make()),
              std::hash<SessionSummary>{}(decomposed.make()));
    EXPECT_EQ(std::hash<SessionSummary>{}(base), std::hash<SessionSummary>{}(fields.make()));
}

// The prompts are kept in the summary's own block: they must outlive the texts a summary was
// made from and the summary a changed copy was made from, keep absent apart from empty, and
// compare and hash by canonical form like the other texts.
TEST(SessionSummaryTest, PromptsLiveInTheSummarysOwnBlock) {
    std::optional<SessionSummary> kept;
    {
        SummaryFields fields;
        // Long enough that common string libraries put the text on the heap, so a summary that
        // merely pointed at it would be left with freed memory.
        fields.firstQuery = std::string(300, 'f') + " first";
        fields.lastQuery = "";
        kept = fields.make();
        // Overwrites the source before it goes out of scope: a summary still sharing that text
        // would read x where f is expected.
        fields.firstQuery->assign(300, 'x');
    }
    EXPECT_EQ(kept->firstQuery(), std::string(300, 'f') + " first");
    EXPECT_EQ(kept->lastQuery(), "");

    // Both copies are made while the first summary lives. It is then destroyed, and after it one
    // of the copies, and whatever is left must still read its prompts in full.
    auto changed = std::make_optional(kept->with("Other", true, std::nullopt));
    auto renamed = kept->renamed("Again");
    kept.reset();
    EXPECT_EQ(changed->firstQuery(), std::string(300, 'f') + " first");
    EXPECT_EQ(renamed.lastQuery(), "");
    changed.reset();
    EXPECT_EQ(renamed.firstQuery(), std::string(300, 'f') + " first");

    SummaryFields absent, empty;
    absent.lastQuery = std::nullopt;
    empty.lastQuery = "";
    EXPECT_NE(absent.make(), empty.make());
    EXPECT_EQ(absent.make().lastQuery(), std::nullopt);

    SummaryFields composed, decomposed;
    composed.lastQuery = "caf\u00e9";
    decomposed.lastQuery = "cafe\u0301";
    EXPECT_EQ(composed.make(), decomposed.make());
    EXPECT_EQ(std::hash<SessionSummary>{}(composed.make()),
              std::hash<SessionSummary>{}(decomposed.make()));
    SummaryFields other = composed;
    other.firstQuery = "another prompt";
    EXPECT_NE(other.make(), composed.make());
}

TEST(DisplayNameSourceTest, OrdersFromTheMostPreferredSource) {
    auto all = allCases<Source>();
    ASSERT_EQ(all.size(), 5u);
    // The order of allCases is the order of preference, and a smaller value is preferred:
    // userEntered comes before providerTitle. Moving an enumerator would change which source wins
    // a comparison.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_LT(Source::userEntered, Source::providerTitle);
    EXPECT_FALSE(Source::projectAndDate < Source::inferred);
    EXPECT_GE(Source::firstQuery, Source::firstQuery);
    EXPECT_FALSE(Source::firstQuery < Source::firstQuery);

    EXPECT_EQ(rawValue(Source::projectAndDate), "projectAndDate");
    EXPECT_EQ(fromRawValue<Source>("userEntered"), Source::userEntered);
    EXPECT_FALSE(fromRawValue<Source>("UserEntered"));
    // Both readers match the text by exact case, but they fail differently: fromRawValue gives an
    // empty result and the JSON reader throws.
    EXPECT_EQ(rawValueFromJson<Source>(Json("inferred")), Source::inferred);
    EXPECT_THROW(rawValueFromJson<Source>(Json("Inferred")), DecodingError);
}

TEST(UserProjectIDTest, MakesLowerCaseUuidsAndComparesByText) {
    UserProjectID made = UserProjectID::make();
    EXPECT_EQ(made.rawValue().size(), 36u);
    EXPECT_TRUE(Uuid::parse(made.rawValue()));
    // Parsing the id and writing it again in lower case must give the same 36 characters, which
    // shows that it was lower case from the start.
    EXPECT_EQ(Uuid::parse(made.rawValue())->lowercaseText(), made.rawValue());
    EXPECT_NE(UserProjectID::make(), made);

    // Equality accepts either spelling of the accent but still tells upper case from lower. The
    // order puts A before a, as their character codes do.
    EXPECT_EQ(UserProjectID("Caf\u00e9"), UserProjectID("Cafe\u0301"));
    EXPECT_NE(UserProjectID("a"), UserProjectID("A"));
    EXPECT_LT(UserProjectID("A"), UserProjectID("a"));
    EXPECT_EQ(UserProjectID::fromJson(Json("p1")), UserProjectID("p1"));
    EXPECT_EQ(UserProjectID("p1").toJson(), Json("p1"));
}
