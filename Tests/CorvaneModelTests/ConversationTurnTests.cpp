/*
 * Pins down the equality, hashes and raw texts of conversation turns and turn lists, and the
 * moment at which a queued prompt stops waiting. The equality test starts from one base turn and
 * changes a single field in each copy, so a failed comparison points at a field that equality
 * overlooked.
 */
#include "ModelTestValues.h"
#include "model/ConversationTurn.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

using corvane::modeltest::noon;

ConversationTurn turn(std::int64_t offset, std::string text) {
    return {offset, ConversationTurn::Role::user, std::move(text), noon, 0};
}

} // namespace

TEST(ConversationTurnTest, RoleReadsOnlyItsExactRawTexts) {
    EXPECT_EQ(fromRawValue<ConversationTurn::Role>("user"), ConversationTurn::Role::user);
    EXPECT_EQ(fromRawValue<ConversationTurn::Role>("assistant"), ConversationTurn::Role::assistant);
    EXPECT_FALSE(fromRawValue<ConversationTurn::Role>("User"));
    EXPECT_EQ(rawValue(ConversationTurn::Role::assistant), "assistant");
}

TEST(ConversationTurnTest, EqualityCoversSegmentAndTimestamp) {
    ConversationTurn base = turn(0, "hello");
    EXPECT_EQ(base.id(), 0);
    EXPECT_EQ(std::hash<ConversationTurn>{}(base), std::hash<ConversationTurn>{}(turn(0, "hello")));

    ConversationTurn otherSegment = base;
    otherSegment.segment = 1;
    ConversationTurn untimed = base;
    untimed.timestamp.reset();
    ConversationTurn laterTimed = base;
    laterTimed.timestamp = noon + 1s;
    for (const auto &other : {otherSegment, untimed, laterTimed})
        EXPECT_NE(other, base);
}

TEST(ConversationTurnsTest, NoneIsTheCompleteEmptyList) {
    EXPECT_EQ(ConversationTurns::none(), (ConversationTurns{{}, true}));
    EXPECT_NE(ConversationTurns::none(), (ConversationTurns{{}, false}));
    // Comparing addresses requires none() to hand out a reference to one shared object; building
    // an equal list on each call would not pass.
    EXPECT_EQ(&ConversationTurns::none(), &ConversationTurns::none());
}

TEST(ConversationTurnsTest, OrderOfTurnsMatters) {
    ConversationTurns forward{{turn(1, "a"), turn(0, "b")}, false};
    ConversationTurns backward{{turn(0, "b"), turn(1, "a")}, false};
    EXPECT_NE(forward, backward);
    EXPECT_EQ(
        std::hash<ConversationTurns>{}(forward),
        std::hash<ConversationTurns>{}(ConversationTurns{{turn(1, "a"), turn(0, "b")}, false}));
}

TEST(QueuedPromptTest, WaitsUntilFourHoursHavePassed) {
    const Date now = noon;
    struct Case {
        std::optional<Date> queuedAt;
        bool waiting;
    };
    // Four hours are 14400 seconds, and the wait is over at exactly that age. The case of 14399.5
    // s fails if the age is rounded up to whole seconds before it is compared. A missing time and
    // a time 60 s ahead of now both count as waiting.
    const Case cases[] = {
        {std::nullopt, true},  {now - 14399s, true}, {now - 14400s, false},
        {now - 20000s, false}, {now + 60s, true},    {now - 14399500ms, true},
    };
    for (const auto &c : cases) {
        QueuedPrompt prompt{3, "next", c.queuedAt};
        EXPECT_EQ(prompt.isWaiting(now), c.waiting)
            << (c.queuedAt ? date::secondsSince1970(*c.queuedAt) : -1);
        EXPECT_EQ(prompt.id(), 3);
    }
}
