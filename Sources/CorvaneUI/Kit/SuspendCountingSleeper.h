#pragma once

#include "CorvaneUI/Kit/MainTask.h"

namespace corvane::ui {

// A sleeper on the clock that keeps counting while the computer is suspended (CLOCK_BOOTTIME),
// so that a wait of five minutes is over five minutes after it began even when the lid was
// closed meanwhile. Answers like every sleeper: true when the time passed with the token still
// alive, false at once when the token ends. Where the system offers no such timer it waits on
// Qt's timers instead.
class SuspendCountingSleeper final : public Sleeper {
public:
    QCoro::Task<bool> sleep(Duration duration, const Token &token) override;
};

} // namespace corvane::ui
