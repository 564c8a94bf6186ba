#pragma once

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Terminal/ExecutionIOBridge.h"
#include "CorvaneUI/Terminal/TerminalConnection.h"
#include "CorvaneUI/Terminal/TerminalEmulation.h"
#include "CorvaneUI/Terminal/TerminalTimers.h"
#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"
#include "Support/PaneSide.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <string>

namespace corvane::testing {

// The view's side from the terminal view's parts, without a widget: the emulation the bridge
// feeds, and a connection (over a manual clock) whose settled size the screen takes as the
// execution is given it, where the view's own grid goes. The screen's answers go back through
// the connection as typed input, on the main thread, as the view sends them.
class PaneParts final : public PaneSide {
public:
    PaneParts(std::shared_ptr<core::ExecutionIO> io, int columns, int rows)
        : emulation_(std::make_shared<ui::TerminalEmulation>(rows, columns)),
          bridge_(std::make_shared<ui::ExecutionIOBridge>(std::move(io))),
          connection_(std::make_shared<ui::TerminalConnection>(
              bridge_, nullptr, timers_, ui::TerminalConnection::Settings{})) {
        emulation_->attach(
            [](std::function<void()> task) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                          Qt::QueuedConnection);
            },
            [] {});
        ui::TerminalConnection::ViewHooks hooks;
        hooks.applySize =
            [emulation = std::weak_ptr<ui::TerminalEmulation>(emulation_)](int columns, int rows) {
                if (const auto held = emulation.lock())
                    (*held->access(std::chrono::hours(1))).resize(rows, columns);
            };
        connection_->attach(std::move(hooks));
        {
            auto shown = screen();
            shown->onOutput = [emulation = emulation_.get(),
                               connection = std::weak_ptr<ui::TerminalConnection>(connection_)](
                                  std::string_view bytes) {
                emulation->toMain([connection, bytes = std::string(bytes)] {
                    if (const auto held = connection.lock())
                        held->typed(bytes);
                });
            };
        }
        // As the registry does once the connection listens.
        connection_->sizeChanged(columns, rows);
        bridge_->startOutput(QCoreApplication::instance(), emulation_, [] {});
    }

    ~PaneParts() override {
        connection_->finish();
        emulation_->detach();
        bridge_.reset();
        ui::EventLoop::drain();
    }

    ui::TerminalEmulation::Access screen() override {
        return emulation_->access(std::chrono::hours(1));
    }
    void roomFor(int columns, int rows) override { connection_->sizeChanged(columns, rows); }
    void settleSize() override {
        ui::EventLoop::drain();
        sleeper_->advance(ui::TerminalConnection::settleDelay);
        ui::EventLoop::drain();
    }
    void type(const std::string &bytes) override { connection_->typed(bytes); }

private:
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::shared_ptr<ui::ManualSleeper> sleeper_ = std::make_shared<ui::ManualSleeper>(*clock_);
    std::shared_ptr<ui::TerminalTimers> timers_ =
        std::make_shared<ui::TerminalTimers>(clock_, sleeper_);
    std::shared_ptr<ui::TerminalEmulation> emulation_;
    std::shared_ptr<ui::ExecutionIOBridge> bridge_;
    std::shared_ptr<ui::TerminalConnection> connection_;
};

} // namespace corvane::testing
