// The quit's question about running sessions, in the started application over its own tmux.
#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

// An agent whose resumed run waits until the test lets that conversation go, then exits with a
// failure, as one that lost its service does.
void useAgentEndingWhenLetGo(StartedApplication &app) {
    testing::useScriptedAgent(app, "echo \"running $2\"\n"
                                   "while [ ! -e '" +
                                       (app.root / "let-go-").string() +
                                       "'\"$2\" ]; do sleep 0.1; done\n"
                                       "exit 1\n");
}

QMessageBox *shownQuestion() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

std::string shownTitle() {
    QMessageBox *box = shownQuestion();
    return box ? box->text().toStdString() : std::string("(no question)");
}

// The question names the sessions that run while it is up: one that ends meanwhile leaves it,
// and once none runs the quit goes ahead without an answer, as a quit with nothing running does.
TEST(QuitQuestion, FollowsTheSessionsThatStillRunWhileItIsUp) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    useAgentEndingWhenLetGo(app);
    const std::string first = "0000000a-1111-4111-8111-111111111111";
    const std::string second = "0000000b-2222-4222-8222-222222222222";
    const auto now = std::chrono::system_clock::now();
    app.writeConversation(app.root / "work" / "first", first, now - std::chrono::hours(2));
    app.writeConversation(app.root / "work" / "second", second, now - std::chrono::hours(3));
    ASSERT_TRUE(app.start());
    app.primaryWindow()->show();
    ASSERT_TRUE(app.waitFor([&] { return app.primary().browser().rows().size() == 2; }));
    for (const SessionSummary &listed : app.primary().browser().rows())
        app.primary().resuming().resume(listed, std::nullopt);
    const RunLookup &lookup = *app.primary().runnerParts().lookup;
    ASSERT_TRUE(app.waitFor([&] { return lookup.liveSessions().size() == 2; }));

    app.scenes->requestQuit();
    ASSERT_TRUE(app.waitFor([&] { return shownTitle() == "2 sessions are still running."; }))
        << shownTitle();

    std::ofstream(app.root / ("let-go-" + first)) << "\n";
    ASSERT_TRUE(app.waitFor([&] { return shownTitle() == "One session is still running."; }))
        << "the ended run is still counted: " << shownTitle();
    const std::string body = shownQuestion()->informativeText().toStdString();
    EXPECT_EQ(body.find(first), std::string::npos) << body;
    EXPECT_NE(body.find(second), std::string::npos) << body;
    EXPECT_EQ(app.exits, 0);

    std::ofstream(app.root / ("let-go-" + second)) << "\n";
    ASSERT_TRUE(app.waitFor([&] { return app.exits == 1; }))
        << "nothing runs, and the quit waits on: " << shownTitle();
    EXPECT_EQ(shownQuestion(), nullptr);
}

} // namespace
} // namespace corvane::ui
