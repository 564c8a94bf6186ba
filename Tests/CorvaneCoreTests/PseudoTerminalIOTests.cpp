/*
 * Runs real shells in pseudo-terminals to check the path from a program's output through an
 * OutputBuffer to its reader, and from typed input through a TerminalSlot to the program. The slot
 * stands between the two sides, so input and sizes can arrive before there is a terminal. A
 * terminal must be started with callbacks that append to the buffer and finish it; without the
 * finish, a reader waiting for the end would never stop.
 */
#include "CorvaneCore/System/PseudoTerminalIO.h"

#include "TerminalFixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

constexpr std::size_t highWater = 4 * 1024 * 1024;
constexpr std::size_t lowWater = 1024 * 1024;

std::shared_ptr<PseudoTerminal> rawShell(const std::string &script,
                                         const std::filesystem::path &folder) {
    return std::make_shared<PseudoTerminal>("/bin/sh", std::vector<std::string>{"sh", "-c", script},
                                            plainEnvironment(), folder, 80, 24, false, true);
}

// Wires a terminal to a buffer the way its owner does.
void feed(PseudoTerminal &terminal, const std::shared_ptr<OutputBuffer> &buffer) {
    // Both callbacks share ownership of the buffer, so it stays alive for as long as the terminal
    // may call them. What append returns goes back to the terminal.
    terminal.start([buffer](Bytes piece) { return buffer->append(std::move(piece)); },
                   [buffer] { buffer->finish(); }, nullptr);
}

std::string readAll(OutputStream &stream) {
    std::string text;
    while (auto block = stream.next())
        text.append(block->begin(), block->end());
    return text;
}

} // namespace

TEST(TerminalSlotTest, KeepsInputWhileEmptyAndHandsItOnAfterTheSize) {
    TemporaryFolder folder;
    auto slot = std::make_shared<TerminalSlot>(nullptr, 80, 24);
    auto buffer = std::make_shared<OutputBuffer>(highWater, lowWater);
    PseudoTerminalIO io(slot, buffer, std::nullopt);

    io.resize(90, 33);
    EXPECT_EQ(slot->size(), std::make_pair(90, 33));
    // Too much to keep: dropped whole. What fits is kept.
    io.send(Bytes(70000, 'x'));
    io.send(Bytes(60000, 'y'));
    EXPECT_EQ(slot->current(), nullptr);

    // Had any x been kept, head would count it among its 60000 bytes and tr would drop it, making
    // wc print less than 60000. The shell is created at 80 by 24, so "33 90", rows first, shows
    // that filling the slot passed on the size set earlier.
    auto terminal = rawShell("head -c 60000 | tr -d x | wc -c; stty size", folder.path());
    feed(*terminal, buffer);
    slot->fill(terminal);
    EXPECT_EQ(slot->current(), terminal);
    std::string output = readAll(io.output());
    EXPECT_EQ(output, "60000\r\n33 90\r\n");

    auto other = rawShell("exit 0", folder.path());
    // Vacating names the terminal that is leaving: one the slot does not hold must not empty it.
    slot->vacate(other);
    EXPECT_EQ(slot->current(), terminal);
    slot->vacate(terminal);
    EXPECT_EQ(slot->current(), nullptr);
}

TEST(PseudoTerminalIOTest, CarriesAFloodWithBackPressureAndLosesNothing) {
    TemporaryFolder folder;
    // Four times the high mark, so the flood cannot fit in the buffer unread. It must equal the
    // byte count written out in the script.
    constexpr std::size_t total = 16 * 1024 * 1024;
    auto buffer = std::make_shared<OutputBuffer>(highWater, lowWater);
    auto terminal = std::make_shared<PseudoTerminal>(
        "/bin/sh", std::vector<std::string>{"sh", "-c", "head -c 16777216 /dev/zero"},
        plainEnvironment(), folder.path(), 80, 24, false, false);

    std::mutex lock;
    std::condition_variable changed;
    int pauses = 0, resumes = 0, appendsWhilePaused = 0;
    std::size_t largestPiece = 0;
    bool paused = false;
    buffer->setPausing([&](std::uint64_t) {
        std::lock_guard guard(lock);
        paused = true;
        ++pauses;
        changed.notify_all();
    });
    // The terminal's callbacks own the buffer, so a strong pointer back from the buffer would keep
    // both alive for good.
    std::weak_ptr<PseudoTerminal> weak = terminal;
    buffer->setResumeReading([&, weak] {
        {
            // The flag is cleared before reading resumes, or the next piece would count as an
            // append during a pause. The lock is released first because the append callback takes
            // it too.
            std::lock_guard guard(lock);
            paused = false;
            ++resumes;
        }
        if (auto held = weak.lock())
            held->resumeReading();
    });
    auto slot = std::make_shared<TerminalSlot>(terminal, 80, 24);
    PseudoTerminalIO io(slot, buffer, std::nullopt);
    terminal->start(
        [&](Bytes piece) {
            {
                std::lock_guard guard(lock);
                // Counted before the append, so the piece that itself brings on the pause is not
                // held against the reader.
                appendsWhilePaused += paused ? 1 : 0;
                largestPiece = std::max(largestPiece, piece.size());
            }
            return buffer->append(std::move(piece));
        },
        [buffer] { buffer->finish(); }, nullptr);

    {
        // Nobody reads yet: the reader must stop at the high mark.
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, patience, [&] { return pauses > 0; }));
    }
    std::size_t received = 0;
    bool allZero = true;
    // Reading is what drains the buffer and lets the terminal go on; the loop ends when the
    // terminal's end callback finishes the buffer.
    while (auto block = io.output().next()) {
        received += block->size();
        allZero = allZero && std::all_of(block->begin(), block->end(), [](auto b) { return !b; });
    }
    EXPECT_EQ(received, total);
    EXPECT_TRUE(allZero);
    std::lock_guard guard(lock);
    EXPECT_GE(resumes, 1);
    // A resume answers a pause, so there can be no more resumes than pauses.
    EXPECT_GE(pauses, resumes);
    EXPECT_EQ(appendsWhilePaused, 0);
    EXPECT_LE(largestPiece, 65536u);
}

TEST(PseudoTerminalIOTest, ReachesTheHistoryOnlyWhenOneIsHosted) {
    auto buffer = std::make_shared<OutputBuffer>(highWater, lowWater);
    auto slot = std::make_shared<TerminalSlot>(nullptr, 80, 24);

    PseudoTerminalIO plain(slot, buffer, std::nullopt);
    EXPECT_FALSE(plain.historyIsHosted());
    // Without a hosted history the answer is nullopt, which differs from a program known not to
    // track the mouse. Scrolling and leaving do nothing.
    EXPECT_EQ(plain.programTracksMouse(), std::nullopt);
    plain.scrollHistory(5);
    plain.leaveHistory();

    std::vector<std::string> calls;
    HistoryControl history{[&](int lines) { calls.push_back("scroll " + std::to_string(lines)); },
                           [&] { calls.push_back("leave"); }, [] { return true; }};
    PseudoTerminalIO hosted(slot, buffer, history);
    EXPECT_TRUE(hosted.historyIsHosted());
    hosted.scrollHistory(-3);
    hosted.leaveHistory();
    EXPECT_EQ(hosted.programTracksMouse(), true);
    // Each call arrives once and in order, and the line count keeps its sign.
    EXPECT_EQ(calls, (std::vector<std::string>{"scroll -3", "leave"}));
}
