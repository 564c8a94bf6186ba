#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include "model/ExecutionID.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::core {
class StandaloneTerminal;
}

namespace corvane::ui {

// One interactive ssh sign-in: the command runs in a terminal of its own for the person to
// answer, while the model keeps asking whether the shared connection is up; once it is, the
// model reports it and ends the terminal. Main thread.
class SignInModel : public ObservableObject {
    Q_OBJECT

public:
    struct State {
        enum class Kind { starting, running, signedIn, ended, failed };
        Kind kind = Kind::starting;
        // failed only: why the terminal could not be started.
        std::string reason{};
        bool operator==(const State &) const = default;
    };

    static constexpr int columns = 80;
    static constexpr int rows = 24;
    static constexpr std::chrono::seconds endGrace{2};
    static constexpr std::chrono::milliseconds step{50};
    static constexpr std::chrono::milliseconds pause{500};
    static constexpr std::chrono::seconds lastQuestion{3};

    SignInModel(core::SignInCommand command, std::filesystem::path home, Sleeper &sleeper,
                QObject *parent = nullptr);
    ~SignInModel() override;

    const State &state() const { return track(state_, &SignInModel::stateChanged); }
    // The running terminal, for the sheet's view; none before the start and after the end.
    const std::shared_ptr<core::StandaloneTerminal> &terminal() const { return terminal_; }
    const ExecutionID &execution() const { return execution_; }

    void start();
    // Ends the watch and the terminal; the state stays. Harmless twice.
    void stop();

    // Told when the terminal is ended, so that its view can go.
    std::function<void()> onTerminalEnded;

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> watch(Token token);
    // Asks the command whether the connection is up without ever waiting on the question
    // itself: none when `givesUp` says so, the token dies, or `steps` polls passed.
    QCoro::Task<std::optional<bool>> ask(std::function<bool()> givesUp, std::optional<int> steps,
                                         Token token);
    void signedIn();
    void endTerminal();

    core::SignInCommand command_;
    std::filesystem::path home_;
    Sleeper &sleeper_;
    ExecutionID execution_;
    State state_;
    std::shared_ptr<core::StandaloneTerminal> terminal_;
    TaskSlot watch_{this};
};

} // namespace corvane::ui
