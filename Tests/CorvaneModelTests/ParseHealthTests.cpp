/*
 * Combines pairs of ParseHealth values with + and compares them field by field. Counters add up,
 * skipped record types merge by key, and the lists of unread transcripts join into at most five,
 * newest first, with the right operand winning for a repeated path. The helpers place transcripts
 * at offsets from a shared noon, so each expected order follows from the offsets alone.
 */
#include "ModelTestValues.h"
#include "model/Json.h"
#include "model/ParseHealth.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

using corvane::modeltest::noon;

UnreadTranscript unread(const char *path, Date modifiedAt, std::string problem = "unknown record") {
    // The version stays unset here; the equality test fills it in by itself to show that it
    // counts.
    return UnreadTranscript{path, modifiedAt, std::nullopt, std::move(problem)};
}

std::vector<std::string> paths(const ParseHealth &health) {
    std::vector<std::string> result;
    for (const auto &entry : health.notUnderstood)
        result.push_back(entry.path.string());
    return result;
}

} // namespace

TEST(ParseHealthTest, AddsCountersAndMergesSkippedRecordTypes) {
    // The braces fill the fields by position: files seen, lines failed to decode, skipped types,
    // sessions without queries, files failed to read, samples. Reordering the integer members
    // would still compile but shift these numbers.
    ParseHealth left{2, 1, {{"A", 2}}, 4, 0, {}};
    ParseHealth right{3, 0, {{"A", 1}, {"B", 4}}, 1, 1, {}};
    ParseHealth sum = left + right;
    EXPECT_EQ(sum.filesSeen, 5);
    EXPECT_EQ(sum.linesFailedToDecode, 1);
    EXPECT_EQ(sum.sessionsWithoutQueries, 5);
    EXPECT_EQ(sum.filesFailedToRead, 1);
    EXPECT_EQ(sum.recordsSkippedByType, (std::map<std::string, std::int64_t>{{"A", 3}, {"B", 4}}));
    EXPECT_TRUE((ParseHealth{} + ParseHealth{}).recordsSkippedByType.empty());

    // Neither operand changes, and the order of the operands does not matter to the counters.
    EXPECT_EQ(left.filesSeen, 2);
    EXPECT_EQ(right.recordsSkippedByType.at("A"), 1);
    ParseHealth reversed = right + left;
    EXPECT_EQ(reversed.filesSeen, sum.filesSeen);
    EXPECT_EQ(reversed.recordsSkippedByType, sum.recordsSkippedByType);
}

TEST(ParseHealthTest, AnEmptyRightListKeepsTheLeftSamplesUncut) {
    ParseHealth left;
    // Seven samples are two more than a merge keeps. With nothing on the right to merge, all seven
    // must come back in their given order, although the counter on the right still adds.
    for (int i = 0; i < 7; ++i) {
        // Oldest first, so any sorting or cutting would show.
        left.notUnderstood.push_back(unread(("/t/" + std::to_string(i)).c_str(), noon + i * 1min));
    }
    ParseHealth sum = left + ParseHealth{1, 0, {}, 0, 0, {}};
    EXPECT_EQ(sum.notUnderstood, left.notUnderstood);
}

TEST(ParseHealthTest, RightSamplesReplaceLeftOnesForTheSameTranscript) {
    ParseHealth left;
    left.notUnderstood = {unread("/t/a", noon, "old problem"), unread("/t/b", noon - 1h)};
    ParseHealth right;
    // The right sample is two hours older than the left one for the same path and still replaces
    // it: the operand decides, not the date. Its older date then puts it after "/t/b"; had the
    // left one survived, "/t/a" would come first.
    right.notUnderstood = {unread("/t/a", noon - 2h, "new problem")};
    ParseHealth sum = left + right;
    ASSERT_EQ(paths(sum), (std::vector<std::string>{"/t/b", "/t/a"}));
    EXPECT_EQ(sum.notUnderstood[1].problem, "new problem");
}

TEST(ParseHealthTest, KeepsTheNewestFiveSamplesNewestFirst) {
    ParseHealth left;
    // The number in each path is the hour of its date, so noon - 2h is "/t/10". Neither list is
    // sorted, and the sixth and oldest, "/t/07", falls off.
    left.notUnderstood = {unread("/t/10", noon - 2h), unread("/t/12", noon),
                          unread("/t/08", noon - 4h)};
    ParseHealth right;
    right.notUnderstood = {unread("/t/11", noon - 1h), unread("/t/09", noon - 3h),
                           unread("/t/07", noon - 5h)};
    EXPECT_EQ(paths(left + right),
              (std::vector<std::string>{"/t/12", "/t/11", "/t/10", "/t/09", "/t/08"}));
}

TEST(ParseHealthTest, TiesKeepLeftSamplesBeforeRightOnes) {
    ParseHealth left;
    left.notUnderstood = {unread("/t/left", noon)};
    ParseHealth right;
    right.notUnderstood = {unread("/t/right", noon)};
    // Equal dates need a stable order, so for samples, unlike counters, swapping the operands
    // changes the result.
    EXPECT_EQ(paths(left + right), (std::vector<std::string>{"/t/left", "/t/right"}));
    EXPECT_EQ(paths(right + left), (std::vector<std::string>{"/t/right", "/t/left"}));
}

TEST(ParseHealthTest, EqualityCoversEveryField) {
    ParseHealth base{1, 2, {{"A", 1}}, 3, 4, {unread("/t/a", noon)}};
    std::hash<ParseHealth> hash;
    ParseHealth same = base;
    EXPECT_EQ(same, base);
    // Equal values must hash alike; unequal ones may collide, so the changed copies below are
    // compared only with ==.
    EXPECT_EQ(hash(same), hash(base));

    ParseHealth otherMap = base;
    otherMap.recordsSkippedByType["A"] = 2;
    EXPECT_NE(otherMap, base);

    ParseHealth otherSample = base;
    otherSample.notUnderstood[0].modifiedAt = noon + 1s;
    EXPECT_NE(otherSample, base);

    UnreadTranscript versioned = unread("/t/a", noon);
    versioned.version = "2.1.0";
    EXPECT_NE(versioned, unread("/t/a", noon));
}
