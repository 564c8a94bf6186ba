#include "CorvaneUI/Machines/SignInModel.h"

#include "CorvaneCore/System/PseudoTerminal.h"
#include "CorvaneCore/System/StandaloneTerminal.h"
#include "CorvaneCore/System/StoppableWorker.h"

#include "model/Log.h"

#include <QPointer>

#include <mutex>

namespace corvane::ui {

namespace {

// What one question answered, written by the thread that asked it.
struct MasterAnswer {
    std::mutex lock;
    std::optional<bool> stored;
};

} // namespace

SignInModel::SignInModel(core::SignInCommand command, std::filesystem::path home, Sleeper &sleeper,
                         QObject *parent)
    : ObservableObject(parent), command_(std::move(command)), home_(std::move(home)),
      sleeper_(sleeper), execution_(Uuid::random()) {}

SignInModel::~SignInModel() {
    stop();
}

void SignInModel::start() {
    if (state_.kind != State::Kind::starting || terminal_)
        return;
    try {
        // ssh puts the shared connection in the background as soon as the person has signed
        // in and ends: the connection's process is still in the terminal's foreground group
        // when ssh, the terminal's session leader, ends and the kernel hangs that group up.
        // Started with hang-ups ignored, the connection outlives ssh and the terminal.
        terminal_ = std::make_shared<core::StandaloneTerminal>(
            command_.executable, command_.arguments, command_.environment, home_, columns, rows,
            endGrace, true);
    } catch (const std::exception &error) {
        assign(state_, State{State::Kind::failed, error.what()}, &SignInModel::stateChanged);
        return;
    }
    assign(state_, State{State::Kind::running}, &SignInModel::stateChanged);
    detach(watch(watch_.begin()), "sign-in watch");
}

void SignInModel::stop() {
    watch_.cancel();
    endTerminal();
}

QCoro::Task<std::optional<bool>> SignInModel::ask(std::function<bool()> givesUp,
                                                  std::optional<int> steps, Token token) {
    auto answer = std::make_shared<MasterAnswer>();
    // The question runs on a thread of its own, left to end by itself: one that hangs holds
    // nothing but itself.
    core::StoppableWorker::start([answer, query = command_.masterIsUp](std::stop_token) {
        const bool up = query ? query() : false;
        std::lock_guard guard(answer->lock);
        answer->stored = up;
    }).leaveBehind();
    for (int polled = 0;; ++polled) {
        {
            std::lock_guard guard(answer->lock);
            if (answer->stored)
                co_return answer->stored;
        }
        if ((givesUp && givesUp()) || !token.alive() || (steps && polled >= *steps))
            co_return std::nullopt;
        if (!co_await sleeper_.sleep(step, token))
            co_return std::nullopt;
    }
}

QCoro::Task<> SignInModel::watch(Token token) {
    QPointer<SignInModel> self(this);
    const std::shared_ptr<core::StandaloneTerminal> terminal = terminal_;
    auto ended = [terminal] { return terminal->hasEnded(); };
    while (true) {
        if (!token.alive())
            co_return;
        if (ended())
            break;
        const auto up = co_await ask(ended, std::nullopt, token);
        if (!token.alive() || !self)
            co_return;
        if (up && *up) {
            signedIn();
            co_return;
        }
        for (auto waited = std::chrono::milliseconds(0); waited < pause && !ended(); waited += step)
            if (!co_await sleeper_.sleep(step, token))
                co_return;
    }
    // The terminal ended: one last question, which its end does not cut short.
    const auto up = co_await ask({}, static_cast<int>(lastQuestion / step), token);
    if (!token.alive() || !self)
        co_return;
    if (up && *up)
        signedIn();
    else if (state_.kind != State::Kind::ended)
        assign(state_, State{State::Kind::ended}, &SignInModel::stateChanged);
}

void SignInModel::signedIn() {
    if (state_.kind == State::Kind::signedIn)
        return;
    assign(state_, State{State::Kind::signedIn}, &SignInModel::stateChanged);
    endTerminal();
}

void SignInModel::endTerminal() {
    std::shared_ptr<core::StandaloneTerminal> terminal = std::exchange(terminal_, nullptr);
    if (!terminal)
        return;
    if (onTerminalEnded)
        onTerminalEnded();
    // Ending waits for the program to go, up to its grace and a kill: not on this thread.
    core::StoppableWorker::start([terminal](std::stop_token) { terminal->end(); }).leaveBehind();
}

} // namespace corvane::ui
