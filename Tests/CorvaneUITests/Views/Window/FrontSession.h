#pragma once

#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/WindowModel/TabOpening.h"

#include <QPointer>
#include <QSize>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace corvane::ui::testing {

// What the phone console does to start a session, here to have a session's terminal.
inline QCoro::Task<>
startSessionLikeThePhone(QPointer<SessionRunner> runner, std::filesystem::path folder,
                         std::shared_ptr<std::optional<StartOutcome>> outcome) {
    if (runner)
        *outcome = co_await runner->console().startReporting(
            std::move(folder), ProviderInstance::local(ProviderID::claudeCode), {});
}

// A session of the stand-in agent in `folder`, in front of the main window, and its terminal.
inline CorvaneTerminalView *frontSessionTerminal(StartedApplication &app,
                                                 const std::filesystem::path &folder) {
    std::filesystem::create_directories(folder);
    auto outcome = std::make_shared<std::optional<StartOutcome>>();
    detach(startSessionLikeThePhone(app.scenes->runner(), folder, outcome), "session start");
    if (!app.waitFor([&] { return outcome->has_value(); }))
        return nullptr;
    const auto *launched = std::get_if<StartOutcome::Launched>(&(*outcome)->value);
    if (!launched)
        return nullptr;
    const SessionKey key = launched->key;
    const OpenSessions &open = *app.primary().context().openSessions;
    std::optional<SessionSummary> tab;
    app.waitFor([&] {
        for (const SessionSummary &session : open.sessions())
            if (session.key() == key)
                tab = session;
        return tab.has_value();
    });
    if (!tab)
        return nullptr;
    app.primary().opening().open(*tab, true);
    CorvaneTerminalView *view = nullptr;
    app.waitFor([&] {
        view = qobject_cast<CorvaneTerminalView *>(app.scenes->runner()->views().terminalView(key));
        return view && view->openLink;
    });
    return view;
}

// The main window started as `main` starts it, the welcome over, shown at `size` with a session
// in front whose terminal is in sight: a session of the stand-in agent, or of the scripted
// agent's program `agent` when one is given.
struct FrontSessionWindow {
    StartedApplication app;
    MainWindow *window = nullptr;

    bool start(const std::optional<std::string> &agent = std::nullopt,
               QSize size = QSize(1400, 900)) {
        // The shells read no start-up file of the machine's with the private home.
        ::setenv("HOME", app.home.c_str(), 1);
        if (agent)
            useScriptedAgent(app, *agent);
        else
            app.useStandInAgent();
        if (!app.start())
            return false;
        model().context().welcome->finish();
        if (!frontSessionTerminal(app, folder()))
            return false;
        window = app.primaryWindow();
        window->resize(size);
        window->show();
        return QTest::qWaitForWindowExposed(window);
    }
    // The front session's folder.
    std::filesystem::path folder() const { return app.root / "work" / "front"; }
    AppModel &model() const { return app.primary(); }
};

} // namespace corvane::ui::testing
