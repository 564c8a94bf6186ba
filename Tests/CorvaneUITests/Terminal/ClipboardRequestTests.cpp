/*
 * Covers how a program's clipboard escape becomes a write, a query or nothing, how copied text is
 * counted, and how long the latest copy stays announced. The timing test runs on manual timers, so
 * its seconds pass without waiting.
 */
#include "CorvaneUI/Terminal/ClipboardRequest.h"
#include "CorvaneUI/Terminal/ProgramCopies.h"
#include "Terminal/ManualTimers.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::ui {
namespace {

using Write = ClipboardRequest::Write;
using Query = ClipboardRequest::Query;
using Ignored = ClipboardRequest::Ignored;

TEST(ClipboardRequest, ParsesOsc52Payloads) {
    struct Case {
        std::string payload;
        ClipboardRequest::Value value;
    };
    // The part before the semicolon names the target and the rest is base64 or "?". A write needs
    // "c" among the targets or an empty target, while a query is accepted for "p" too. Line
    // breaks, spaces or missing padding make the data invalid.
    const std::vector<Case> cases{
        {"c;aGVsbG8=", Write{"hello"}},
        {"pc;aGVsbG8=", Write{"hello"}},
        {";aGVsbG8=", Write{"hello"}},
        {"c;Y2Fmw6k=", Write{"caf\xc3\xa9"}},
        {"p;aGVsbG8=", Ignored{}},
        {"s0;aGVsbG8=", Ignored{}},
        {"c;?", Query{}},
        {"p;?", Query{}},
        {";?", Query{}},
        {"aGVsbG8=", Ignored{}},
        {"", Ignored{}},
        {"c;", Ignored{}},
        {"c;aGVs\nbG8=", Ignored{}},
        {"c;aGVs bG8=", Ignored{}},
        {"c;aGVsbG8", Ignored{}},
        {"c;/w==", Ignored{}}, // 0xFF is not UTF-8
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClipboardRequest::parse(c.payload), c.value) << c.payload;
}

TEST(ClipboardRequest, CountsUserPerceivedCharacters) {
    EXPECT_EQ(characterCount("e\xcc\x81"), 1u);
    // Ten bytes but three characters: a, b, and a thumb joined with its skin tone.
    EXPECT_EQ(characterCount("ab\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"), 3u);
    EXPECT_EQ(characterCount(""), 0u);
}

TEST(ProgramCopies, ShowsTheLatestCopyForFourSecondsAfterIt) {
    testing::ManualTimers time;
    ProgramCopies copies(time.timers);
    int notified = 0;
    QObject::connect(&copies, &ProgramCopies::latestChanged, [&] { ++notified; });
    const ExecutionID first, second;

    copies.note(first, 5);
    ASSERT_TRUE(copies.latest());
    EXPECT_EQ(*copies.latest(), (ProgramCopy{first, 5, 1}));
    time.advance(std::chrono::seconds(1));
    copies.note(second, 7);
    EXPECT_EQ(*copies.latest(), (ProgramCopy{second, 7, 2}));
    // Now 4.5 s: the first copy's four seconds ended at 4 s, the second's end at 5 s.
    time.advance(std::chrono::milliseconds(3500));
    EXPECT_TRUE(copies.latest()) << "the first copy's hiding must not hide the second";
    time.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(copies.latest());
    // Two copies and one hiding; the first copy's overtaken hiding notifies nobody.
    EXPECT_EQ(notified, 3);
}

} // namespace
} // namespace corvane::ui
