#pragma once

#include "CorvaneUI/Terminal/TerminalTimers.h"
#include "model/ExecutionID.h"

#include "CorvaneUI/Kit/ObservableObject.h"

#include <memory>
#include <optional>

namespace corvane::ui {

// The last text a program in a terminal put on the clipboard.
struct ProgramCopy {
    ExecutionID execution;
    std::size_t characters = 0;
    int serial = 0;
    bool operator==(const ProgramCopy &) const = default;
};

// The latest program copy, shown for a few seconds by the status item. Main thread only.
class ProgramCopies : public ObservableObject {
    Q_OBJECT

public:
    static constexpr TerminalTimers::Duration duration{4000};

    explicit ProgramCopies(std::shared_ptr<TerminalTimers> timers, QObject *parent = nullptr);

    const std::optional<ProgramCopy> &latest() const {
        return track(latest_, &ProgramCopies::latestChanged);
    }
    int serial() const { return serial_; }
    // A copy was made: it becomes `latest` for `duration`, replacing any earlier one.
    void note(const ExecutionID &execution, std::size_t characters);

Q_SIGNALS:
    void latestChanged();

private:
    void setLatest(std::optional<ProgramCopy> value);

    std::shared_ptr<TerminalTimers> timers_;
    std::optional<ProgramCopy> latest_;
    int serial_ = 0;
    std::unique_ptr<TerminalTimers::Handle> hide_;
};

} // namespace corvane::ui
