/*
 * Sets up the console from its stored log and flag, and carries relayed prompts to the interpreter
 * and its answers back. serve starts one loop that takes a request, awaits the whole answer and
 * only then takes the next. Lines noted by the interpreter or the console go through note, which
 * updates the log and stores it.
 */
#include "CorvaneUI/Phone/PhoneConsole.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Platform/DefaultsStore.h"

#include "model/RemoteControlName.h"

namespace corvane::ui {

namespace {

// Copying into the base type keeps just the interpreter's share of the services; its note is then
// replaced by the console's.
PhoneInterpreter::Services interpreterServices(const PhoneConsole::Services &services,
                                               std::function<void(std::string)> note) {
    PhoneInterpreter::Services used = services;
    used.note = std::move(note);
    return used;
}

} // namespace

// Members are initialised in the order the class declares them, so services_ is ready before the
// log and the name read from it.
PhoneConsole::PhoneConsole(Services services, QObject *parent)
    : ObservableObject(parent), services_(std::move(services)), lifeSlot_(this),
      life_(lifeSlot_.begin()), log_(PhoneConsoleLog::read(services_.defaults)),
      name_(RemoteControlName::console(services_.computerName)), restartSlot_(this),
      startupSlot_(this), tickSlot_(this),
      interpreter_(std::make_unique<PhoneInterpreter>(
          interpreterServices(services_, [this](std::string line) { note(std::move(line)); }))) {
    if (services_.defaults)
        startedAnew_ = services_.defaults->boolean(startedAnewKey).value_or(false);
}

PhoneConsole::~PhoneConsole() = default;

Date PhoneConsole::now() const {
    return services_.clock->now();
}

QCoro::Task<bool> PhoneConsole::pause(Duration duration, Token token) {
    co_return co_await services_.sleeper->sleep(duration, token);
}

void PhoneConsole::note(std::string line) {
    assign(log_, PhoneConsoleLog::adding(std::move(line), now(), log_), &PhoneConsole::logChanged);
    PhoneConsoleLog::write(log_, services_.defaults);
}

void PhoneConsole::serve(Feed<core::ConsoleListener::Request> requests) {
    requests_ = std::move(requests.subscription);
    detach(answerRequests(std::move(requests.queue), life_), "phone console requests");
}

QCoro::Task<>
PhoneConsole::answerRequests(std::shared_ptr<AsyncQueue<core::ConsoleListener::Request>> queue,
                             Token life) {
    for (;;) {
        auto request = co_await queue->next();
        // An empty result ends the loop. The token is the coroutine's own copy, so it can be
        // tested after the console has gone.
        if (!request || !life.alive())
            co_return;
        const std::string reply = co_await respond(request->prompt);
        if (!life.alive())
            co_return;
        request->respond(reply);
    }
}

QCoro::Task<std::string> PhoneConsole::respond(std::string prompt) {
    co_return co_await interpreter_->respond(std::move(prompt));
}

} // namespace corvane::ui
