/*
 * Separates the phone console's logic from the machinery that runs its agent, so that PhoneConsole
 * works against an abstract port. The live version hands launches to the console launcher and the
 * rest to the process manager. Calls after a launch name the console by its execution ID, and its
 * end is reported through the event stream.
 */
#pragma once

#include "CorvaneCore/Console/ConsoleLauncher.h"
#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "model/ConsoleLaunchOptions.h"
#include "model/ExecutionID.h"
#include "model/ProviderAvailability.h"
#include "model/Stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// The phone console's own agent process. Every call but `events` may block: callers on the
// main thread make them through offMain.
class PhoneConsoleProcess {
public:
    // Virtual so that an implementation can be destroyed through a pointer to this interface.
    virtual ~PhoneConsoleProcess() = default;

    // Throws the launcher's CorvaneError unchanged.
    virtual core::ConsoleLauncher::Launch launch(const ConsoleLaunchOptions &options) = 0;
    // Returns nothing about the outcome; callers learn of the end from events() or by asking
    // isLive.
    virtual void stop(const ExecutionID &execution) = 0;
    virtual void kill(const ExecutionID &execution) = 0;
    virtual void discard(const ExecutionID &execution) = 0;
    // The token authorizes the console with the listener. When it is absent for a console found
    // running, PhoneConsole stops that console and launches a new one instead of taking it back.
    virtual std::optional<std::string> token(const ExecutionID &execution) = 0;
    virtual std::optional<std::string> screen(const ExecutionID &execution) = 0;
    virtual bool press(const std::vector<core::TerminalKey> &keys,
                       const ExecutionID &execution) = 0;
    virtual bool typeLiterally(const std::string &text, const ExecutionID &execution) = 0;
    // False for an unknown execution as well as for an ended one in the live implementation.
    virtual bool isLive(const ExecutionID &execution) = 0;
    // Absent when the application's tmux cannot be listed.
    virtual std::optional<std::vector<core::HostedSurvey::Adoption>> adoptConsoles() = 0;
    // A new subscription on every call.
    virtual Stream<core::ExecutionEvent> events() = 0;
};

// The console process over the console launcher and the process manager.
class LivePhoneConsoleProcess final : public PhoneConsoleProcess {
public:
    // The availability function must be callable, as each launch calls it without checking for an
    // empty one.
    LivePhoneConsoleProcess(std::shared_ptr<core::ConsoleLauncher> launcher,
                            std::shared_ptr<core::ProcessManager> processes,
                            std::function<ProviderAvailability()> availability);

    core::ConsoleLauncher::Launch launch(const ConsoleLaunchOptions &options) override;
    void stop(const ExecutionID &execution) override;
    void kill(const ExecutionID &execution) override;
    void discard(const ExecutionID &execution) override;
    std::optional<std::string> token(const ExecutionID &execution) override;
    std::optional<std::string> screen(const ExecutionID &execution) override;
    bool press(const std::vector<core::TerminalKey> &keys, const ExecutionID &execution) override;
    bool typeLiterally(const std::string &text, const ExecutionID &execution) override;
    bool isLive(const ExecutionID &execution) override;
    std::optional<std::vector<core::HostedSurvey::Adoption>> adoptConsoles() override;
    Stream<core::ExecutionEvent> events() override;

private:
    // Shared ownership keeps the launcher and the manager alive as long as this object, whatever
    // other holders do.
    std::shared_ptr<core::ConsoleLauncher> launcher_;
    std::shared_ptr<core::ProcessManager> processes_;
    // Called inside launch, so it runs on the thread that launch was sent to and must be fit to
    // run there.
    std::function<ProviderAvailability()> availability_;
};

} // namespace corvane::ui
