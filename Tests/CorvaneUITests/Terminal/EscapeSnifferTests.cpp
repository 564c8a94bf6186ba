#include "CorvaneUI/Terminal/EscapeSniffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::ui {
namespace {

using Event = EscapeSniffer::Event;
using Osc = EscapeSniffer::Osc;
using Mode = EscapeSniffer::PrivateMode;

std::vector<Event> sniff(const std::string &bytes, std::size_t piece) {
    EscapeSniffer sniffer;
    std::vector<Event> events;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        sniffer.scan(std::string_view(bytes).substr(at, piece),
                     [&](const Event &event, std::size_t) { events.push_back(event); });
    return events;
}

TEST(EscapeSniffer, SeesEachSequenceOnceHoweverTheBytesAreSplit) {
    struct Case {
        std::string bytes;
        std::vector<Event> events;
    };
    const std::vector<Case> cases{
        {"text\x1b[?1004;2004hmore", {Mode{1004, true}, Mode{2004, true}}},
        {"\x1b[?2026l\x1b[?1l", {Mode{2026, false}, Mode{1, false}}},
        {"\x1b[4h\x1b[?x1h", {}},
        {"\x1b[3J\x1b[2J\x1b[J", {EscapeSniffer::EraseScrollback{}}},
        {"\x1b=\x1b>\x1b"
         "c",
         {EscapeSniffer::KeypadMode{true}, EscapeSniffer::KeypadMode{false},
          EscapeSniffer::FullReset{}}},
        {"\x1b]52;c;aGk=\x07", {Osc{52, "c;aGk=", true}}},
        {"\x1b]0;title\x1b\\", {Osc{0, "title", false}}},
        {"\x1b]8;;http://x\x1b\\", {Osc{8, ";http://x", false}}},
        {"\x1b]oops\x07", {Osc{-1, "", true}}},
        // A string cut off by CAN, or by an escape that is not its terminator, is dropped.
        {"\x1b]52;c;aGk=\x18\x1b]2;x\x1b[?1004h", {Mode{1004, true}}},
        // As the emulator reads them: an escape inside a DCS string ends it and starts a
        // sequence of its own, as a BEL ends it, and there is no APC, PM or SOS string.
        {"\x1bPq\x1b[?1004h\x1b\\\x1b_\x1b[3J\x1b\\\x1bPq\x07\x1b[?1h\x1bX\x1b[?2004h",
         {Mode{1004, true}, EscapeSniffer::EraseScrollback{}, Mode{1, true}, Mode{2004, true}}},
        // A byte past ASCII, DEL, NUL or an intermediate keeps an escape going, and a CSI may
        // follow intermediates; a full reset or keypad mode is one only without them.
        {std::string("\x1b\xff[?69h\x1b\x7f\0[?1004l\x1b([?1l\x1b c\x1b(=", 29),
         {Mode{69, true}, Mode{1004, false}, Mode{1, false}}},
        // A line end runs inside a sequence and the sequence goes on after it.
        {"\x1b\r[?69h\x1b[?\n1004h\x1b]0;a\rb\x07",
         {EscapeSniffer::LineEnd{}, Mode{69, true}, EscapeSniffer::LineEnd{}, Mode{1004, true},
          EscapeSniffer::LineEnd{}, Osc{0, "a\rb", true}}},
        {"\xe6\x97\xa5\x1b[?1006h", {Mode{1006, true}}},
    };
    for (const Case &c : cases)
        for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{3}})
            EXPECT_EQ(sniff(c.bytes, piece), c.events) << c.bytes << " in pieces of " << piece;
}

TEST(EscapeSniffer, ReportsWhereInTheChunkEachSequenceEnds) {
    EscapeSniffer sniffer;
    std::vector<std::size_t> ends;
    sniffer.scan("ab\x1b[3Jcd\x1b]2;t\x07",
                 [&](const Event &, std::size_t end) { ends.push_back(end); });
    EXPECT_EQ(ends, (std::vector<std::size_t>{6, 14}));
}

TEST(EscapeSniffer, DropsAnOscLongerThanItsLimitWithoutHoldingIt) {
    EscapeSniffer sniffer;
    std::vector<Event> events;
    auto sink = [&](const Event &event, std::size_t) { events.push_back(event); };
    sniffer.scan("\x1b]52;c;", sink);
    const std::string block(1024 * 1024, 'A');
    for (std::size_t sent = 0; sent <= EscapeSniffer::maxOscBytes; sent += block.size())
        sniffer.scan(block, sink);
    sniffer.scan("\x07\x1b]2;ok\x07", sink);
    EXPECT_EQ(events, (std::vector<Event>{Osc{2, "ok", true}}));
}

} // namespace
} // namespace corvane::ui
