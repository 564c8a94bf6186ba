/*
 * Checks a byte queue between a producer and a consumer, and the blocking stream on top of it. The
 * append that brings the queued bytes up to the high mark returns true and reports a pause with
 * its generation number; taking blocks down to the low mark resumes the producer once. A consumer
 * either takes blocks or leaves a callback that is used for one block, or for nullopt at the end.
 * Finishing lets the queued blocks drain first, while abandoning drops them.
 */
#include "CorvaneCore/System/OutputBuffer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace corvane;
using namespace corvane::core;

namespace {

// In pieces of 64 KiB the high mark is 64 pieces and the low mark 16; the loop counts in the first
// test rest on these ratios.
constexpr std::size_t high = 4 * 1024 * 1024;
constexpr std::size_t low = 1024 * 1024;
constexpr std::size_t piece = 65536;

Bytes block(std::size_t size, std::uint8_t fill = 0) {
    return Bytes(size, fill);
}

// Counts what the buffer asks of its producer.
struct Producer {
    int resumes = 0;
    std::vector<std::uint64_t> pauses;

    // The callbacks capture this, so a Producer must not be copied or moved while the buffer can
    // still call them.
    explicit Producer(OutputBuffer &buffer) {
        buffer.setResumeReading([this] { ++resumes; });
        buffer.setPausing([this](std::uint64_t generation) { pauses.push_back(generation); });
    }
};

// Turns both NothingYet and Ended into nullopt; a test that needs to know which of the two it was
// calls take itself.
std::optional<Bytes> takenBlock(OutputBuffer &buffer) {
    auto taken = buffer.take();
    if (auto *bytes = std::get_if<Bytes>(&taken))
        return *bytes;
    return std::nullopt;
}

} // namespace

TEST(OutputBufferTest, PausesAtTheHighMarkOnceAndResumesAtTheLowMarkOnce) {
    OutputBuffer buffer(high, low);
    Producer producer(buffer);

    // The second round shows that a resumed buffer can pause again, now with generation 2.
    for (int round = 1; round <= 2; ++round) {
        // 64 pieces of 64 KiB reach the high mark exactly.
        for (int count = 1; count < 64; ++count)
            ASSERT_FALSE(buffer.append(block(piece))) << count;
        EXPECT_TRUE(buffer.append(block(piece)));
        // A paused buffer still queues what it is given, but these appends return false because
        // the pause was already reported.
        for (int count = 0; count < 3; ++count)
            EXPECT_FALSE(buffer.append(block(piece)));
        EXPECT_EQ(producer.pauses.size(), static_cast<std::size_t>(round));
        EXPECT_EQ(producer.pauses.back(), static_cast<std::uint64_t>(round));
        EXPECT_EQ(buffer.pauseState(),
                  (OutputBuffer::PauseState{true, static_cast<std::uint64_t>(round)}));

        // 67 pieces queued: the producer resumes once 16 pieces (1 MiB) are left, not before.
        for (int count = 0; count < 50; ++count)
            ASSERT_TRUE(takenBlock(buffer));
        // 67 - 50 = 17 pieces are left, one above the low mark; the next take leaves 16 and
        // resumes.
        EXPECT_EQ(producer.resumes, round - 1);
        ASSERT_TRUE(takenBlock(buffer));
        EXPECT_EQ(producer.resumes, round);
        // The generation keeps the number of the last pause after the resume, so it tells one
        // pause from the next.
        EXPECT_EQ(buffer.pauseState(),
                  (OutputBuffer::PauseState{false, static_cast<std::uint64_t>(round)}));
        // Draining the last 16 pieces stays below the low mark and must not resume a second time.
        while (takenBlock(buffer)) {
        }
        EXPECT_EQ(producer.resumes, round);
        EXPECT_EQ(buffer.take(), OutputBuffer::Taken(OutputBuffer::NothingYet{}));
    }
}

TEST(OutputBufferTest, HandsABlockToAWaitingConsumerWithoutCountingIt) {
    OutputBuffer buffer(high, low);
    Producer producer(buffer);
    std::vector<std::optional<Bytes>> delivered;
    auto consumer = [&](std::optional<Bytes> result) { delivered.push_back(std::move(result)); };

    // The queue is empty, so the callback is kept until the append, which hands its block straight
    // over. That block alone is as large as the high mark, yet append returns false.
    buffer.wait(consumer);
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(buffer.append(block(high, 7)));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], block(high, 7));

    // Had it been counted, this would pause.
    EXPECT_FALSE(buffer.append(block(high - 1)));
    // The callback was used up by the first block, so these two are queued: (high - 1) + 1 reaches
    // the mark exactly.
    EXPECT_TRUE(buffer.append(block(1)));

    // Inserted bytes are counted but never pause by themselves.
    OutputBuffer other(high, low);
    Producer otherProducer(other);
    other.insert(block(high + 1));
    EXPECT_TRUE(otherProducer.pauses.empty());
    // high + 1 bytes are already queued, so even one appended byte brings the pause that the
    // insert did not.
    EXPECT_TRUE(other.append(block(1)));
    // With something queued, wait answers at once and gives the whole front block.
    other.wait(consumer);
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1]->size(), high + 1);
}

TEST(OutputBufferTest, DeliversWhatIsQueuedAfterTheEnd) {
    OutputBuffer buffer(high, low);
    std::vector<std::optional<Bytes>> delivered;
    auto consumer = [&](std::optional<Bytes> result) { delivered.push_back(std::move(result)); };

    // This wait receives 'r', so 'a' and 'b' are still queued at finish. The second wait gets 'a',
    // the take gets 'b', and only then do take and the third wait report the end.
    buffer.wait(consumer);
    buffer.insert(block(1, 'r'));
    buffer.append(block(1, 'a'));
    buffer.append(block(1, 'b'));
    buffer.finish();
    buffer.wait(consumer);
    EXPECT_EQ(takenBlock(buffer), block(1, 'b'));
    EXPECT_EQ(buffer.take(), OutputBuffer::Taken(OutputBuffer::Ended{}));
    buffer.wait(consumer);
    EXPECT_EQ(delivered,
              (std::vector<std::optional<Bytes>>{block(1, 'r'), block(1, 'a'), std::nullopt}));

    OutputBuffer waiting(high, low);
    waiting.wait(consumer);
    // Here the callback is already waiting when the end comes, so finish itself has to call it;
    // this is the fourth entry in the shared list.
    waiting.finish();
    EXPECT_EQ(delivered.back(), std::nullopt);
    EXPECT_EQ(delivered.size(), 4u);
}

TEST(OutputBufferTest, AbandonDropsEverythingAndReleasesAPausedProducerOnce) {
    OutputBuffer buffer(high, low);
    Producer producer(buffer);
    EXPECT_TRUE(buffer.append(block(high)));
    buffer.abandon();
    buffer.abandon();
    EXPECT_EQ(producer.resumes, 1);
    // An abandoned buffer neither queues nor pauses: the block has the size of the high mark, yet
    // the pauses stay at 1 and take answers Ended.
    EXPECT_FALSE(buffer.append(block(high)));
    EXPECT_EQ(producer.pauses.size(), 1u);
    EXPECT_EQ(buffer.take(), OutputBuffer::Taken(OutputBuffer::Ended{}));

    // A consumer waiting at that moment learns of the end; a producer never paused is not
    // resumed.
    OutputBuffer waiting(high, low);
    Producer idle(waiting);
    std::vector<std::optional<Bytes>> delivered;
    waiting.wait([&](std::optional<Bytes> result) { delivered.push_back(std::move(result)); });
    waiting.abandon();
    EXPECT_EQ(delivered, std::vector<std::optional<Bytes>>{std::nullopt});
    EXPECT_EQ(idle.resumes, 0);
}

TEST(OutputStreamTest, ReadsInOrderAndEndsWithTheOutput) {
    auto buffer = std::make_shared<OutputBuffer>(high, low);
    OutputStream stream(buffer);
    std::jthread producer([buffer] {
        for (std::uint8_t value = 0; value < 100; ++value)
            buffer->append(block(1, value));
        buffer->finish();
    });
    Bytes received;
    // next blocks while the queue is empty and gives nullopt only at the end, so the loop sees all
    // 100 bytes however the two threads are timed.
    while (auto next = stream.next())
        received.insert(received.end(), next->begin(), next->end());
    ASSERT_EQ(received.size(), 100u);
    for (std::size_t index = 0; index < received.size(); ++index)
        EXPECT_EQ(received[index], index);
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(OutputStreamTest, TakesWhatIsReadyWithoutWaitingAndLeavesTheEndToNext) {
    auto buffer = std::make_shared<OutputBuffer>(high, low);
    OutputStream stream(buffer);
    EXPECT_EQ(stream.ready(), std::nullopt);
    buffer->append(block(1, 1));
    buffer->append(block(1, 2));
    buffer->finish();
    EXPECT_EQ(stream.ready(), block(1, 1));
    EXPECT_EQ(stream.ready(), block(1, 2));
    // The same answer as before the first append: ready does not tell "nothing yet" from "ended",
    // so a caller needs next to learn of the end.
    EXPECT_EQ(stream.ready(), std::nullopt);
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(OutputStreamTest, AConsumerThatStopsOrLetsGoAbandonsTheBuffer) {
    {
        auto buffer = std::make_shared<OutputBuffer>(high, low);
        OutputStream stream(buffer);
        std::stop_source stop;
        // Declared after stop, so the thread is joined before the stop_source it refers to goes
        // away.
        std::jthread canceller([&stop] {
            // A pause, so that the stop most likely finds the consumer already waiting (no state
            // of the stream tells that it is).
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stop.request_stop();
        });
        // The stop does more than end this one wait: the buffer is abandoned too, so the append
        // below does not pause and take answers Ended.
        EXPECT_EQ(stream.next(stop.get_token()), std::nullopt);
        EXPECT_FALSE(buffer->append(block(high)));
        EXPECT_EQ(buffer->take(), OutputBuffer::Taken(OutputBuffer::Ended{}));
    }
    {
        auto buffer = std::make_shared<OutputBuffer>(high, low);
        Producer producer(*buffer);
        {
            // The test keeps its own pointer to the buffer, so the resume expected below comes
            // from the stream's destructor and not from the end of the buffer.
            OutputStream stream(buffer);
            EXPECT_TRUE(buffer->append(block(high)));
        }
        EXPECT_EQ(producer.resumes, 1);
        EXPECT_EQ(buffer->take(), OutputBuffer::Taken(OutputBuffer::Ended{}));
    }
}
