#pragma once

#include "CorvaneUI/Kit/MainTask.h"

#include "model/ConversationTurn.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::core {
class TranscriptReader;
}

namespace corvane::ui {

class MachinesModel;
class WindowPreview;

// Where a preview's turns and queued prompts come from. Both calls may block (they read files)
// and run off the main thread; they throw what the transcript reader throws.
struct PreviewSource {
    std::function<ConversationTurns(const SessionKey &, std::optional<int> limit)> turns;
    std::function<std::vector<QueuedPrompt>(const SessionKey &)> queuedPrompts;

    static PreviewSource of(const core::TranscriptReader &reader);
};

// The reading behind the window's session preview: the last turns first, then the queued
// prompts, then the whole conversation when it is longer; a transcript still being copied from
// its computer is waited for, and a remote session that showed nothing while its computer was
// not connected is read again when it connects. Every result is dropped once the window
// previews something else.
namespace PreviewReading {

inline constexpr int firstTurns = 50;
inline constexpr auto copyRetry = std::chrono::seconds(2);

// How to wait for a transcript that is still being copied from its computer.
enum class CopyWait { noMachines, retrySoon, untilConnected };

// Where the reads run, the sleeper between tries of a copy, the computers whose connection a
// copy waits for, and the clock the queued prompts are aged by.
struct Services {
    Background *background = nullptr;
    Sleeper *sleeper = nullptr;
    MachinesModel *machines = nullptr;
    const WallClock *clock = nullptr;
};

QCoro::Task<> read(QPointer<WindowPreview> preview, Services services, PreviewSource source,
                   SessionSummary session, Token token);

// The queued prompts worth showing at `now`: those without a date and those younger than four
// hours (dates in the future count as young).
std::vector<QueuedPrompt> freshPrompts(std::vector<QueuedPrompt> prompts, Date now);

} // namespace PreviewReading

} // namespace corvane::ui
