#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

class RecordingExecution : public TerminalExecution {
public:
    void send(std::string bytes, std::function<void()> done) override {
        sent += bytes;
        done();
    }
    void resize(int, int, std::function<void()> done) override { done(); }
    void leaveHistory(std::function<void()> done) override { done(); }
    std::string sent;
};

// A terminal the application's registry made, and what it sends.
struct OpenTerminal {
    std::shared_ptr<RecordingExecution> execution = std::make_shared<RecordingExecution>();
    CorvaneTerminalView *view = nullptr;

    explicit OpenTerminal(TerminalViewRegistry &terminals) {
        TerminalEndpoints endpoints;
        endpoints.execution = execution;
        view = terminals.view(ExecutionID(Uuid::random()), endpoints, std::nullopt, true);
        view->show();
        EventLoop::drain();
    }
    std::string altB() {
        execution->sent.clear();
        QTest::keyClick(view, Qt::Key_B, Qt::AltModifier);
        EventLoop::drain();
        return execution->sent;
    }
};

// The terminals follow "Use Alt as Meta key" and "programs may copy" from the saved settings at
// start, and every change made in the settings window after it, open terminals included.
TEST(StartUpWiring, TerminalsFollowAltAsMetaAndCopyingFromStartAndOnEveryChange) {
    StartedApplication app;
    app.defaults.setString("OptionAsMeta", "neither");
    app.defaults.setBoolean("ProgramsMayCopy", false);
    ASSERT_TRUE(app.start());
    TerminalViewRegistry *terminals = app.scenes->terminals();
    ASSERT_NE(terminals, nullptr);
    EXPECT_EQ(terminals->optionAsMeta(), OptionAsMeta::neither);
    EXPECT_FALSE(terminals->programsMayCopy());

    OpenTerminal open(*terminals);
    const std::string plain = open.altB();
    EXPECT_FALSE(plain.empty());
    EXPECT_NE(plain, "\x1b"
                     "b")
        << "Alt is not Meta";
    app.settings().setOptionAsMeta("left");
    EXPECT_EQ(open.altB(), "\x1b"
                           "b")
        << "the left Alt now acts as Meta";
    app.settings().setOptionAsMeta("right");
    EXPECT_EQ(open.altB(), plain);
    EXPECT_EQ(OpenTerminal(*terminals).altB(), plain) << "a terminal opened later too";
    app.settings().setProgramsMayCopy(true);
    EXPECT_TRUE(terminals->programsMayCopy());
}

} // namespace
} // namespace corvane::ui
