/*
 * Publishes the latest program copy and clears it through a timer that each new copy restarts.
 */
#include "CorvaneUI/Terminal/ProgramCopies.h"

#include <QPointer>

namespace corvane::ui {

ProgramCopies::ProgramCopies(std::shared_ptr<TerminalTimers> timers, QObject *parent)
    : ObservableObject(parent), timers_(std::move(timers)) {}

void ProgramCopies::note(const ExecutionID &execution, std::size_t characters) {
    // A new serial keeps repeated copies of equal length from comparing equal.
    ++serial_;
    setLatest(ProgramCopy{execution, characters, serial_});
    // Otherwise the earlier copy's timer would clear this one too soon.
    if (hide_)
        hide_->cancel();
    QPointer<ProgramCopies> self(this);
    hide_ = timers_->after(duration, [self] {
        if (self)
            self->setLatest(std::nullopt);
    });
}

void ProgramCopies::setLatest(std::optional<ProgramCopy> value) {
    assign(latest_, std::move(value), &ProgramCopies::latestChanged);
}

} // namespace corvane::ui
